/*
 * Draws the setup wizard as one widget: a row of step names, a scrolled page, a message line and
 * two buttons. The current step lives in StatoConfigurazione, and the buttons change it there
 * through impostaPasso. The model's cambiato signal runs ridisegna, which refreshes the frame,
 * builds another page only when the step calls for one, and ends in aggiornaPagina for the parts
 * that follow live state. Page builders store pointers to those parts in fields, and
 * costruisciPagina clears them first, so they refer to the page on screen. The last step stores
 * the update choice, marks the setup complete and calls chiudi_.
 */
#include "benvenuto_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <sstream>

#include "blocco_notifiche.h"
#include "comandi_aggiornamenti.h"
#include "elenco_agenti.h"
#include "identita.h"
#include "lingua.h"
#include "navigazione_benvenuto.h"
#include "passi_codex.h"
#include "pulsante_principale.h"
#include "scudo.h"
#include "sezione_cartelle_protette.h"
#include "sorvegliante.h"
#include "stato_cartelle.h"
#include "stato_configurazione.h"
#include "stile.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QColor rosso(const QPalette& p) { return Stile::scuro(p) ? QColor("#FF6961") : QColor("#C0392B"); }

QLabel* testo(const std::string& t, QWidget* genitore, int pixel = 14, QFont::Weight peso = QFont::Normal) {
    auto* l = new QLabel(q(t), genitore);
    // Plain text keeps QLabel from guessing the format, so "<" or "&" in a message appears as
    // written.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(Stile::carattere(pixel, peso));
    return l;
}

QLabel* secondario(const std::string& t, QWidget* genitore) {
    QLabel* l = testo(t, genitore);
    Stile::coloraTesto(l, Stile::secondario(genitore->palette()));
    return l;
}

QLabel* titolo(const std::string& t, QWidget* genitore) { return testo(t, genitore, 20, QFont::DemiBold); }

QWidget* etichettaConSimbolo(const QString& simbolo, const std::string& t, const QColor& colore, QWidget* genitore) {
    auto* w = new QWidget(genitore);
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(6);
    auto* icona = new QLabel(w);
    icona->setPixmap(Simboli::immagine(simbolo, colore, 16, w->devicePixelRatioF()));
    icona->setAlignment(Qt::AlignTop);
    r->addWidget(icona, 0, Qt::AlignTop);
    QLabel* l = testo(t, w);
    // prova() finds this label by its object name to fill in the test's outcome; renaming it here
    // alone would leave esitoProva_ null.
    l->setObjectName(QStringLiteral("testo"));
    Stile::coloraTesto(l, colore);
    r->addWidget(l, 1);
    return w;
}

// Gives w a vertical layout without margins; w owns it. The top alignment keeps a short page at
// the upper edge when the scroll area is taller than its content, instead of spreading the spare
// height between the rows.
QVBoxLayout* colonna(QWidget* w, int spaziatura) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spaziatura);
    l->setAlignment(Qt::AlignTop);
    return l;
}

// A standard check box whose label wraps: the box carries the text as its accessible name, a
// wrapping label beside it shows the text and toggles the box when clicked.
class TestoCasella : public QLabel {
public:
    TestoCasella(const QString& t, QCheckBox* casella, QWidget* genitore) : QLabel(t, genitore), casella_(casella) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override {
        // click() makes the box emit clicked, the signal the handlers in the wizard are connected
        // to. setChecked would move the tick without reaching them.
        if (casella_->isEnabled()) casella_->click();
    }

private:
    // Not owned: rigaCasella gives the box and this label the same parent row, so they go away
    // together.
    QCheckBox* casella_;
};

// Returns the row and hands the box back through casella, which is assigned before the return so
// that callers can connect to it straight away. The box is created before the label because the
// label needs its pointer. The box has no text of its own, hence the accessible name.
QWidget* rigaCasella(QCheckBox*& casella, const std::string& t, QWidget* genitore) {
    auto* w = new QWidget(genitore);
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(6);
    casella = new QCheckBox(w);
    casella->setAccessibleName(q(t));
    casella->setObjectName(QStringLiteral("casella"));
    Stile::mostraFuoco(casella);
    r->addWidget(casella, 0, Qt::AlignTop);
    r->addWidget(new TestoCasella(q(t), casella, w), 1);
    return w;
}

