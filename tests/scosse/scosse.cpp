// The whole app, driven by a monkey: random keys, clicks, wheel turns, resizes, language switches
// and closings over every window it can open (wizard, settings, popover, history, safety net,
// confirmation window with test and written requests, update check, uninstall question,
// deletion question, notifications), for a given time, from a given seed. It watches its own
// event loop and writes a report (JSON) at the end:
//   {"seme","secondi","eventi","azioni":{name:n},"finestre":[names],"finestreVisitate":n,
//    "stallMassimoMs","stallMassimoLordoMs","stallOltre1s":n,"stallPeggiore":"<last action before
//    the worst stall>"} (the longest stall without and with the time spent waiting for a CPU)
// then quits as the menu does. A crash or a sanitizer report ends the process instead, which the
// caller sees. Variables: SENTORA_SCOSSE_SEME (default 1), SENTORA_SCOSSE_SECONDI (default 60),
// SENTORA_SCOSSE_RAPPORTO (the report's file; default stdout), SENTORA_SCOSSE_PASSO_MS (default 15).
//
// It never does what would end the run or leave the test's home: the quit entries and the two
// buttons that really uninstall are not clicked, and web or file addresses open nowhere.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "aggiornamenti.h"
#include "app_delegate.h"
#include "cancellazioni_desktop.h"
#include "etichetta_barra.h"
#include "finestra_blocco.h"
#include "lingua.h"
#include "notifiche.h"
#include "percorsi_app.h"
#include "principale.h"
#include "sorvegliante.h"
#include "stato_configurazione.h"

namespace {

double numero(const char* nome, double predefinito) {
    const char* v = std::getenv(nome);
    if (!v || !*v) return predefinito;
    char* fine = nullptr;
    const double d = std::strtod(v, &fine);
    return fine != v && *fine == '\0' ? d : predefinito;
}

// Addresses the app would hand to the desktop (guide, web pages, folders) go nowhere.
class NessunBrowser : public QObject {
    Q_OBJECT
public slots:
    void apri(const QUrl&) {}
};

class Scosse : public QObject {
public:
    Scosse(AppDelegate& d) : d_(d) {
        seme_ = static_cast<unsigned>(numero("SENTORA_SCOSSE_SEME", 1));
        secondi_ = numero("SENTORA_SCOSSE_SECONDI", 60);
        passoMs_ = static_cast<int>(numero("SENTORA_SCOSSE_PASSO_MS", 15));
        if (const char* r = std::getenv("SENTORA_SCOSSE_RAPPORTO")) rapporto_ = r;
        caso_.seed(seme_);
        for (const char* schema : {"http", "https", "file", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(schema), &browser_, "apri");

        // The loop's own pulse: the longest gap between two beats is the longest stall.
        battito_.setTimerType(Qt::PreciseTimer);
        battito_.setInterval(5);
        // A gap counts as the app's own only for the time the thread was not waiting for a CPU:
        // on a loaded machine the kernel may keep a ready thread off the processors, which no
        // program can help. Blocking waits (a synchronous call, a full pipe) still count.
        connect(&battito_, &QTimer::timeout, this, [this] {
            const qint64 ora = orologio_.elapsed();
            const qint64 gap = ora - ultimoBattito_;
            ultimoBattito_ = ora;
            const long long attesa = attesaCpuMs();
            const qint64 netto = gap - std::max(0LL, attesa - ultimaAttesaCpu_);
            ultimaAttesaCpu_ = attesa;
            stallMassimoLordo_ = std::max(stallMassimoLordo_, gap);
            if (netto > stallMassimo_) {
                stallMassimo_ = netto;
                stallPeggiore_ = ultimaAzione_;
            }
            if (netto > 1000) ++stallOltre1s_;
        });
        ultimaAttesaCpu_ = attesaCpuMs();
        orologio_.start();
        ultimoBattito_ = 0;
        battito_.start();

        passo_.setInterval(passoMs_);
        connect(&passo_, &QTimer::timeout, this, &Scosse::passo);
        // The launch's own tasks first (watcher, log model, observer).
        QTimer::singleShot(1500, this, [this] {
            inizio_ = orologio_.elapsed();
            passo_.start();
        });
    }

private:
    using Azione = void (Scosse::*)();

    // The time this thread has spent ready but waiting for a CPU (the kernel's schedstat), in ms.
    static long long attesaCpuMs() {
        std::ifstream f("/proc/thread-self/schedstat");
        unsigned long long cpu = 0, attesa = 0;
        if (!(f >> cpu >> attesa)) return 0;
        return static_cast<long long>(attesa / 1000000ULL);
    }

    int tra(int a, int b) { return std::uniform_int_distribution<int>(a, b)(caso_); }
    template <typename T>
    T* uno(const std::vector<T*>& v) {
        return v.empty() ? nullptr : v[static_cast<size_t>(tra(0, static_cast<int>(v.size()) - 1))];
    }

    void passo() {
        if (orologio_.elapsed() - inizio_ >= static_cast<qint64>(secondi_ * 1000)) {
            fine();
            return;
        }
        static const std::vector<std::pair<int, std::pair<const char*, Azione>>> tabella = {
            {10, {"apri", &Scosse::apri}},
            {30, {"clic", &Scosse::clic}},
            {25, {"tasto", &Scosse::tasto}},
            {4, {"rotella", &Scosse::rotella}},
            {4, {"ridimensiona", &Scosse::ridimensiona}},
            {2, {"lingua", &Scosse::lingua}},
            {4, {"chiudi", &Scosse::chiudi}},
            {2, {"richiesta", &Scosse::richiesta}},
        };
        int totale = 0;
        for (const auto& [peso, a] : tabella) totale += peso;
        int r = tra(1, totale);
        for (const auto& [peso, a] : tabella) {
            if ((r -= peso) > 0) continue;
            ultimaAzione_ = a.first;
            ++eventi_;
            ++azioni_[a.first];
            // Outside this timer's slot: an action may open a question that waits in an event
            // loop of its own (the folder picker's "delete?" or "folder not found"), and Qt never
            // fires a timer again while its slot is still running. Posted, it leaves the timer
            // free to go on driving that question, and to end the run on time.
            QTimer::singleShot(0, this, [this, azione = a.second] {
                if (!passo_.isActive()) return;
                (this->*azione)();
                for (QWidget* w : finestre()) finestreViste_.insert(nome(w));
            });
            break;
        }
        // The folder picker never deletes or makes anything: it may wander out of the test's
        // home, and the suite may run with every right.
        for (QWidget* w : finestre())
            if (auto* f = qobject_cast<QFileDialog*>(w)) f->setOption(QFileDialog::ReadOnly, true);
    }

    // The visible windows of the app, top-level ones.
    std::vector<QWidget*> finestre() const {
        std::vector<QWidget*> r;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() != Qt::ToolTip && w->width() > 0) r.push_back(w);
        return r;
    }

