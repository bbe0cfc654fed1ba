#include "vetrina.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

#include "impostazioni_app.h"
#include "json_file.h"
#include "lingua.h"
#include "passi_codex.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "protocollo_conferma.h"
#include "richiesta.h"
#include "schermo.h"
#include "sezione_cartelle_protette.h"
#include "sezione_finestra.h"
#include "sorvegliante.h"
#include "stato_cartelle.h"
#include "stato_configurazione.h"
#include "stile.h"
#include "sezione_altri_tool.h"
#include "suono.h"

namespace Vetrina {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Set by any image not written and any window not found: the run then ends with 1.
bool fallito = false;

// What the app gave at the start.
Servizi servizi;

void chiama(const std::function<void()>& f) {
    if (f) f();
}

void finisci() { QCoreApplication::exit(fallito ? 1 : 0); }

// A wait that leaves the event loop running: timers, layout and the request watcher go on.
void pausa(int ms, std::function<void()> poi) { QTimer::singleShot(ms, qApp, std::move(poi)); }

// Keeps every window the app opens fully transparent where a window system would show it; the
// window stays in the window list and drawable. Offscreen nothing is seen anyway.
class Trasparenti : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) w->setWindowOpacity(0);
        return false;
    }
};

// Standard error carries the showcase's own lines: the offscreen platform's notes on what it
// cannot do (raise a window, pass size hints) are dropped, anything else goes through.
QtMessageHandler gestorePrecedente = nullptr;
void filtraMessaggi(QtMsgType tipo, const QMessageLogContext& contesto, const QString& testo) {
    if (tipo == QtWarningMsg && testo.startsWith(QLatin1String("This plugin does not support"))) return;
    if (gestorePrecedente) gestorePrecedente(tipo, contesto, testo);
}

void nascondiFinestre() {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) qApp->installEventFilter(new Trasparenti(qApp));
}

void aspetto(bool scuro) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(tavolozza(scuro));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(13);
    QApplication::setFont(f);
    // A caret that does not blink is drawn the same in every picture.
    QApplication::setCursorFlashTime(0);
}

// A borderless window holding a view at a fixed width; with the section modifiers the view gets
// the 14 px font and 26 px of padding all round.
QWidget* finestraPer(QWidget* vista, int larghezza, bool modificatori) {
    auto* w = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto* l = new QVBoxLayout(w);
    l->setSpacing(0);
    const int bordo = modificatori ? 26 : 0;
    l->setContentsMargins(bordo, bordo, bordo, bordo);
    if (modificatori) w->setFont(Stile::carattere(14));
    l->addWidget(vista);
    w->resize(larghezza, 300);
    return w;
}

// The window's height for its width: what its content needs at that width, nothing cut.
void adatta(QWidget* w, int larghezza) {
    QLayout* l = w->layout();
    l->activate();
    // Not the layout's minimum: a wrapped label's minimum is its height at its narrowest.
    w->resize(larghezza, l->hasHeightForWidth() ? l->totalHeightForWidth(larghezza) : l->totalSizeHint().height());
}

QWidget* notifiche() {
    auto* contenuto = new QWidget;
    auto* colonna = new QVBoxLayout(contenuto);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(10);
    auto* riga = new QHBoxLayout;
    riga->setSpacing(6);
    auto* icona = new QLabel(contenuto);
    const QColor verde = Stile::verde(QApplication::palette());
    icona->setPixmap(Simboli::immagine(QStringLiteral("checkmark.circle"), verde, 16, qApp->devicePixelRatio()));
    riga->addWidget(icona);
    auto* testo = new QLabel(q(L("Permesse", "Allowed")), contenuto);
    testo->setTextFormat(Qt::PlainText);
    Stile::coloraTesto(testo, verde);
    riga->addWidget(testo, 1);
    colonna->addLayout(riga);
    if (servizi.interruttoreCancellazioni) colonna->addWidget(servizi.interruttoreCancellazioni(contenuto));
    return contenuto;
}