// The rule box of the test page: outlined in orange, not filled.
class Riquadro : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Stile::conOpacita(Stile::colore(), 0.6), 1));
        p.setBrush(Qt::NoBrush);
        // A pen one unit wide is centred on its path, so the rectangle is pulled in by half a unit
        // on each side. For a widget 100 wide the path runs from 0.5 to 99.5 and the stroke covers
        // 0 to 100, with nothing cut off at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

// Builds the fixed frame once; pages come and go inside area_. The configuration model and the
// watcher are used for the whole life of the view, so they have to outlive it. The step names are
// chosen here from the current language and are not chosen again later.
BenvenutoView::BenvenutoView(StatoConfigurazione& c, Sorvegliante& s, ComandiAggiornamenti& aggiornamenti,
                             std::function<void()> chiudi, QWidget* genitore)
    : QWidget(genitore), c_(c), s_(s), aggiornamenti_(aggiornamenti), chiudi_(std::move(chiudi)),
      titoli_(NavigazioneBenvenuto::titoli(Lingua::italiano())) {
    setFont(Stile::carattere(14));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(28, 28, 28, 28);
    l->setSpacing(0);

    auto* barra = new QHBoxLayout;
    barra->setSpacing(8);
    barra->setContentsMargins(0, 0, 0, 18);
    for (size_t i = 0; i < titoli_.size(); ++i) {
        auto* v = new QLabel(q(NavigazioneBenvenuto::voce(titoli_, static_cast<int>(i))), this);
        v->setTextFormat(Qt::PlainText);
        v->setObjectName(QStringLiteral("voce-%1").arg(i));
        voci_.push_back(v);
        barra->addWidget(v);
        // A separator goes between names, not after the last one: three names get two separators.
        if (i + 1 < titoli_.size()) {
            auto* sep = new QLabel(QStringLiteral("›"), this);
            sep->setFont(Stile::richiamo());
            Stile::coloraTesto(sep, Stile::terziario(palette()));
            barra->addWidget(sep);
        }
    }
    barra->addStretch(1);
    l->addLayout(barra);

    area_ = new QScrollArea(this);
    // The page takes the viewport's width, and with the horizontal bar off its labels wrap to that
    // width; only the height scrolls.
    area_->setWidgetResizable(true);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->viewport()->setAutoFillBackground(false);
    l->addWidget(area_, 1);
    l->addSpacing(16);

    messaggio_ = new QLabel(this);
    messaggio_->setObjectName(QStringLiteral("messaggio"));
    messaggio_->setTextFormat(Qt::PlainText);
    messaggio_->setWordWrap(true);
    // The gap above the buttons belongs to the label itself, so it disappears with the label when
    // there is no message.
    messaggio_->setContentsMargins(0, 0, 0, 10);
    messaggio_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(messaggio_);

    auto* pulsanti = new QHBoxLayout;
    indietro_ = new QPushButton(q(L("Indietro", "Back")), this);
    // A button with autoDefault on clicks itself when it has the focus and Return is pressed. With
    // it off, the key travels up to keyPressEvent and triggers the main button.
    indietro_->setAutoDefault(false);
    indietro_->setObjectName(QStringLiteral("indietro"));
    Stile::mostraFuoco(indietro_);
    Stile::conAria(indietro_);
    // No lower bound is checked here: ridisegna hides the button on the steps where
    // NavigazioneBenvenuto::indietro says there is no way back.
    connect(indietro_, &QPushButton::clicked, this, [this] { c_.impostaPasso(c_.passo() - 1); });
    pulsanti->addWidget(indietro_);
    pulsanti->addStretch(1);
    // Created without a label, because the wording depends on the step and ridisegna sets it.
    avanti_ = new PulsantePrincipale(QString(), true, [this] { avanti(); }, this);
    avanti_->setObjectName(QStringLiteral("avanti"));
    pulsanti->addWidget(avanti_);
    l->addLayout(pulsanti);

    // A change in the configuration can move the step or the message, so the whole frame is
    // redrawn. A change in the watcher affects only parts inside a page, so the page refresh is
    // enough.
    connect(&c_, &StatoConfigurazione::cambiato, this, &BenvenutoView::ridisegna);
    connect(&s_, &Sorvegliante::cambiato, this, &BenvenutoView::aggiornaPagina);
    // Has to stay last: it touches the step names, both buttons, the message and the scroll area.
    // Calling it directly opens the wizard at the step the model already holds, without waiting
    // for a signal.
    ridisegna();
}