    static std::string nome(QWidget* w) {
        if (qobject_cast<FinestraBlocco*>(w)) return "conferma";
        AppDelegate* d = AppDelegate::shared();
        if (d) {
            if (w == d->finestraBenvenuto()) return "benvenuto";
            if (w == d->finestraImpostazioni()) return "impostazioni";
            if (w == d->finestraRete()) return "rete";
            if (w == d->finestraCronologia()) return "cronologia";
            if (d->etichetta() && w == d->etichetta()->popup()) return "popover";
        }
        if (auto* m = qobject_cast<QMessageBox*>(w)) {
            if (m == Aggiornamenti::shared().finestraControllo()) return "aggiornamenti";
            if (!m->objectName().isEmpty()) return m->objectName().toStdString();
            return "messaggio";
        }
        if (!w->objectName().isEmpty()) return w->objectName().toStdString();
        return w->metaObject()->className();
    }

    // Input goes only where a user's could: not to a window that a window-modal question blocks.
    static bool bloccata(QWidget* w, const std::vector<QWidget*>& aperte) {
        for (QWidget* m : aperte) {
            if (m == w) continue;
            if (m->windowModality() == Qt::ApplicationModal) return true;
            if (m->windowModality() == Qt::WindowModal)
                for (QWidget* p = m->parentWidget(); p; p = p->parentWidget())
                    if (p->window() == w) return true;
        }
        return false;
    }

    static bool vietato(QWidget* w) {
        // The language's restart ends the run being shaken.
        if (w && w->objectName() == QLatin1String("applicaLingua")) return true;
        auto* b = w ? qobject_cast<QAbstractButton*>(w) : nullptr;
        if (!b) return false;
        const QString t = b->text().remove(QLatin1Char('&'));
        static const char* vietati[] = {"Esci da Sentora", "Quit Sentora", "Disinstalla e tieni i dati",
                                        "Uninstall and keep the data", "Disinstalla e cestina anche i dati",
                                        "Uninstall and trash the data too"};
        for (const char* v : vietati)
            if (t == QString::fromUtf8(v)) return true;
        return false;
    }

