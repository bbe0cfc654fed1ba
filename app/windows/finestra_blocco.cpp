#include "finestra_blocco.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "altezze.h"
#include "avviso_conferma.h"
#include "cartelle_protette.h"
#include "eventi_prova.h"
#include "lingua.h"
#include "parte_che_scorre.h"
#include "pulsante_blocca.h"
#include "pulsante_scelta.h"
#include "schermo.h"
#include "stile.h"
#include "suono.h"
#include "testi_blocco.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Agent text: never markup, bidirectional controls made visible.
QString agente(const std::string& s) { return q(TestiBlocco::bidiVisibile(s)); }

QLabel* etichetta(const QString& testo, const QFont& font, QWidget* genitore, bool aCapo = true) {
    auto* l = new QLabel(testo, genitore);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setWordWrap(aCapo);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

QFont corpo14() { return Stile::carattere(14); }

// A single-line label shortened in the middle when too long; the whole text in its tooltip.
class EtichettaAccorciata : public QWidget {
public:
    EtichettaAccorciata(const QString& testo, const QFont& font, QWidget* genitore)
        : QWidget(genitore), testo_(testo) {
        setFont(font);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setToolTip("<p style='white-space:pre-wrap'>" + testo.toHtmlEscaped() + "</p>");
        setAccessibleName(testo);
    }
    QSize sizeHint() const override {
        const QFontMetrics m(font());
        return {m.horizontalAdvance(testo_) + 1, m.height()};
    }
    QSize minimumSizeHint() const override {
        return {qMin(sizeHint().width(), QFontMetrics(font()).height() * 2), sizeHint().height()};
    }
    QString mostrato() const { return QFontMetrics(font()).elidedText(testo_, Qt::ElideMiddle, width()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, mostrato());
    }

private:
    QString testo_;
};

// A box with a background: grey at 0.12 (targets, command) or an orange outline (how to decide).
class Riquadro : public QWidget {
public:
    enum class Tipo { grigio, contorno };
    Riquadro(Tipo tipo, int margine, int spaziatura, QWidget* genitore) : QWidget(genitore), tipo_(tipo) {
        auto* d = new QVBoxLayout(this);
        d->setContentsMargins(margine, margine, margine, margine);
        d->setSpacing(spaziatura);
    }
    QVBoxLayout* disposizione() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (tipo_ == Tipo::grigio) {
            Stile::riempiArrotondato(p, QRectF(rect()), 6, Stile::conOpacita(QColor(142, 142, 147), 0.12));
        } else {
            p.setPen(QPen(Stile::conOpacita(Stile::pieno(), 0.6), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
    }

private:
    Tipo tipo_;
};

// The full command: selectable, monospaced, as many lines as it has up to 12, scrolling beyond
// so that every character of what the user allows can be read.
class CasellaComando : public QPlainTextEdit {
public:
    static constexpr int righeMassime = 12;
    CasellaComando(const QString& testo, QWidget* genitore) : QPlainTextEdit(genitore) {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setFamily("DejaVu Sans Mono");
        f.setStyleHint(QFont::Monospace);
        f.setPixelSize(13);
        setFont(f);
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        QPalette p = palette();
        p.setColor(QPalette::Base, Qt::transparent);
        setPalette(p);
        setPlainText(testo);
        QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    // Lines the text takes at a width, counted as the editor wraps them.
    int righe(int larghezza) const {
        const QString t = toPlainText();
        QTextOption opzione;
        opzione.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        int n = 0;
        for (const QString& paragrafo : t.split('\n')) {
            QTextLayout l(paragrafo, font());
            l.setTextOption(opzione);
            l.beginLayout();
            int qui = 0;
            for (QTextLine r = l.createLine(); r.isValid(); r = l.createLine()) {
                r.setLineWidth(qMax(1, larghezza));
                ++qui;
            }
            l.endLayout();
            n += qMax(1, qui);
        }
        return n;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const int utile = w - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
        const int n = qMin(righe(utile), righeMassime);
        return n * QFontMetrics(font()).lineSpacing() + 2 * frameWidth() + 4;
    }
    QSize sizeHint() const override { return {200, heightForWidth(464)}; }
    QSize minimumSizeHint() const override { return {50, QFontMetrics(font()).lineSpacing() + 4}; }
};

} // namespace

FinestraBlocco::FinestraBlocco(Sorvegliante& s, QWidget* genitore) : QWidget(genitore), s_(s) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(q(L("Sentora — serve la tua conferma", "Sentora — your confirmation is needed")));
    setFont(corpo14());
    auto* d = new QVBoxLayout(this);
    d->setContentsMargins(0, 0, 0, 0);
    d->setSpacing(0);
    setFixedWidth(larghezza);

    // Return blocks whatever has the focus, in both layouts.
    for (const int tasto : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* scorciatoia = new QShortcut(QKeySequence(tasto), this);
        scorciatoia->setContext(Qt::WindowShortcut);
        connect(scorciatoia, &QShortcut::activated, this, [this] { s_.rispondi(ProtocolloConferma::Risposta::blocca); });
    }
    usaAvviso(AvvisoConferma::necessario());
    connect(&s_, &Sorvegliante::cambiato, this, &FinestraBlocco::segui);
    connect(&s_, &Sorvegliante::restantiCambiati, this, [this](qint64 n) {
        if (conto_) conto_->setText(q(TestiBlocco::contoAllaRovescia(n)));
    });
    segui();
}

void FinestraBlocco::segui() {
    const bool nuova = s_.corrente() ? s_.turno() != turnoMostrato_ : pagina_ != nullptr;
    if (nuova) ricostruisci();
    if (apriComando_) {
        const bool aperto = s_.mostraComando();
        if (apriComando_->isChecked() != aperto) {
            QSignalBlocker b(apriComando_);
            apriComando_->setChecked(aperto);
        }
        apriComando_->setArrowType(aperto ? Qt::DownArrow : Qt::RightArrow);
        if (riquadroComando_->isVisibleTo(this) != aperto) riquadroComando_->setVisible(aperto);
    }
}

void FinestraBlocco::ricostruisci() {
    togliPagina();
    if (!s_.corrente()) {
        turnoMostrato_ = 0;
        return;
    }
    turnoMostrato_ = s_.turno();
    const Richiesta& r = *s_.corrente();

    pagina_ = new QWidget(this);
    pagina_->setObjectName("pagina");
    auto* pila = new QVBoxLayout(pagina_);
    pila->setContentsMargins(24, 24, 24, 24);
    pila->setSpacing(16);
    pila->addLayout(testata(r));
    pila->addWidget(parteCentrale(r));
    QWidget* blocca = fondo(r, pila);
    layout()->addWidget(pagina_);
    pagina_->show();
    blocca->setFocus(Qt::OtherFocusReason);
    setFocusProxy(blocca);
    adattaAltezza();
}

void FinestraBlocco::togliPagina() {
    if (!pagina_) return;
    // The old page may hold the button whose click is running: hide now, delete later. Until
    // then it no longer answers to its name.
    pagina_->setObjectName(QString());
    pagina_->hide();
    layout()->removeWidget(pagina_);
    pagina_->deleteLater();
    pagina_ = nullptr;
    conto_ = nullptr;
    parte_ = nullptr;
    apriComando_ = nullptr;
    riquadroComando_ = nullptr;
    comando_ = nullptr;
}

// The shield, which agent wants to act, and in which project.
QLayout* FinestraBlocco::testata(const Richiesta& r) {
    auto* testata = new QHBoxLayout;
    testata->setSpacing(12);
    auto* scudo = new QLabel(pagina_);
    scudo->setPixmap(Simboli::immagine("exclamationmark.shield", Stile::pieno(), 30, devicePixelRatioF()));
    scudo->setFixedSize(30, 30);
    testata->addWidget(scudo, 0, Qt::AlignTop);
    auto* testi = new QVBoxLayout;
    testi->setSpacing(4);
    auto* titolo = etichetta(agente(TestiBlocco::titolo(r)), Stile::carattere(18, QFont::DemiBold), pagina_);
    titolo->setObjectName("titolo");
    testi->addWidget(titolo);
    auto* progetto = etichetta(agente(TestiBlocco::rigaProgetto(r)), corpo14(), pagina_);
    progetto->setObjectName("progetto");
    Stile::coloraTesto(progetto, Stile::secondario(palette()));
    testi->addWidget(progetto);
    testata->addLayout(testi, 1);
    return testata;
}

// The middle, scrolling within its limit: the paths, what would happen, how to decide and the
// full command.
QWidget* FinestraBlocco::parteCentrale(const Richiesta& r) {
    auto* mezzo = new QWidget;
    auto* dm = new QVBoxLayout(mezzo);
    dm->setContentsMargins(0, 0, 0, 0);
    dm->setSpacing(16);
    if (!r.bersagli.empty()) dm->addWidget(bersagli(r, mezzo));
    auto* effetto = etichetta(agente(r.effetto), corpo14(), mezzo);
    effetto->setObjectName("effetto");
    dm->addWidget(effetto);
    dm->addWidget(comeDecidere(mezzo));
    comandoCompleto(r, mezzo, dm);
    parte_ = new ParteCheScorre(TestiBlocco::limiteParte(Schermo::altezzaUtile(), !r.cartelle.empty()), mezzo, pagina_);
    parte_->setObjectName("parte");
    return parte_;
}

// The paths the action would touch, one row each (name, then its folder), and how many more.
QWidget* FinestraBlocco::bersagli(const Richiesta& r, QWidget* genitore) {
    const QColor secondario = Stile::secondario(palette());
    auto* box = new Riquadro(Riquadro::Tipo::grigio, 10, 6, genitore);
    box->setObjectName("bersagli");
    for (const auto& riga : TestiBlocco::righeBersagli(r.bersagli, CartelleProtette::elenco())) {
        auto* h = new QHBoxLayout;
        h->setSpacing(6);
        auto* icona = new QLabel(box);
        icona->setObjectName(riga.eCartella ? "iconaCartella" : "iconaFile");
        icona->setPixmap(Simboli::immagine(riga.eCartella ? "folder" : "doc", secondario, 14, devicePixelRatioF()));
        icona->setFixedSize(14, QFontMetrics(corpo14()).height());
        icona->setAlignment(Qt::AlignCenter);
        h->addWidget(icona);
        auto* nome = new EtichettaAccorciata(agente(riga.nome), Stile::carattere(14, QFont::DemiBold), box);
        nome->setObjectName("nome");
        nome->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        nome->setMaximumWidth(280);
        h->addWidget(nome);
        auto* cartella = new EtichettaAccorciata(agente(riga.cartella), corpo14(), box);
        cartella->setObjectName("cartella");
        Stile::coloraTesto(cartella, secondario);
        h->addWidget(cartella, 1);
        box->disposizione()->addLayout(h);
    }
    if (auto altri = TestiBlocco::altriBersagli(r.bersagli.size())) {
        auto* l = etichetta(q(*altri), corpo14(), box);
        l->setObjectName("altri");
        Stile::coloraTesto(l, secondario);
        box->disposizione()->addWidget(l);
    }
    return box;
}

// The rule for deciding, in an orange outline.
QWidget* FinestraBlocco::comeDecidere(QWidget* genitore) {
    auto* decidere = new Riquadro(Riquadro::Tipo::contorno, 10, 4, genitore);
    decidere->disposizione()->addWidget(
        etichetta(q(L("Come decidere", "How to decide")), Stile::carattere(14, QFont::DemiBold), decidere));
    decidere->disposizione()->addWidget(etichetta(
        q(L("Hai chiesto tu all'AI di farlo? Allora consenti.", "Did you ask the AI to do this? Then allow it.")),
        corpo14(), decidere));
    decidere->disposizione()->addWidget(
        etichetta(q(L("Se non lo sai, blocca: non si rompe nulla, l'AI si ferma e ti chiede come procedere.",
                      "If you're not sure, block it: nothing breaks, the AI stops and asks you how to proceed.")),
                  corpo14(), decidere));
    return decidere;
}

// The full command behind a disclosure, closed until the user opens it.
void FinestraBlocco::comandoCompleto(const Richiesta& r, QWidget* mezzo, QVBoxLayout* dm) {
    const QColor secondario = Stile::secondario(palette());
    apriComando_ = new QToolButton(mezzo);
    apriComando_->setText(q(L("Comando completo (per chi sa leggerlo)", "Full command (for those who can read it)")));
    apriComando_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    apriComando_->setArrowType(Qt::RightArrow);
    apriComando_->setAutoRaise(true);
    apriComando_->setObjectName("comando");
    apriComando_->setCheckable(true);
    // A disclosure, not a button: no frame when open.
    apriComando_->setStyleSheet("QToolButton { border: none; padding: 0px; }");
    apriComando_->setFont(corpo14());
    Stile::coloraTesto(apriComando_, secondario);
    connect(apriComando_, &QToolButton::toggled, this, [this](bool aperto) { s_.impostaMostraComando(aperto); });
    dm->addWidget(apriComando_, 0, Qt::AlignLeft);
    auto* riquadro = new Riquadro(Riquadro::Tipo::grigio, 8, 0, mezzo);
    comando_ = new CasellaComando(agente(r.comando), riquadro);
    comando_->setObjectName("casellaComando");
    Stile::coloraTesto(comando_, secondario);
    riquadro->disposizione()->addWidget(comando_);
    riquadro->setVisible(false);
    riquadroComando_ = riquadro;
    dm->addWidget(riquadro);
}

// The countdown and the answers: Allow beside Block, or with protected folders the three
// choices one under the other. Returns Block, which takes the focus.
QWidget* FinestraBlocco::fondo(const Richiesta& r, QVBoxLayout* pila) {
    const bool conCartelle = !r.cartelle.empty();
    const QColor secondario = Stile::secondario(palette());
    conto_ = etichetta(q(TestiBlocco::contoAllaRovescia(s_.restanti())), corpo14(), pagina_);
    conto_->setObjectName("conto");
    Stile::coloraTesto(conto_, secondario);
    auto* blocca = new PulsanteBlocca(conCartelle, [this] { s_.rispondi(ProtocolloConferma::Risposta::blocca); }, pagina_);
    blocca->setObjectName("blocca");
    if (!conCartelle) {
        auto* fondo = new QHBoxLayout;
        auto* consenti = new QPushButton(q(L("Consenti", "Allow")), pagina_);
        consenti->setObjectName("consenti");
        Stile::mostraFuoco(consenti);
        consenti->setAutoDefault(false);
        consenti->setDefault(false);
        consenti->setFont(corpo14());
        consenti->setMinimumHeight(blocca->sizeHint().height());
        connect(consenti, &QPushButton::clicked, this, [this] { s_.rispondi(ProtocolloConferma::Risposta::consenti); });
        // The countdown beside the buttons when its sentence fits there on one line; otherwise on
        // its own line above them, never wrapped with its number left alone on a second line.
        const QMargins m = pila->contentsMargins();
        const int accanto = larghezza - m.left() - m.right() - consenti->sizeHint().width() -
                            blocca->sizeHint().width() - 2 * std::max(fondo->spacing(), 6);
        const QFontMetrics fm(conto_->font());
        const int serve = std::max(fm.horizontalAdvance(q(TestiBlocco::contoAllaRovescia(60))),
                                   fm.horizontalAdvance(q(TestiBlocco::contoAllaRovescia(s_.restanti()))));
        if (serve + 4 <= accanto) {
            fondo->addWidget(conto_, 1);
        } else {
            pila->addWidget(conto_);
            fondo->addStretch(1);
        }
        fondo->addWidget(consenti, 0, Qt::AlignVCenter);
        fondo->addWidget(blocca, 0, Qt::AlignVCenter);
        pila->addLayout(fondo);
    } else {
        pila->addWidget(conto_);
        auto* scelte = new QVBoxLayout;
        scelte->setSpacing(8);
        scelte->addWidget(blocca);
        auto* unaVolta = new PulsanteScelta(q(L("Consenti solo questa volta", "Allow just this once")), "checkmark",
                                            [this] { s_.rispondi(ProtocolloConferma::Risposta::consenti); }, pagina_);
        unaVolta->setObjectName("consenti");
        scelte->addWidget(unaVolta);
        auto* dieci = new PulsanteScelta(q(TestiBlocco::dieciMinuti(r.cartelle, CartelleProtette::elenco())), "clock",
                                         [this] { s_.rispondi(ProtocolloConferma::Risposta::consenti10); }, pagina_);
        dieci->setObjectName("dieci");
        dieci->setToolTip(q(L("Per 10 minuti le AI possono usare queste cartelle senza chiederti di nuovo.",
                              "For 10 minutes AIs can use these folders without asking you again.")));
        scelte->addWidget(dieci);
        pila->addLayout(scelte);
    }
    return blocca;
}

void FinestraBlocco::adattaAltezza() {
    if (!layout()) return;
    layout()->activate();
    // The scrolling part measured at the width it will have, also before the window is first
    // shown (its insides are laid out only then): the window comes up at its final height
    // instead of shrinking or growing under the user's pointer a moment later.
    if (parte_ && pagina_ && pagina_->layout()) {
        const QMargins m = pagina_->layout()->contentsMargins();
        const std::optional<int> prima = parte_->altezza();
        parte_->misura(larghezza - m.left() - m.right());
        // A new height reaches the window's layout at once, not through the page's next pass.
        if (parte_->altezza() != prima) {
            pagina_->updateGeometry();
            layout()->activate();
        }
    }
    auto altezza = [this] {
        return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(larghezza)
                                             : layout()->totalSizeHint().height();
    };
    int h = altezza();
    // A long title makes the fixed parts taller than usual: take the excess from the scrolling
    // part (down to its floor) so the buttons stay on the screen.
    if (parte_ && std::isfinite(parte_->limite())) {
        const double massima = Schermo::altezzaFinestraCon(h, Schermo::altezzaUtile());
        const double eccesso = h - massima;
        const double minimo = TestiBlocco::limiteParte(0, false);
        if (eccesso > 0 && parte_->limite() > minimo && parte_->height() > minimo) {
            parte_->impostaLimite(std::max(minimo, std::min(parte_->limite(), parte_->height() - eccesso)));
            h = altezza();
        }
    }
    if (h > 0 && (height() != h || minimumHeight() != h)) {
        setFixedSize(larghezza, h);
        // The scrolling part measures itself only after the window is on screen: a window placed
        // while it was still taller would keep its title bar above the top of the screen.
        if (isVisible()) Schermo::adatta(this);
    }
}

bool FinestraBlocco::event(QEvent* e) {
    const bool esito = QWidget::event(e);
    if (e->type() == QEvent::LayoutRequest) adattaAltezza();
    // A window resized on screen has moved its answers: tell the tests their new places.
    if (e->type() == QEvent::Resize && isVisible() && EventiProva::attivi()) annunciaPerProve();
    return esito;
}

void FinestraBlocco::closeEvent(QCloseEvent* e) {
    // The window manager's close (spontaneous) is no answer; the app quitting must still go.
    if (e->spontaneous() && s_.corrente()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void FinestraBlocco::mostra() {
    if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    adattaAltezza();
    QScreen* schermo = nullptr;
    if (QWindow* w = QGuiApplication::focusWindow()) schermo = w->screen();
    if (!schermo) schermo = QGuiApplication::primaryScreen();
    if (schermo) {
        QRect r(QPoint(), size());
        r.moveCenter(schermo->availableGeometry().center());
        move(r.topLeft());
    }
    show();
    raise();
    activateWindow();
    if (QWidget* f = focusProxy()) f->setFocus(Qt::ActiveWindowFocusReason);
    if (avviso_ && s_.corrente())
        avviso_->annuncia(windowTitle(), agente(TestiBlocco::titolo(*s_.corrente())));
    if (EventiProva::attivi()) annunciaPerProve();
}

void FinestraBlocco::annunciaPerProve() {
    // Where the answers are on screen, once the window manager has placed the window, and the
    // window's own size: a test clicks only once the X window has that size.
    QTimer::singleShot(150, this, [this, turno = s_.turno()] {
        if (!isVisible() || !pagina_ || !s_.corrente() || s_.turno() != turno) return;
        nlohmann::json pulsanti = nlohmann::json::array();
        for (QAbstractButton* b : pagina_->findChildren<QAbstractButton*>()) {
            if (!b->isVisible()) continue;
            const QPoint o = b->mapToGlobal(QPoint());
            // The window manager may still move the window: the place inside it stays right.
            const QPoint dentro = b->mapTo(this, QPoint());
            std::string nome = b->objectName().toStdString();
            if (qobject_cast<PulsanteBlocca*>(b)) nome = "blocca";
            if (nome.empty()) continue;
            pulsanti.push_back({{"nome", nome}, {"x", o.x()}, {"y", o.y()}, {"rx", dentro.x()}, {"ry", dentro.y()},
                                {"w", b->width()}, {"h", b->height()}});
        }
        EventiProva::scrivi({{"evento", "richiesta"}, {"id", s_.corrente()->id},
                             {"finestra", static_cast<unsigned long long>(winId())}, {"w", width()},
                             {"h", height()}, {"pulsanti", pulsanti},
                             {"conto", conto_ ? conto_->text().toStdString() : ""}});
    });
}

void FinestraBlocco::nascondi() {
    if (avviso_) avviso_->ritira();
    hide();
}

void FinestraBlocco::usaAvviso(bool usa) {
    if (usa && !avviso_) avviso_ = new AvvisoConferma(this, this);
    if (!usa && avviso_) {
        avviso_->ritira();
        delete avviso_;
        avviso_ = nullptr;
    }
}

void FinestraBlocco::suona() { Suono::avviso(); }