// The main button answers Return on every page, whatever inside the wizard has the focus (no
// child takes Return for itself).
void BenvenutoView::keyPressEvent(QKeyEvent* e) {
    // Key_Return is the main key and Key_Enter the one on the keypad. While the button is disabled
    // the event goes on to the base class.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && avanti_->isEnabled()) {
        avanti_->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void BenvenutoView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Opened again (not merely un-minimised): a message from before does not follow the user here.
    if (!e->spontaneous()) c_.dimenticaMessaggio();
    // Unlike the message reset, this runs on both kinds of show, so restoring a minimised window
    // refreshes the model too.
    c_.aggiorna();
}

// Carries out the main button's action for the current step. NavigazioneBenvenuto::azione decides
// which one it is: move on, apply the agent choices, or finish.
void BenvenutoView::avanti() {
    const int passo = c_.passo();
    switch (NavigazioneBenvenuto::azione(passo)) {
    case NavigazioneBenvenuto::Azione::avanti:
        c_.impostaPasso(passo + 1);
        break;
    case NavigazioneBenvenuto::Azione::applica: {
        // Copied before applicaScelte, so that prosegueDopoApplica judges the rows as the user had
        // set them, even if applying changes the model's own.
        const auto applicate = c_.righe();
        c_.applicaScelte();
        std::vector<std::string> errori;
        // The model reports errors as one text with a line for each. "a\nb" becomes two entries;
        // no message leaves the list empty, which is how prosegueDopoApplica learns that nothing
        // was reported.
        if (c_.messaggio()) {
            std::istringstream in(*c_.messaggio());
            for (std::string riga; std::getline(in, riga);) errori.push_back(riga);
        }
        // Step 2 is the protected folders page. When the answer is no, the step is left alone, so
        // the user stays with the choices and can read the message under the page.
        if (NavigazioneBenvenuto::prosegueDopoApplica(applicate, errori)) c_.impostaPasso(2);
        break;
    }
    case NavigazioneBenvenuto::Azione::inizia: {
        // The update choice waits in controllaAggiornamenti_ until this point: ticking the box and
        // leaving without finishing does not pass it on.
        aggiornamenti_.impostaControlloAutomatico(controllaAggiornamenti_);
        c_.impostaCompletata(true);
        // Closed after the choices are stored, outside the button's own signal.
        QTimer::singleShot(0, this, [this] {
            if (chiudi_) chiudi_();
        });
        break;
    }
    }
}

// Brings the frame in line with the model: step names, buttons, message and, if needed, the page.
// It runs on each change of the configuration, so it keeps the page that is already up whenever
// the step still maps to it; rebuilding each time would throw away focus and scroll position.
void BenvenutoView::ridisegna() {
    const int passo = c_.passo();
    for (size_t i = 0; i < voci_.size(); ++i) {
        const bool attuale = static_cast<int>(i) == passo;
        voci_[i]->setFont(Stile::carattere(Stile::richiamo().pixelSize(), attuale ? QFont::DemiBold : QFont::Normal));
        Stile::coloraTesto(voci_[i], attuale ? Stile::primario(palette()) : Stile::secondario(palette()));
    }
    indietro_->setVisible(NavigazioneBenvenuto::indietro(passo));
    avanti_->setText(q(NavigazioneBenvenuto::etichettaAvanti(passo)));
    // The label differs between steps, so the layout is told to ask for the button's size again.
    avanti_->updateGeometry();
    const auto& m = c_.messaggio();
    messaggio_->setVisible(m.has_value());
    messaggio_->setText(m ? q(*m) : QString());
    Stile::coloraTesto(messaggio_, rosso(palette()));
    // Steps 0 to 4 have a page each and any other value falls to the final page: 3 gives 3, while
    // 5, 7 and -1 give 5. costruisciPagina repeats this mapping, and the two have to agree, or the
    // comparison below would rebuild the page on each redraw.
    const int mostrata = (passo >= 0 && passo <= 4) ? passo : 5;
    if (mostrata != paginaMostrata_) costruisciPagina();
    aggiornaPagina();
}