    std::vector<QWidget*> bersagli(bool soloAttivi) const {
        const std::vector<QWidget*> aperte = finestre();
        std::vector<QWidget*> r;
        for (QWidget* f : aperte) {
            if (bloccata(f, aperte)) continue;
            std::vector<QWidget*> tutti{f};
            for (QWidget* c : f->findChildren<QWidget*>()) tutti.push_back(c);
            for (QWidget* c : tutti) {
                if (!c->isVisible() || !c->isEnabled() || c->width() <= 0 || c->height() <= 0 || vietato(c)) continue;
                const bool attivo = qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) ||
                                    qobject_cast<QComboBox*>(c) || qobject_cast<QAbstractSlider*>(c) ||
                                    qobject_cast<QTabBar*>(c) || qobject_cast<QPlainTextEdit*>(c) ||
                                    (c->parentWidget() && qobject_cast<QAbstractItemView*>(c->parentWidget()));
                if (!soloAttivi || attivo) r.push_back(c);
            }
        }
        return r;
    }

    void apri() {
        const int quale = tra(0, 11);
        ultimaAzione_ = "apri " + std::to_string(quale);
        switch (quale) {
        case 0: d_.apriCronologia(tra(0, 1) == 1); break;
        case 1: d_.apriRete(); break;
        case 2: d_.apriImpostazioni(); break;
        case 3: d_.apriBenvenuto(tra(0, 1) == 1); break;
        case 4: d_.etichetta()->mostraPopup(); break;
        case 5:
        case 6: Sorvegliante::shared().mostraProva(); break;
        case 7: Aggiornamenti::shared().controllaOra(); break;
        case 8:
            if (QWidget* f = d_.finestraImpostazioni(); f && f->isVisible()) StatoConfigurazione::shared().disinstalla(f);
            else d_.apriImpostazioni();
            break;
        case 9: {
            AvvisoCancellazioni::Domanda q{"Ripristinare i file?", "/tmp/scosse/a.txt esiste già.", "Non sostituire",
                                           "Sostituisci"};
            CancellazioniDesktop::chiedi(q, [](bool) {});
            break;
        }
        case 10: Notifiche::shared().invia("Sentora", "Claude Code ha cancellato 3 file"); break;
        default: d_.apriCronologia(false); break;
        }
    }

    void clic() {
        const auto v = bersagli(tra(0, 9) < 7);
        QWidget* w = uno(v);
        if (!w) return;
        const QPoint p(tra(0, w->width() - 1), tra(0, w->height() - 1));
        const Qt::MouseButton tasto = tra(0, 9) < 8 ? Qt::LeftButton : Qt::RightButton;
        const Qt::KeyboardModifiers mod = tra(0, 9) == 0 ? Qt::ShiftModifier : Qt::NoModifier;
        if (tra(0, 9) == 0)
            QTest::mouseDClick(w, tasto, mod, p);
        else
            QTest::mouseClick(w, tasto, mod, p);
    }

    void tasto() {
        static const Qt::Key tasti[] = {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Tab,
                                        Qt::Key_Backtab, Qt::Key_Up,    Qt::Key_Down,  Qt::Key_Left,  Qt::Key_Right,
                                        Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End,  Qt::Key_Delete,
                                        Qt::Key_Backspace, Qt::Key_A,   Qt::Key_R,     Qt::Key_M,     Qt::Key_1,
                                        Qt::Key_Slash,  Qt::Key_F1};
        QWidget* w = QApplication::focusWidget();
        const auto aperte = finestre();
        if (!w || tra(0, 3) == 0) w = uno(aperte);
        if (!w || bloccata(w->window(), aperte)) return;
        const Qt::Key k = tasti[tra(0, static_cast<int>(std::size(tasti)) - 1)];
        Qt::KeyboardModifiers mod = Qt::NoModifier;
        const int m = tra(0, 19);
        if (m == 0) mod = Qt::ControlModifier;
        else if (m == 1) mod = Qt::ShiftModifier;
        else if (m == 2) mod = Qt::AltModifier;
        // Ctrl+Q and the like are left to the desktop: the app has no quitting shortcut, and a
        // random one must not end the run either.
        if (mod == Qt::ControlModifier && k == Qt::Key_Q) return;
        // The keys that press a button press the default one of the uninstall question, and the
        // focused one anywhere: never those that end the run.
        const bool preme = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space;
        if (preme && (w->window()->objectName() == QLatin1String("domandaDisinstalla") ||
                      vietato(QApplication::focusWidget())))
            return;
        QTest::keyClick(w, k, mod);
    }

