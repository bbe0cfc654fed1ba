#pragma once
// The tray label: the shield icon (green when all is quiet, orange with items to look at), the
// count drawn as a badge on it (a tray shows no text; the words become the tooltip and the
// accessible name), the update dot, the popup under the icon, the context menu, and a normal
// window in place of all this when the desktop has no tray.
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

class OrologioApp;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
#include <QWidget>
class PopupEtichetta;

// The shield with what the label adds: the badge for n >= 1 (bottom-right) and the update dot
// (top-right, over a transparent ring).
QImage disegnaIcona(int lato, bool allarme, long long n, bool puntino);

class EtichettaBarra : public QObject {
    Q_OBJECT
public:
    // How long to wait for a tray before a normal window stands in for it: tray hosts often
    // start after the apps of a session. The wait runs on the clock's monotonic reading (null:
    // the real clock).
    explicit EtichettaBarra(int millisecondiAttesaVassoio = 10000, QObject* parent = nullptr,
                            OrologioApp* orologio = nullptr);
    ~EtichettaBarra() override;

    // Shows the icon (or, after the wait, the window standing in for it).
    void mostra();

    // The popup's content, owned from then on (the popover view). Until one is given a small
    // panel with the window buttons stands in.
    void impostaContenuto(QWidget* contenuto);

    long long daGuardare() const { return n_; }
    bool aggiornamento() const { return puntino_; }
    QString testoAccessibile() const;
    QIcon iconaAttuale() const;
    bool sostitutoMostrato() const;
    QMenu* menu() const { return menu_; }
    QWidget* popup() const;

public slots:
    // The number of actions to look at that the user has not seen (the log model drives it).
    void impostaDaGuardare(long long n);
    // An update is available (the update check drives it).
    void impostaAggiornamento(bool disponibile);
    // Opens the popup under the icon, or brings the stand-in window to the front. While a
    // confirmation request is on screen it asks for that window instead.
    void mostraPopup();
    // A confirmation request came on screen (true) or went (false). Nothing of the label may
    // cover its window: the popup and the stand-in step aside while it is there, and the
    // stand-in comes back after the last answer if it was open.
    void impostaConfermaInVista(bool inVista);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

signals:
    void cronologiaChiesta();
    void reteChiesta();
    void impostazioniChieste();
    void uscitaChiesta();
    // Once, when the tray has embedded the icon (its place on screen is known): the launch's
    // heavier work waits for it. Never on a tray that tells no place, nor for the stand-in.
    void iconaMostrata();
    // The user asked for the panel while a confirmation request waits: its window comes first.
    void confermaDavantiChiesta();

private:
    void ridisegna();
    void controllaVassoio();
    void mostraSostituto();
    void annunciaVassoio();

    int attesa_;
    OrologioApp& orologio_;
    long long n_ = 0;
    bool puntino_ = false;
    QSystemTrayIcon* vassoio_ = nullptr;
    QMenu* menu_ = nullptr;
    PopupEtichetta* popup_ = nullptr;
    QPointer<QWidget> sostituto_;
    QTimer* controllo_ = nullptr;
    bool confermaInVista_ = false;
    bool sostitutoDaRiaprire_ = false;
};