// Replaces the page in the scroll area with the one for the current step. It leaves the live parts
// unset; ridisegna calls aggiornaPagina right after it to settle them.
void BenvenutoView::costruisciPagina() {
    const int passo = c_.passo();
    paginaMostrata_ = (passo >= 0 && passo <= 4) ? passo : 5;
    // These point at children of the page about to go. Clearing them before the builder runs
    // leaves set only what the new page creates, so aggiornaPagina cannot reach widgets that are
    // waiting to be deleted.
    codex_ = nullptr;
    notifiche_ = nullptr;
    casellaAvvio_ = nullptr;
    esitoProva_ = nullptr;
    casellaAggiornamenti_ = nullptr;
    QWidget* nuova = nullptr;
    switch (paginaMostrata_) {
    case 0: nuova = benvenuto(); break;
    case 1: nuova = agenti(); break;
    case 2: nuova = cartelle(); break;
    case 3: nuova = avvisi(); break;
    case 4: nuova = prova(); break;
    default: nuova = fatto(); break;
    }
    // The old page may be running the signal that brought us here: it goes later.
    if (QWidget* vecchia = area_->takeWidget()) {
        vecchia->hide();
        vecchia->deleteLater();
    }
    nuova->setObjectName(QStringLiteral("pagina"));
    nuova->setAutoFillBackground(false);
    // The builders return a page without a parent; from here the scroll area owns it.
    area_->setWidget(nuova);
    pagina_ = nuova;
}

// Refreshes the parts of the visible page that depend on live state, without rebuilding it. Each
// block checks both the page number and a pointer, because codex_ serves two pages with different
// conditions and the watcher's signal can arrive on any step. A page with nothing live has no
// block.
void BenvenutoView::aggiornaPagina() {
    if (paginaMostrata_ == 1 && codex_) {
        bool mostra = false;
        // The Codex steps show only while Codex is both present and chosen: a row with presente
        // true and scelto false keeps them hidden, and ticking that row brings them up.
        for (const RigaAgente& r : c_.righe())
            if (r.agente.id == "codex" && r.presente && r.scelto) mostra = true;
        codex_->setVisible(mostra);
    }
    if (paginaMostrata_ == 3 && notifiche_) {
        notifiche_->aggiorna();
        // setChecked emits toggled when the state changes. The blocker keeps a refresh from the
        // model silent, so it cannot be taken for a user's action.
        const QSignalBlocker blocco(casellaAvvio_);
        casellaAvvio_->setChecked(c_.avvioAutomatico());
    }
    if (paginaMostrata_ == 4 && esitoProva_) {
        const auto& u = s_.ultimaProva();
        // The label's parent is the row that also holds the check mark. Hiding only the label
        // would leave the mark alone on the page.
        esitoProva_->parentWidget()->setVisible(u.has_value());
        esitoProva_->setText(u ? q(NavigazioneBenvenuto::esitoProva(*u)) : QString());
    }
    if (paginaMostrata_ == 5 && codex_) {
        // On the final page one agent of whatever id awaiting approval is enough, unlike the
        // agents page, which looks at Codex alone.
        bool attesa = false;
        for (const RigaAgente& r : c_.righe()) attesa = attesa || r.inAttesaDiApprovazione;
        codex_->setVisible(attesa);
    }
}

// Builds one bullet: a symbol, a bold opening and the rest of the sentence. The widget has no
// parent until the caller adds it to a layout.
QWidget* BenvenutoView::punto(const QString& simbolo, const QString& inizio, const QString& resto, const QColor& colore) {
    auto* w = new QWidget;
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(10);
    auto* icona = new QLabel(w);
    // A fixed column makes the texts of successive bullets start at the same place, whatever the
    // width of each symbol.
    icona->setFixedWidth(22);
    icona->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    icona->setPixmap(Simboli::immagine(simbolo, colore, 18, devicePixelRatioF()));
    r->addWidget(icona, 0, Qt::AlignTop);
    // The label is rich text for the sake of the bold part, so both pieces are escaped and a "<"
    // in them stays a character. The two-argument arg() fills both places in one pass, so a "%2"
    // inside the first text is not replaced.
    auto* t = new QLabel(QStringLiteral("<b>%1</b> %2").arg(inizio.toHtmlEscaped(), resto.toHtmlEscaped()), w);
    t->setTextFormat(Qt::RichText);
    t->setWordWrap(true);
    t->setObjectName(QStringLiteral("punto"));
    r->addWidget(t, 1);
    return w;
}