// The view of a section image, or nothing for a stem that is no section.
QWidget* vistaSezione(const Immagine& i) {
    QWidget* contenuto = nullptr;
    if (i.radice == "altri-tool") {
        contenuto = new SezioneAltriTool;
    } else if (i.radice == "codex") {
        return new PassiCodex;
    } else if (i.radice == "notifiche") {
        contenuto = notifiche();
    } else if (i.radice == "cartelle-protette") {
        contenuto = new SezioneCartelleProtette(StatoCartelle::shared(), false);
    }
    if (!contenuto) return nullptr;
    return new SezioneFinestra(q(i.titolo), contenuto);
}

void nonScritta(const std::string& percorso) {
    std::cerr << rigaNonScritta(percorso) << std::endl;
    fallito = true;
}

bool salvaPerTitolo(const std::string& titolo, const std::string& radice) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == q(titolo)) return salva(w, radice);
    std::cerr << rigaNonTrovata(titolo) << std::endl;
    fallito = true;
    return false;
}

void nascondiTutte() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->hide();
}

// What the showcase knows of its own request, for the whole wait.
struct Conferma {
    Impronta impronta;
    AttesaRichiesta attesa;
    std::map<std::string, std::optional<std::string>> cwd; // read once per request file
    std::string titolo;
    std::string radice;
    std::function<void()> poi;

    std::optional<std::string> cwdDi(const std::string& id) {
        auto it = cwd.find(id);
        if (it != cwd.end()) return it->second;
        std::optional<std::string> v;
        const auto file = ProtocolloConferma::leggiPiccolo(
            ProtocolloConferma::fileRichiesta(Sorvegliante::shared().cartellaRichieste(), id), ProtocolloConferma::maxRichiesta);
        if (file.esito == ProtocolloConferma::FilePiccolo::Esito::letto)
            if (auto dati = JSONFile::analizza(file.dati); dati && dati->is_object()) v = JSONFile::testoDi(*dati, "cwd");
        cwd[id] = v;
        return v;
    }
    bool nostraSulloSchermo() {
        const auto& r = Sorvegliante::shared().corrente();
        return r && !r->prova && nostra(impronta, r->id, r->agente, cwdDi(r->id));
    }
};

void guarda(std::shared_ptr<Conferma> c) {
    switch (c->attesa.controlla(c->nostraSulloSchermo())) {
    case AttesaRichiesta::Esito::ancora:
        pausa(AttesaRichiesta::intervalloMs, [c] { guarda(c); });
        return;
    case AttesaRichiesta::Esito::rinuncia:
        c->poi();
        return;
    case AttesaRichiesta::Esito::pronta:
        break;
    }
    if (Schermo::prova()) Sorvegliante::shared().impostaMostraComando(true);
    pausa(1500, [c] {
        salvaPerTitolo(c->titolo, c->radice);
        // Only the showcase's own request is answered, and only while it is still on screen.
        if (c->nostraSulloSchermo()) Sorvegliante::shared().rispondi(ProtocolloConferma::Risposta::blocca);
        pausa(1000, c->poi);
    });
}

// The confirmation image: the real hook judges the prepared input and asks the app; the
// watcher puts the request on screen, the image is saved and the request is blocked.
void finestraDiConferma(const Immagine& i, std::function<void()> poi) {
    const char* file = std::getenv("SENTORA_VETRINA_RICHIESTA");
    if (!file) return poi();
    QFile ingresso(QString::fromLocal8Bit(file));
    if (!ingresso.open(QIODevice::ReadOnly)) return poi();
    // A hook input is a few KiB; the first MiB is plenty to find its folder.
    const QByteArray testo = ingresso.read(1 << 20);
    ingresso.close();

    auto c = std::make_shared<Conferma>();
    c->impronta = impronta(testo.toStdString(), idPresenti(Sorvegliante::shared().cartellaRichieste()));
    c->titolo = i.titolo;
    c->radice = i.radice;
    c->poi = std::move(poi);

    QProcess hook;
    hook.setProgram(q(PercorsiApp::programmaHook()));
    hook.setArguments({QStringLiteral("controlla"), QStringLiteral("claude")});
    hook.setStandardInputFile(QString::fromLocal8Bit(file));
    hook.setStandardOutputFile(QProcess::nullDevice());
    hook.setStandardErrorFile(QProcess::nullDevice());
    // Never waited for: it ends by itself once it reads the answer.
    if (!hook.startDetached()) return c->poi();
    guarda(c);
}

