/*
 * Lists the other tools, each with an icon, a name, a phrase and either an "installed" mark or a
 * button to its page. The constructor builds the rows once; aggiorna() then searches for installed
 * tools when the section is shown or a window of the app gains the focus. Only a result different
 * from the one in appTool_ leads to ridisegna(), which swaps icons and visibility, and to the
 * cambiato signal. The button's address is checked before it is opened.
 */
#include "sezione_altri_tool.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "altri_tool.h"
#include "file.h"
#include "lingua.h"
#include "stile.h"

namespace {

constexpr int latoIcona = 36;
// An icon file larger than this is not drawn (the tile stands in).
constexpr size_t massimoIcona = 4 * 1024 * 1024;

QString q(const std::string& s) { return QString::fromStdString(s); }

// The tile of a tool: its symbol at 18 px on a rounded square of the same colour, faint.
QPixmap tessera(const std::string& simbolo, const QColor& colore, double rapporto) {
    // The pixmap is sized in device pixels but drawn in logical ones: at a ratio of 2 it is 72 by
    // 72, while the coordinates below still run from 0 to 36.
    QPixmap pm(QSize(latoIcona, latoIcona) * rapporto);
    pm.setDevicePixelRatio(rapporto);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    Stile::riempiArrotondato(p, QRectF(0, 0, latoIcona, latoIcona), 8, Stile::conOpacita(colore, 0.12));
    // A margin of 9 on each side centres the symbol: 9 + 18 + 9 = 36.
    Simboli::disegna(p, q(simbolo), QRectF(9, 9, 18, 18), colore);
    return pm;
}

// The bundle's own icon fitted into the square; a null pixmap when it has none that reads.
QPixmap iconaBundle(const std::string& bundle, double rapporto) {
    auto file = AltriTool::icona(bundle);
    if (!file) return {};
    // The limit is 4 MiB, 4,194,304 bytes. A file that is not read gives a null pixmap, and
    // ridisegna() then draws the tile.
    auto dati = File::leggiRegolare(*file, massimoIcona);
    if (!dati) return {};
    QByteArray byte(dati->data(), static_cast<qsizetype>(dati->size()));
    // The buffer works on byte without copying it, so byte has to be declared first and outlive
    // both buffer and reader. The reader opens the buffer by itself.
    QBuffer buffer(&byte);
    QImageReader lettore(&buffer);
    const int lato = static_cast<int>(latoIcona * rapporto);
    // Formats that can scale while decoding, such as vector ones, are drawn directly at the final
    // size and stay sharp; the others are scaled after reading.
    if (lettore.supportsOption(QImageIOHandler::ScaledSize)) lettore.setScaledSize(QSize(lato, lato));
    QImage immagine = lettore.read();
    if (immagine.isNull()) return {};
    // A 256 by 256 image at a ratio of 2 becomes 72 by 72 here. The proportions are not kept, so
    // an icon that is not square is stretched to fill the square.
    if (immagine.size() != QSize(lato, lato))
        immagine = immagine.scaled(lato, lato, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pm = QPixmap::fromImage(immagine);
    // Without the ratio the label would take the 72 device pixels as 72 logical ones and cut the
    // icon at its fixed 36.
    pm.setDevicePixelRatio(rapporto);
    return pm;
}

QLabel* testo(const std::string& t, QWidget* genitore) {
    auto* l = new QLabel(q(t), genitore);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

} // namespace

SezioneAltriTool::SezioneAltriTool(QWidget* genitore) : QWidget(genitore) {
    apri_ = [](const QUrl& u) { QDesktopServices::openUrl(u); };
    auto* colonna = new QVBoxLayout(this);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(16);
    for (const AltriTool::Tool& t : AltriTool::altri()) {
        auto* blocco = new QWidget(this);
        auto* lb = new QVBoxLayout(blocco);
        lb->setContentsMargins(0, 0, 0, 0);
        lb->setSpacing(8);

        auto* linea = new QHBoxLayout;
        linea->setSpacing(12);
        auto* icona = new QLabel(blocco);
        icona->setFixedSize(latoIcona, latoIcona);
        linea->addWidget(icona, 0, Qt::AlignVCenter);
        auto* parole = new QVBoxLayout;
        parole->setSpacing(2);
        QLabel* nome = testo(t.nome, blocco);
        nome->setFont(Stile::carattere(13, QFont::DemiBold));
        parole->addWidget(nome);
        QLabel* frase = testo(t.frase, blocco);
        frase->setFont(Stile::richiamo());
        Stile::coloraTesto(frase, Stile::secondario(palette()));
        parole->addWidget(frase);
        linea->addLayout(parole, 1);

        // The mark and the button below share the right end of the line: ridisegna() shows one and
        // hides the other.
        auto* fatto = new QWidget(blocco);
        fatto->setObjectName(q("installato-" + t.id));
        auto* lf = new QHBoxLayout(fatto);
        lf->setContentsMargins(0, 0, 0, 0);
        lf->setSpacing(4);
        auto* spunta = new QLabel(fatto);
        spunta->setPixmap(Simboli::immagine(QStringLiteral("checkmark.circle"), Stile::verde(palette()), 14,
                                            devicePixelRatioF()));
        lf->addWidget(spunta);
        QLabel* parola = testo(L("Installato", "Installed"), fatto);
        parola->setWordWrap(false);
        parola->setFont(Stile::richiamo());
        Stile::coloraTesto(parola, Stile::verde(palette()));
        lf->addWidget(parola);
        linea->addWidget(fatto, 0, Qt::AlignVCenter);

        auto* scopri = new QPushButton(q(L("Scopri", "Learn more")), blocco);
        scopri->setObjectName(q("scopri-" + t.id));
        scopri->setFlat(true);
        scopri->setAutoDefault(false);
        scopri->setCursor(Qt::PointingHandCursor);
        Stile::coloraTesto(scopri, Stile::accento(palette()));
        // Copied for the lambda, which runs long after the loop's reference t has gone.
        const std::string id = t.id;
        connect(scopri, &QPushButton::clicked, this, [this, id] { apriPaginaDelTool(id); });
        linea->addWidget(scopri, 0, Qt::AlignVCenter);
        lb->addLayout(linea);

        if (t.id == "brandolo") {
            nota_ = new QWidget(blocco);
            nota_->setObjectName(QStringLiteral("nota-brandolo"));
            auto* ln = new QVBoxLayout(nota_);
            // 48 is the icon's 36 plus the 12 of spacing in the line above, so the note starts
            // under the tool's name.
            ln->setContentsMargins(48, 0, 0, 0);
            ln->setSpacing(4);
            auto* riga = new QHBoxLayout;
            riga->setSpacing(6);
            auto* info = new QLabel(nota_);
            info->setPixmap(Simboli::immagine(QStringLiteral("info.circle"), Stile::primario(palette()), 14,
                                              devicePixelRatioF()));
            riga->addWidget(info, 0, Qt::AlignTop);
            riga->addWidget(testo(AltriTool::rigaBrandolo(), nota_), 1);
            ln->addLayout(riga);
            QLabel* spiega = testo(AltriTool::notaBrandolo(), nota_);
            spiega->setFont(Stile::richiamo());
            Stile::coloraTesto(spiega, Stile::terziario(palette()));
            ln->addWidget(spiega);
            lb->addWidget(nota_);
        }
        colonna->addWidget(blocco);
        righe_.push_back({t.id, icona, fatto, scopri});
    }
    // Gives each row an icon and hides one of its two right-hand parts before the first search,
    // which waits for the section to be shown.
    ridisegna();
    // Another window of the app became active: the user may have installed a tool meanwhile.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) {
        // The window is null when the focus leaves the app, and a hidden section need not search:
        // showEvent() will do it.
        if (w && isVisible()) aggiorna();
    });
}