// Nothing here changes after building, so no pointer is kept and aggiornaPagina has no block for
// this page.
QWidget* BenvenutoView::benvenuto() {
    auto* p = new QWidget;
    QVBoxLayout* l = colonna(p, 14);
    auto* testa = new QHBoxLayout;
    testa->setSpacing(12);
    auto* icona = new QLabel(p);
    icona->setPixmap(iconaScudo(false).pixmap(52, 52));
    testa->addWidget(icona);
    testa->addWidget(testo(L("Sentora tiene d'occhio le tue AI", "Sentora keeps an eye on your AIs"), p, 22, QFont::DemiBold), 1);
    l->addLayout(testa);
    l->addWidget(testo(L("Le AI (Claude Code, Codex, Grok Build (ex Cursor), Antigravity) lavorano sul tuo computer al posto "
                         "tuo: eseguono comandi, modificano e cancellano file. Quasi sempre va bene. Ogni tanto sbagliano. "
                         "Sentora fa tre cose:",
                         "AIs (Claude Code, Codex, Grok Build (ex Cursor), Antigravity) work on your computer on your behalf: "
                         "they run commands, edit and delete files. Almost always that's fine. Now and then they get it "
                         "wrong. Sentora does three things:"),
                       p));
    const QColor arancio = Stile::colore();
    l->addWidget(punto("doc.text.magnifyingglass", q(L("Registra", "Logs")),
                       q(L("tutto quello che fanno, così sai sempre chi ha fatto cosa.",
                           "everything they do, so you always know who did what.")),
                       arancio));
    l->addWidget(punto("hand.raised", q(L("Ti chiede conferma", "Asks you first")),
                       q(L("prima delle azioni pericolose, con parole semplici.", "before dangerous actions, in plain words.")),
                       arancio));
    l->addWidget(punto("lifepreserver", q(L("Tiene una copia", "Keeps a copy")),
                       q(L("dei file prima che un'AI li tocchi: se qualcosa va storto, li ripristini con un clic.",
                           "of your files before an AI touches them: if something goes wrong, you restore them with one click.")),
                       arancio));
    l->addWidget(secondario(L("Tutto resta sul tuo computer: niente account, niente invii a nessuno. La configurazione "
                              "richiede un paio di minuti.",
                              "Everything stays on your computer: no account, nothing sent to anyone. Setup takes a couple "
                              "of minutes."),
                            p));
    return p;
}

QWidget* BenvenutoView::agenti() {
    auto* p = new QWidget;
    QVBoxLayout* l = colonna(p, 14);
    l->addWidget(titolo(L("Quali AI vuoi proteggere?", "Which AIs do you want to protect?"), p));
    l->addWidget(secondario(L("Ho cercato le AI installate su questo computer e ho già acceso quelle che ho trovato. Premendo "
                              "il pulsante, Sentora si collega a ciascuna: prima salva una copia delle sue impostazioni, poi "
                              "aggiunge solo le sue voci, senza toccare il resto.",
                              "I looked for the AIs installed on this computer and switched on the ones I found. When you "
                              "press the button, Sentora connects to each one: first it saves a copy of its settings, then "
                              "it adds only its own entries, without touching anything else."),
                            p));
    // The list works on the same model whose rows avanti() reads and applies, so choices need no
    // copying when the main button is pressed.
    l->addWidget(new ElencoAgenti(c_, false, p));
    // Created whether or not Codex is installed; aggiornaPagina decides whether it shows, and can
    // change that as rows are ticked.
    codex_ = new PassiCodex(p);
    codex_->setObjectName(QStringLiteral("passiCodex"));
    l->addWidget(codex_);
    return p;
}

