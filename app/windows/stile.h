#pragma once
// The app's one look: colours, text styles and the symbols every window draws with.
// One point of the design is one Qt logical pixel; fonts are always set by pixel size, since a
// point size at 96 dpi comes out a third larger and breaks every height.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;
class QWidget;

class QPushButton;

namespace Stile {

// The orange accent of highlighted tiles, status labels and panel tints.
QColor nsColore();
QColor colore();
// The orange fill of the main button. Kept apart from colore() on purpose: the two may drift.
QColor pieno();
// Green for positive states: 4ADE80 on a dark palette, 1F7A3A on a light one (or one that is
// neither, which reads as light). Resolve at paint time so a palette change repaints it right.
QColor verde(const QPalette& tavolozza);

// Dark means the palette's window colour has a lightness below 128 (there is no colour-scheme
// query in the Qt we build on).
bool scuro(const QPalette& tavolozza);
// The user's accent colour (the palette's highlight), used by switches.
QColor accento(const QPalette& tavolozza);
// Primary, secondary (alpha 0.55) and tertiary (alpha 0.30) label colours.
QColor primario(const QPalette& tavolozza);
QColor secondario(const QPalette& tavolozza);
QColor terziario(const QPalette& tavolozza);
// A colour with its alpha multiplied by `opacita` (0…1).
QColor conOpacita(QColor c, double opacita);

// Text styles, by pixel size: body 13, callout 12, caption 10, headline 13 semibold, title3 15,
// title 22; `carattere` for any other size and weight.
QFont carattere(int pixel, QFont::Weight peso = QFont::Normal);
QFont corpo();
QFont richiamo();
QFont didascalia();
QFont intestazione();
QFont titolo3();
QFont titolo();

// Sets a widget's text colour role (e.g. a label's secondary text) without touching the rest of
// its palette.
void coloraTesto(QWidget* w, const QColor& c);

// A rounded rectangle path of radius `raggio` (corners smoother than plain arcs do not exist in
// Qt's painter; a plain rounded path is the look we keep).
void riempiArrotondato(QPainter& p, const QRectF& r, double raggio, const QColor& c);

// The keyboard focus ring: 2 pixels of the primary text colour just inside `r`, so it shows on
// the orange fills, on the switches' accent and on the window alike, light or dark.
void disegnaFuoco(QPainter& p, const QRectF& r, double raggio, const QPalette& tavolozza);
// Gives a desktop button or check box the same ring while the keyboard holds its focus (a click
// that focuses it shows none): around the whole button, around a check box's box.
void mostraFuoco(QWidget* w);
// Keeps a push button's text off its border: at least 14 pixels of room either side of the text
// (and of its icon), however the style sizes buttons, whatever font it gets later.
void conAria(QPushButton* b);
// Whether the keyboard (not a click) gave `w` its focus last, as far as mostraFuoco has seen.
bool fuocoDaTastiera(const QWidget* w);

} // namespace Stile

// The symbols: one SVG per name in the bundle's Contents/Resources/simboli, drawn in one colour.
namespace Simboli {

// The folder the SVGs are read from: the bundle's Resources/simboli, or the folder given to
// usaCartella (tests and builds run outside a bundle).
QString cartella();
void usaCartella(const QString& cartella);
// True when "<cartella>/<nome>.svg" exists and parses.
bool esiste(const QString& nome);
// The symbol drawn in `colore`, fitted into a `lato` x `lato` square (device-pixel-ratio aware);
// a null pixmap for an unknown name. Results are cached per name, colour, size and ratio.
QPixmap immagine(const QString& nome, const QColor& colore, int lato, double rapporto = 1.0);
// Draws the symbol centred in `dove`.
void disegna(QPainter& p, const QString& nome, const QRectF& dove, const QColor& colore);

} // namespace Simboli