// Finds the button by the tool's id; the result is null for an id not in the list, so callers must
// check it.
QPushButton* SezioneAltriTool::scopri(const std::string& id) const {
    for (const Riga& r : righe_)
        if (r.id == id) return r.scopri;
    return nullptr;
}

QWidget* SezioneAltriTool::installato(const std::string& id) const {
    for (const Riga& r : righe_)
        if (r.id == id) return r.installato;
    return nullptr;
}

void SezioneAltriTool::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    aggiorna();
}

// Comparing with the last result avoids reading the icons again at every focus change and keeps
// cambiato for real differences. appTool_ is replaced before the redraw and the signal, so both
// see the new result.
void SezioneAltriTool::aggiorna() {
    auto nuovi = AltriTool::trovati();
    if (nuovi == appTool_) return;
    appTool_ = std::move(nuovi);
    ridisegna();
    emit cambiato();
}

void SezioneAltriTool::ridisegna() {
    const double rapporto = devicePixelRatioF();
    for (const Riga& r : righe_) {
        auto trovato = appTool_.find(r.id);
        const bool c = trovato != appTool_.end();
        QPixmap pm;
        if (c) pm = iconaBundle(trovato->second, rapporto);
        // The tile covers two cases: a tool that was not found, in the secondary colour, and one
        // that was found but whose icon cannot be read, in green.
        if (pm.isNull())
            pm = tessera(AltriTool::simbolo(r.id), c ? Stile::verde(palette()) : Stile::secondario(palette()), rapporto);
        r.icona->setPixmap(pm);
        r.installato->setVisible(c);
        r.scopri->setVisible(!c);
        if (r.id == "brandolo" && nota_) nota_->setVisible(c);
    }
}

// Strict parsing rejects a malformed address instead of repairing it. An http address, or one
// without a host, is dropped as well, and the click then has no effect.
void SezioneAltriTool::apriPaginaDelTool(const std::string& id) {
    // Only a well-formed https address reaches the browser.
    const QUrl indirizzo(q(AltriTool::pagina(id)), QUrl::StrictMode);
    if (!indirizzo.isValid() || indirizzo.scheme() != QLatin1String("https") || indirizzo.host().isEmpty()) return;
    if (apri_) apri_(indirizzo);
}