void scatta(const std::vector<Immagine>& elenco, size_t n, std::function<void()> poi) {
    if (n >= elenco.size()) return poi();
    const Immagine& i = elenco[n];
    auto avanti = [elenco, n, poi] { scatta(elenco, n + 1, poi); };
    switch (i.modo) {
    case Modo::sezione:
    case Modo::menu: {
        QWidget* vista = i.modo == Modo::menu ? (servizi.nuovoMenu ? servizi.nuovoMenu() : nullptr) : vistaSezione(i);
        if (!vista) {
            nonScritta(file(uscita(), i.radice, scuro()));
            return avanti();
        }
        QWidget* w = finestraPer(vista, i.larghezza, i.modo == Modo::sezione);
        w->show();
        adatta(w, i.larghezza);
        pausa(i.attesaMs, [w, i, avanti] {
            adatta(w, i.larghezza);
            salva(w, i.radice);
            w->hide();
            w->deleteLater();
            avanti();
        });
        return;
    }
    case Modo::perTitolo: {
        if (i.radice == "cronologia") chiama(servizi.apriCronologia);
        else if (i.radice == "rete") chiama(servizi.apriRete);
        else if (i.radice == "impostazioni") chiama(servizi.apriImpostazioni);
        else if (i.radice == "benvenuto") {
            chiama(servizi.apriBenvenuto);
            StatoConfigurazione::shared().impostaPasso(0);
        } else if (i.radice == "installazione") {
            StatoConfigurazione::shared().impostaPasso(1);
        }
        pausa(i.attesaMs, [i, avanti] {
            salvaPerTitolo(i.titolo, i.radice);
            avanti();
        });
        return;
    }
    case Modo::conferma:
        // The windows the openers made go first: only the confirmation window is left.
        nascondiTutte();
        finestraDiConferma(i, avanti);
        return;
    }
}

} // namespace

QPalette tavolozza(bool scuro) {
    QPalette p;
    auto tutti = [&p](QPalette::ColorRole ruolo, const QColor& c) { p.setColor(ruolo, c); };
    if (scuro) {
        tutti(QPalette::Window, QColor(30, 30, 30));
        tutti(QPalette::WindowText, QColor(235, 235, 235));
        // Fields and check boxes a step lighter than the window, so their edges show.
        tutti(QPalette::Base, QColor(50, 50, 50));
        tutti(QPalette::AlternateBase, QColor(56, 56, 56));
        tutti(QPalette::Text, QColor(235, 235, 235));
        tutti(QPalette::Button, QColor(62, 62, 62));
        tutti(QPalette::ButtonText, QColor(235, 235, 235));
        tutti(QPalette::Light, QColor(90, 90, 90));
        tutti(QPalette::Midlight, QColor(74, 74, 74));
        tutti(QPalette::Mid, QColor(50, 50, 50));
        tutti(QPalette::Dark, QColor(20, 20, 20));
        tutti(QPalette::Shadow, QColor(0, 0, 0));
        tutti(QPalette::Highlight, QColor(10, 132, 255));
        tutti(QPalette::HighlightedText, QColor(255, 255, 255));
        tutti(QPalette::Link, QColor(65, 156, 255));
        tutti(QPalette::LinkVisited, QColor(160, 120, 255));
        tutti(QPalette::ToolTipBase, QColor(50, 50, 50));
        tutti(QPalette::ToolTipText, QColor(235, 235, 235));
        tutti(QPalette::PlaceholderText, QColor(235, 235, 235, 110));
        tutti(QPalette::BrightText, QColor(255, 69, 58));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(235, 235, 235, 100));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(235, 235, 235, 100));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(235, 235, 235, 100));
    } else {
        tutti(QPalette::Window, QColor(236, 236, 236));
        tutti(QPalette::WindowText, QColor(30, 30, 30));
        tutti(QPalette::Base, QColor(255, 255, 255));
        tutti(QPalette::AlternateBase, QColor(245, 245, 245));
        tutti(QPalette::Text, QColor(30, 30, 30));
        tutti(QPalette::Button, QColor(250, 250, 250));
        tutti(QPalette::ButtonText, QColor(30, 30, 30));
        tutti(QPalette::Light, QColor(255, 255, 255));
        tutti(QPalette::Midlight, QColor(245, 245, 245));
        tutti(QPalette::Mid, QColor(200, 200, 200));
        tutti(QPalette::Dark, QColor(160, 160, 160));
        tutti(QPalette::Shadow, QColor(100, 100, 100));
        tutti(QPalette::Highlight, QColor(0, 122, 255));
        tutti(QPalette::HighlightedText, QColor(255, 255, 255));
        tutti(QPalette::Link, QColor(0, 104, 218));
        tutti(QPalette::LinkVisited, QColor(120, 60, 200));
        tutti(QPalette::ToolTipBase, QColor(255, 255, 225));
        tutti(QPalette::ToolTipText, QColor(30, 30, 30));
        tutti(QPalette::PlaceholderText, QColor(30, 30, 30, 110));
        tutti(QPalette::BrightText, QColor(255, 59, 48));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(30, 30, 30, 100));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(30, 30, 30, 100));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(30, 30, 30, 100));
    }
    return p;
}