    void rotella() {
        QWidget* w = uno(bersagli(false));
        if (!w) return;
        const QPointF p(w->width() / 2.0, w->height() / 2.0);
        const int passi = tra(-3, 3) * 120;
        QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, passi), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }

    void ridimensiona() {
        QWidget* w = uno(finestre());
        if (!w) return;
        ultimaAzione_ = "ridimensiona " + nome(w);
        if (tra(0, 2) == 0)
            w->move(tra(-50, 900), tra(-50, 600));
        else
            w->resize(tra(80, 1400), tra(60, 1000));
    }

    void lingua() {
        Lingua::impostaPerProve(tra(0, 1));
        // Windows opened from now on speak the other language; some open at once.
        apri();
    }

    void chiudi() {
        QWidget* w = uno(finestre());
        if (!w) return;
        ultimaAzione_ = "chiudi " + nome(w);
        // The confirmation window has no close control: a user can only press keys at it.
        if (qobject_cast<FinestraBlocco*>(w)) {
            QTest::keyClick(w, Qt::Key_Escape);
            return;
        }
        if (tra(0, 3) == 0)
            w->hide();
        else
            w->close();
    }

    // A request as the hook writes it, with targets and protected folders of its own choosing.
    void richiesta() {
        const std::string cartella = PercorsiApp::cartellaDati() + "/richieste";
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        char stampo[32];
        std::strftime(stampo, sizeof stampo, "%Y%m%d-%H%M%S-", &tm);
        char coda[9];
        std::snprintf(coda, sizeof coda, "%08x", static_cast<unsigned>(caso_()));
        nlohmann::json r{{"agente", tra(0, 1) ? "claude" : "codex"},
                         {"progetto", "scosse"},
                         {"comando", std::string(static_cast<size_t>(tra(1, 3000)), 'x')},
                         {"motivo", "cancellazione fuori dal progetto"},
                         {"frase", "cancellare file fuori dal progetto scosse"},
                         {"effetto", "Prova di robustezza."},
                         {"scadenza", static_cast<double>(t) + tra(1, 60)}};
        nlohmann::json bersagli = nlohmann::json::array();
        for (int i = tra(0, 10); i > 0; --i) bersagli.push_back("/tmp/scosse/cartella-" + std::to_string(i) + "/file.txt");
        r["bersagli"] = bersagli;
        nlohmann::json cartelle = nlohmann::json::array();
        if (tra(0, 1)) cartelle.push_back("documenti");
        if (tra(0, 2) == 0) cartelle.push_back("password");
        r["cartelle"] = cartelle;
        std::ofstream(cartella + "/" + stampo + coda + ".json") << r.dump();
    }

    void fine() {
        passo_.stop();
        nlohmann::json j{{"seme", seme_},
                         {"secondi", secondi_},
                         {"eventi", eventi_},
                         {"azioni", azioni_},
                         {"finestre", finestreViste_},
                         {"finestreVisitate", finestreViste_.size()},
                         {"stallMassimoMs", stallMassimo_},
                         {"stallMassimoLordoMs", stallMassimoLordo_},
                         {"stallOltre1s", stallOltre1s_},
                         {"stallPeggiore", stallPeggiore_}};
        const std::string testo = j.dump() + "\n";
        if (rapporto_.empty())
            std::fputs(testo.c_str(), stdout);
        else
            std::ofstream(rapporto_) << testo;
        d_.esci();
    }

    AppDelegate& d_;
    NessunBrowser browser_;
    std::mt19937 caso_;
    unsigned seme_ = 1;
    double secondi_ = 60;
    int passoMs_ = 15;
    std::string rapporto_;
    QTimer passo_, battito_;
    QElapsedTimer orologio_;
    qint64 inizio_ = 0, ultimoBattito_ = 0, stallMassimo_ = 0, stallMassimoLordo_ = 0;
    long long ultimaAttesaCpu_ = 0;
    long long stallOltre1s_ = 0, eventi_ = 0;
    std::string ultimaAzione_ = "avvio", stallPeggiore_;
    std::map<std::string, long long> azioni_;
    std::set<std::string> finestreViste_;
};

} // namespace

int main(int argc, char** argv) {
    Principale::Opzioni o;
    o.dopoAvvio = [](AppDelegate& d) { new Scosse(d); };
    return Principale::esegui(argc, argv, o);
}

#include "scosse.moc"