QWidget* BenvenutoView::cartelle() {
    auto* p = new QWidget;
    QVBoxLayout* l = colonna(p, 14);
    l->addWidget(titolo(L("Cartelle protette", "Protected folders"), p));
    l->addWidget(testo(L("Le tue cose personali restano tue: se un'AI prova a entrare in queste cartelle, Sentora ti chiede "
                         "prima. Sono già accese; puoi spegnerne una o aggiungerne altre, anche dopo, da Impostazioni.",
                         "Your personal things stay yours: if an AI tries to go into these folders, Sentora asks you "
                         "first. They're already on; you can switch one off or add others, later too, from Settings."),
                       p));
    // Folder choices go through the shared StatoCartelle and not through the wizard's own model,
    // which is why avanti() has no step that stores them.
    l->addWidget(new SezioneCartelleProtette(StatoCartelle::shared(), true, p));
    return p;
}

// This page has to set both notifiche_ and casellaAvvio_: aggiornaPagina tests only the first
// before using the two of them.
QWidget* BenvenutoView::avvisi() {
    auto* p = new QWidget;
    QVBoxLayout* l = colonna(p, 16);
    l->addWidget(titolo(L("Avvisi e avvio", "Alerts and startup"), p));

    auto* notifiche = new QWidget(p);
    QVBoxLayout* n = colonna(notifiche, 8);
    n->addWidget(testo(L("Notifiche", "Notifications"), notifiche, 14, QFont::DemiBold));
    n->addWidget(secondario(L("Sentora ti avvisa con le notifiche del desktop quando un'AI fa qualcosa da guardare.",
                              "Sentora uses the desktop's notifications to tell you when an AI does something worth a look."),
                            notifiche));
    notifiche_ = new BloccoNotifiche(
        c_,
        {L("Notifiche permesse", "Notifications allowed"),
         L("Le notifiche non arrivano: il desktop non ha un servizio di notifiche attivo.",
           "Notifications can't get through: the desktop has no notification service running.")},
        notifiche);
    n->addWidget(notifiche_);
    l->addWidget(notifiche);

    auto* avvio = new QWidget(p);
    QVBoxLayout* a = colonna(avvio, 8);
    a->addWidget(testo(L("Avvio automatico", "Automatic start"), avvio, 14, QFont::DemiBold));
    QWidget* rigaAvvio = rigaCasella(casellaAvvio_,
                                     L("Apri Sentora quando accedi al computer (così l'icona resta nel pannello anche dopo "
                                       "un riavvio)",
                                       "Open Sentora when you log in (so the icon stays in the panel after a restart)"),
                                     avvio);
    // The box shows what the model reports after the change, so a refused change springs back.
    connect(casellaAvvio_, &QCheckBox::clicked, this, [this](bool acceso) {
        c_.impostaAvvioAutomatico(acceso);
        // Called directly, so the box is corrected even if the model sends no signal after a
        // refused change.
        aggiornaPagina();
    });
    rigaAvvio->setObjectName(QStringLiteral("rigaAvvio"));
    a->addWidget(rigaAvvio);
    a->addWidget(secondario(L("Se Sentora è chiuso, le AI lavorano normalmente ma senza controlli.",
                              "If Sentora is closed, AIs work normally but without checks."),
                            avvio));
    l->addWidget(avvio);
    return p;
}

QWidget* BenvenutoView::prova() {
    auto* p = new QWidget;
    QVBoxLayout* l = colonna(p, 14);
    l->addWidget(titolo(L("Prova la finestra di conferma", "Try the confirmation window"), p));
    l->addWidget(secondario(L("Quando un'AI sta per fare qualcosa di pericoloso, compare una finestra come questa e l'AI "
                              "aspetta la tua risposta. Premi il pulsante per vederla: è solo una prova, non succede nulla.",
                              "When an AI is about to do something dangerous, a window like this appears and the AI waits "
                              "for your answer. Press the button to see it: it's only a test, nothing happens."),
                            p));
    auto* mostra = new QPushButton(q(L("Mostra la finestra di prova", "Show the test window")), p);
    mostra->setObjectName(QStringLiteral("mostraProva"));
    Stile::mostraFuoco(mostra);
    Stile::conAria(mostra);
    mostra->setAutoDefault(false);
    // The button only asks the watcher for the test window. The outcome comes back the other way:
    // the watcher's cambiato signal runs aggiornaPagina, which reads ultimaProva.
    connect(mostra, &QPushButton::clicked, &s_, &Sorvegliante::mostraProva);
    l->addWidget(mostra, 0, Qt::AlignLeft);
    // Starts with empty text and stays hidden until ultimaProva holds a value. If a test was
    // already answered, its outcome shows as soon as the page is built.
    QWidget* esito = etichettaConSimbolo("checkmark.circle", "", Stile::verde(palette()), p);
    esito->setObjectName(QStringLiteral("esitoProva"));
    esitoProva_ = esito->findChild<QLabel*>(QStringLiteral("testo"));
    l->addWidget(esito);

    auto* regola = new Riquadro(p);
    QVBoxLayout* r = colonna(regola, 4);
    r->setContentsMargins(12, 12, 12, 12);
    r->addWidget(testo(L("La regola per decidere", "The rule for deciding"), regola, 14, QFont::DemiBold));
    // The 60 seconds are part of the wording in both languages, not taken from a constant. If the
    // real wait changes, both texts have to be edited.
    r->addWidget(testo(L("Hai chiesto tu all'AI di farlo? Consenti. Non lo sai? Blocca: non si rompe nulla, l'AI si ferma e ti "
                         "chiede cosa fare. Se non rispondi entro 60 secondi, Sentora blocca da solo.",
                         "Did you ask the AI to do it? Allow. Not sure? Block: nothing breaks, the AI stops and asks you "
                         "what to do. If you don't answer within 60 seconds, Sentora blocks it by itself."),
                       regola));
    l->addWidget(regola);
    return p;
}