bool salva(QWidget* w, const std::string& radice) {
    const bool sc = scuro();
    const std::string percorso = file(uscita(), radice, sc);
    w->ensurePolished();
    if (w->layout()) w->layout()->activate();
    const qreal rapporto = w->devicePixelRatioF();
    const QSize pixel = (QSizeF(w->size()) * rapporto).toSize();
    // The content alone, over transparency: what the window system would draw around it (the
    // window's own background) is left to the grey.
    QImage disegno(pixel, QImage::Format_ARGB32_Premultiplied);
    if (disegno.isNull()) {
        nonScritta(percorso);
        return false;
    }
    disegno.setDevicePixelRatio(rapporto);
    disegno.fill(Qt::transparent);
    {
        QPainter p(&disegno);
        w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    disegno.setDevicePixelRatio(1);
    QImage immagine(pixel, QImage::Format_RGB32);
    const int g = grigio(sc);
    immagine.fill(QColor(g, g, g));
    {
        QPainter p(&immagine);
        p.drawImage(0, 0, disegno);
    }
    QImageWriter scrittore(QString::fromLocal8Bit(percorso.c_str()), "png");
    if (!scrittore.write(immagine.convertToFormat(QImage::Format_RGB888))) {
        nonScritta(percorso);
        return false;
    }
    std::cout << rigaSalvato(percorso) << std::endl;
    return true;
}

std::optional<int> avvia(Servizi dati) {
    if (std::getenv("SENTORA_DATI") == nullptr) {
        std::cerr << rigaMancaDati << std::endl;
        return 2;
    }
    if (datiDelleAI(std::getenv("SENTORA_DATI"), Percorsi::casaReale())) {
        std::cerr << rigaDatiReali << std::endl;
        return 2;
    }
    // Whatever the windows store goes into a throw-away copy of the settings.
    if (!Impostazioni::usaCopiaProvvisoria()) {
        std::cerr << "vetrina: impostazioni non copiabili" << std::endl;
        return 1;
    }
    if (!uscita().empty()) Percorsi::assicura(uscita());
    servizi = std::move(dati);
    gestorePrecedente = qInstallMessageHandler(filtraMessaggi);
    // The look first, so every widget is made with it.
    aspetto(scuro());
    nascondiFinestre();
    // A picture makes no sound: the confirmation window's warning stays quiet.
    Suono::impostaPerProve([] {});
    chiama(servizi.avviaRegistro);
    Sorvegliante::shared().avvia();
    pausa(1500, [] {
        const bool soloSezioni = solo().has_value();
        scatta(immagini(soloSezioni), 0, [soloSezioni] {
            if (!soloSezioni) nascondiTutte();
            finisci();
        });
    });
    return std::nullopt;
}

} // namespace Vetrina