// The closing page, also used for any step outside 0 to 4. It fills codex_ as the agents page
// does, but here the steps are a reminder for approvals still open.
QWidget* BenvenutoView::fatto() {
    auto* p = new QWidget;
    QVBoxLayout* l = colonna(p, 14);
    auto* testa = new QHBoxLayout;
    testa->setSpacing(12);
    auto* scudo = new QLabel(p);
    scudo->setPixmap(Simboli::immagine("checkmark.shield", Stile::verde(palette()), 36, devicePixelRatioF()));
    testa->addWidget(scudo);
    testa->addWidget(testo(L("Sentora è al lavoro", "Sentora is at work"), p, 22, QFont::DemiBold), 1);
    l->addLayout(testa);
    // Asked once, while the page is built: a tray that appears later does not change the sentence
    // until the page is built again.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        l->addWidget(testo(L("Lo trovi tra le icone del pannello: è lo scudo.", "You'll find it among the panel's icons: it's the shield."), p));
    else
        l->addWidget(testo(L("Il tuo desktop non mostra icone nel pannello: Sentora resta in una piccola finestra.",
                             "Your desktop shows no panel icons: Sentora stays in a small window."),
                           p));
    l->addWidget(punto("checkmark.shield", q(L("Scudo verde:", "Green shield:")), q(L("tutto tranquillo.", "all quiet.")),
                       Stile::verde(palette())));
    l->addWidget(punto("exclamationmark.shield", q(L("Scudo arancione con un numero:", "Orange shield with a number:")),
                       q(L("c'è qualcosa da guardare. Cliccalo per vedere cosa.", "something needs a look. Click it to see what.")),
                       Stile::colore()));
    l->addWidget(punto("lifepreserver", q(L("Hai perso un file?", "Lost a file?")),
                       q(L("Clicca lo scudo › «Rete di sicurezza» e premi «Ripristina».",
                           "Click the shield › “Safety Net” and press “Restore”.")),
                       Stile::secondario(palette())));
    codex_ = new PassiCodex(p);
    codex_->setObjectName(QStringLiteral("passiCodex"));
    l->addWidget(codex_);
    QWidget* rigaAggiornamenti =
        rigaCasella(casellaAggiornamenti_, NavigazioneBenvenuto::etichettaAggiornamenti(Identita::hostAggiornamenti), p);
    // The choice is kept in the field and not in the box, which dies with its page. Untick it, go
    // back and return: the new box starts unticked.
    casellaAggiornamenti_->setChecked(controllaAggiornamenti_);
    connect(casellaAggiornamenti_, &QCheckBox::clicked, this, [this](bool v) { controllaAggiornamenti_ = v; });
    rigaAggiornamenti->setObjectName(QStringLiteral("rigaAggiornamenti"));
    l->addWidget(rigaAggiornamenti);
    l->addWidget(secondario(L("Puoi cambiare tutto quando vuoi da: scudo › Impostazioni.",
                              "You can change everything whenever you like from: shield › Settings."),
                            p));
    return p;
}
