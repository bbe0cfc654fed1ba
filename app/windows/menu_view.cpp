/*
 * Builds the popover's column of parts once, then keeps it in step with the log model. The
 * constructor creates the parts and keeps pointers to those that change; aggiorna reads the model
 * and writes into them without null checks, so it can run only after the parts exist. It leaves
 * the list to costruisciLista, which recreates the rows only when a signature of their content
 * differs. On a layout request, event fixes the view's height and misuraFisse turns the height of
 * the fixed parts into a new limit for the list.
 */
#include "menu_view.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

#include "altezze.h"
#include "contatore.h"
#include "formato_ora.h"
#include "lingua.h"
#include "parte_che_scorre.h"
#include "percorsi_app.h"
#include "pulsante.h"
#include "registro.h"
#include "schermo.h"
#include "stile.h"
#include "testi_menu.h"
#include "vetrina_passi.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Agent text in a tooltip: escaped, inside an explicit rich-text wrapper, so nothing in it is
// ever taken for markup.
QString suggerimento(const std::string& testo) {
    // Escaping comes first: done after the line breaks are put in, it would turn their tags into
    // visible text.
    return QStringLiteral("<qt>") + q(testo).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
           QStringLiteral("</qt>");
}

QFont mono(int pixel) {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(pixel);
    return f;
}

// One row of the popover's lists, painted in one go: time, who, then a text cut to the room left
// (and, for a latest action, its decision), optionally on a tinted rounded background.
class RigaMenu : public QWidget {
public:
    QString ora, chi, testo, coda;
    QFont fonteTesto;
    QColor coloreTesto;
    Qt::TextElideMode taglio = Qt::ElideRight;
    // Changes the row's height as well as its look, so it has to be set before a layout first asks
    // for sizeHint.
    bool tinta = false;
    QFont fonte;

    RigaMenu(QFont f) : fonte(std::move(f)) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }
    QSize sizeHint() const override {
        // The 10 is the 5 above and the 5 below that paintEvent leaves inside the tint; change
        // them together.
        const int a = QFontMetrics(fonte).height() + (tinta ? 10 : 0);
        return {400, a};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (tinta) Stile::riempiArrotondato(p, QRectF(rect()), 6, Stile::conOpacita(Stile::colore(), 0.1));
        const int mx = tinta ? 8 : 0;
        QRect r = rect().adjusted(mx, tinta ? 5 : 0, -mx, tinta ? -5 : 0);
        int x = r.left();
        // Draws one piece at x and moves x past it, so the calls must run from left to right. x
        // advances by the width of the text as cut, not by the room offered: a name 40 wide in a
        // room of 141 moves it by 46.
        auto scrivi = [&](const QString& t, const QFont& f, const QColor& c, int largo, Qt::TextElideMode m) {
            p.setFont(f);
            p.setPen(c);
            QString e = QFontMetrics(f).elidedText(t, m, largo);
            p.drawText(QRect(x, r.top(), largo, r.height()), Qt::AlignLeft | Qt::AlignVCenter, e);
            x += QFontMetrics(f).horizontalAdvance(e) + 6;
        };
        // Needs fonte to be sized in pixels: pixelSize gives -1 for a font sized in points.
        QFont cifre = mono(fonte.pixelSize());
        scrivi(ora, cifre, Stile::secondario(palette()), QFontMetrics(cifre).horizontalAdvance(ora) + 1, Qt::ElideNone);
        QFont medio = fonte;
        medio.setWeight(QFont::Medium);
        scrivi(chi, medio, Stile::primario(palette()), std::min(QFontMetrics(medio).horizontalAdvance(chi) + 1, r.width() / 3),
               Qt::ElideRight);
        // The tail's room is set aside before the text is drawn, so a long text is cut and the
        // decision stays whole. With r.right() at 423, x at 200 and a tail 60 wide, the text gets
        // 423 - 200 - 66 = 157; the 6 covers the gap scrivi leaves after it.
        const int largoCoda = coda.isEmpty() ? 0 : QFontMetrics(Stile::richiamo()).horizontalAdvance(coda) + 6;
        scrivi(testo, fonteTesto, coloreTesto, std::max(0, r.right() - x - largoCoda), taglio);
        if (!coda.isEmpty()) scrivi(coda, Stile::richiamo(), Stile::secondario(palette()), largoCoda, Qt::ElideNone);
    }
};

QLabel* etichetta(const QString& t, const QFont& f, const QColor& c, bool aCapo) {
    auto* l = new QLabel(t);
    l->setTextFormat(Qt::PlainText);
    l->setFont(f);
    l->setWordWrap(aCapo);
    Stile::coloraTesto(l, c);
    return l;
}

// A label with a symbol before it.
QWidget* conSimbolo(const QString& simbolo, const QString& testo, const QColor& colore) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    auto* s = new QLabel;
    s->setPixmap(Simboli::immagine(simbolo, colore, 14));
    s->setAlignment(Qt::AlignTop);
    l->addWidget(s);
    l->addWidget(etichetta(testo, Stile::richiamo(), colore, true), 1);
    return w;
}

// Runs an opener the app gave; one it left out does nothing.
template <class... A> void apriSeDato(const std::function<void(A...)>& apertura, A... a) {
    // A is deduced from the opener and from the arguments, and both must agree: cronologia needs a
    // real bool, an int wouldn't compile.
    if (apertura) apertura(a...);
}

} // namespace

// The model is held by reference and must outlive the view; the openers are moved in and kept.
MenuView::MenuView(Registro& registro, Aperture aperture, QWidget* genitore)
    : QWidget(genitore), registro_(registro), aperture_(std::move(aperture)) {
    setFixedWidth(460);
    auto* pila = new QVBoxLayout(this);
    pila->setContentsMargins(18, 18, 18, 18);
    pila->setSpacing(14);
    // Everything but the list keeps its height; the list scrolls within what is left.
    const auto fissa = [pila](QWidget* parte) {
        pila->addWidget(parte);
        segnaParteFissa(parte);
    };
    fissa(testata());
    fissa(rigaAggiornamento());
    fissa(contatori());
    // The one part left unmarked: counted as fixed, its own height would feed back into the limit
    // that sets it.
    pila->addWidget(lista());
    fissa(pulsantiDaGuardare());
    fissa(piede());
    aggiorna();
}

// The shield, whether the agents are protected, and the way to choose them while none is.
QWidget* MenuView::testata() {
    auto* testa = new QWidget;
    auto* ht = new QHBoxLayout(testa);
    ht->setContentsMargins(0, 0, 0, 0);
    ht->setSpacing(10);
    scudo_ = new QLabel;
    ht->addWidget(scudo_, 0, Qt::AlignVCenter);
    auto* colonna = new QVBoxLayout;
    colonna->setSpacing(1);
    titolo_ = etichetta(QString(), Stile::carattere(15, QFont::DemiBold), Stile::primario(palette()), false);
    protegge_ = etichetta(QString(), Stile::corpo(), Stile::secondario(palette()), true);
    scegli_ = new QPushButton(q(L("Scegli quali AI proteggere", "Choose which AIs to protect")));
    Stile::mostraFuoco(scegli_);
    Stile::conAria(scegli_);
    scegli_->setObjectName(QStringLiteral("scegli"));
    scegli_->setAutoDefault(false);
    connect(scegli_, &QPushButton::clicked, this, [this] { apriSeDato(aperture_.impostazioni); });
    colonna->addWidget(titolo_);
    colonna->addWidget(protegge_);
    colonna->addWidget(scegli_, 0, Qt::AlignLeft);
    ht->addLayout(colonna, 1);
    return testa;
}

// The update row's place, empty until the update check gives one.
QWidget* MenuView::rigaAggiornamento() {
    aggiornamento_ = new QWidget;
    auto* ha = new QVBoxLayout(aggiornamento_);
    ha->setContentsMargins(0, 0, 0, 0);
    // A hidden widget takes no room or spacing in the column, and altezzaFissa leaves it out of
    // the sum.
    aggiornamento_->hide();
    return aggiornamento_;
}

// Today's three counters.
QWidget* MenuView::contatori() {
    auto* contatori = new QWidget;
    auto* hc = new QHBoxLayout(contatori);
    hc->setContentsMargins(0, 0, 0, 0);
    hc->setSpacing(6);
    azioni_ = new Contatore(q(L("Azioni oggi", "Actions today")), 0);
    daGuardare_ = new Contatore(q(L("Da guardare", "To look at")), 0);
    eliminati_ = new Contatore(q(L("File eliminati", "Files deleted")), 0);
    hc->addWidget(azioni_);
    hc->addWidget(daGuardare_);
    hc->addWidget(eliminati_);
    return contatori;
}

// The scrolling list: the actions to look at or the latest ones (filled by costruisciLista).
QWidget* MenuView::lista() {
    contenuto_ = new QWidget;
    // This layout stays for the life of the list: costruisciLista empties and refills it, never
    // replaces it.
    lista_ = new QVBoxLayout(contenuto_);
    lista_->setContentsMargins(0, 0, 0, 0);
    lista_->setSpacing(14);
    // Nothing has been measured yet, so the fixed height is given as 0; misuraFisse sets a new
    // limit once the sum is known.
    scorre_ = new ParteCheScorre(TestiMenu::limite(Schermo::altezzaUtile(), 0, Vetrina::richiesta(),
                                                   Schermo::prova().has_value()),
                                 contenuto_);
    return scorre_;
}

// Under the actions to look at: mark them as seen, or open them in the history.
QWidget* MenuView::pulsantiDaGuardare() {
    pulsantiDaGuardare_ = new QWidget;
    auto* hp = new QHBoxLayout(pulsantiDaGuardare_);
    hp->setContentsMargins(0, 0, 0, 0);
    hp->setSpacing(8);
    auto* visti = new QPushButton(q(L("Erano previste: segna come viste", "They were expected: mark as seen")));
    Stile::mostraFuoco(visti);
    visti->setIcon(QIcon(Simboli::immagine(QStringLiteral("checkmark.circle"), Qt::black, 16)));
    visti->setObjectName(QStringLiteral("viste"));
    visti->setFlat(true);
    visti->setAutoDefault(false);
    visti->setFont(Stile::corpo());
    visti->setStyleSheet(QStringLiteral("QPushButton { color: black; background: %1; border: none; border-radius: 6px; "
                                        "padding: 5px 10px; }")
                             .arg(Stile::colore().name()));
    connect(visti, &QPushButton::clicked, this, [this] {
        // With no new items left, aggiorna hides this whole row from inside its own button's
        // click. That works because the row is only hidden, not deleted.
        registro_.segnaComeVisti();
        aggiorna();
    });
    auto* apri = new QPushButton(q(L("Apri nella cronologia", "Open in history")));
    Stile::mostraFuoco(apri);
    apri->setIcon(QIcon(Simboli::immagine(QStringLiteral("magnifyingglass"), Stile::primario(palette()), 16)));
    apri->setObjectName(QStringLiteral("apriDaGuardare"));
    apri->setAutoDefault(false);
    apri->setFont(Stile::corpo());
    Stile::conAria(apri);
    connect(apri, &QPushButton::clicked, this, [this] { apriSeDato(aperture_.cronologia, true); });
    hp->addWidget(visti);
    hp->addWidget(apri);
    hp->addStretch(1);
    return pulsantiDaGuardare_;
}

// The window buttons, the silence of alerts, quitting, and what quitting stops.
QWidget* MenuView::piede() {
    auto* piede = new QWidget;
    auto* vp = new QVBoxLayout(piede);
    vp->setContentsMargins(0, 0, 0, 0);
    vp->setSpacing(14);
    auto* linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);
    vp->addWidget(linea);
    auto* bottoni = new QVBoxLayout;
    bottoni->setSpacing(2);
    // Captures bottoni by reference, so it must not outlive piede. The button it returns is kept
    // only for the silence row, whose text and icon change later.
    auto aggiungi = [&](const char* nome, const std::string& testo, const char* simbolo, std::function<void()> azione) {
        auto* p = new Pulsante(q(testo), QString::fromLatin1(simbolo), std::move(azione));
        p->setObjectName(QString::fromLatin1(nome));
        bottoni->addWidget(p);
        return p;
    };
    aggiungi("cronologia", L("Apri la cronologia completa", "Open the full history"), "list.bullet.rectangle",
             [this] { apriSeDato(aperture_.cronologia, false); });
    aggiungi("rete", L("Rete di sicurezza: ripristina un file", "Safety Net: restore a file"), "lifepreserver",
             [this] { apriSeDato(aperture_.rete); });
    silenzio_ = aggiungi("silenzio", L("Silenzia gli avvisi per un'ora", "Mute alerts for an hour"), "bell.slash", [this] {
        // One place, two rows: what it does follows the silence as it is now.
        if (registro_.silenziato())
            registro_.impostaSilenziatoFino(std::nullopt);
        else
            registro_.silenzia(1);
        aggiorna();
    });
    aggiungi("impostazioni", L("Impostazioni…", "Settings…"), "gearshape", [this] { apriSeDato(aperture_.impostazioni); });
    aggiungi("guida", L("Guida", "Guide"), "questionmark.circle", [this] { apriSeDato(aperture_.guida); });
    aggiungi("aggiornamenti", L("Controlla aggiornamenti…", "Check for updates…"), "arrow.down.circle",
             [this] { apriSeDato(aperture_.controllaAggiornamenti); });
    aggiungi("esci", L("Esci da Sentora", "Quit Sentora"), "power", [this] { apriSeDato(aperture_.esci); });
    vp->addLayout(bottoni);
    vp->addWidget(etichetta(q(L("Se esci, il registro continua; finestre di conferma e avvisi si fermano.",
                                "If you quit, logging continues; confirmation windows and alerts stop.")),
                            Stile::richiamo(), Stile::terziario(palette()), true));
    return piede;
}

void MenuView::impostaRigaAggiornamento(QWidget* riga) {
    // Adding the row makes aggiornamento_ its parent, which eventFilter checks for. riga must not
    // be null.
    aggiornamento_->layout()->addWidget(riga);
    // The place follows the row: no empty gap while no update waits.
    riga->installEventFilter(this);
    // isHidden tells whether the row itself was hidden. isVisible would be false while the place
    // is hidden, and the place would then not open for a row that is ready.
    aggiornamento_->setVisible(!riga->isHidden());
}

bool MenuView::eventFilter(QObject* o, QEvent* e) {
    // The ToParent events report the row's own show and hide even while the place around it is
    // hidden; a plain Show wouldn't arrive then, so the row could not open its place.
    if ((e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent) && o->parent() == aggiornamento_)
        aggiornamento_->setVisible(e->type() == QEvent::ShowToParent);
    return QWidget::eventFilter(o, e);
}

void MenuView::showEvent(QShowEvent* e) {
    aggiorna();
    QWidget::showEvent(e);
}

bool MenuView::event(QEvent* e) {
    const bool r = QWidget::event(e);
    if (e->type() == QEvent::LayoutRequest) {
        // 460 wide, as tall as its content at that width (wrapped texts included).
        QLayout* l = layout();
        // The layout is asked, not the view, whose own hasHeightForWidth is false. sizeHint serves
        // when no part's height depends on its width.
        setFixedHeight(l->hasHeightForWidth() ? l->heightForWidth(width()) : l->sizeHint().height());
        misuraFisse();
    }
    return r;
}

void MenuView::misuraFisse() {
    const int f = altezzaFissa(this);
    // Ends the loop: a new limit can resize the list and bring another layout request, but the
    // list isn't in this sum, so the next pass finds it equal and stops.
    if (f == fisse_) return;
    fisse_ = f;
    scorre_->impostaLimite(TestiMenu::limite(Schermo::altezzaUtile(), fisse_, Vetrina::richiesta(),
                                             Schermo::prova().has_value()));
}

void MenuView::aggiorna() {
    // A call that arrives while one is running returns at once, so the list is never torn down in
    // the middle of being built. Every path from here must reach the line that clears the flag, or
    // later calls do nothing.
    if (ricostruendo_) return;
    ricostruendo_ = true;
    const std::vector<std::string> collegati = registro_.agentiProtetti();
    const auto& inAttesa = registro_.agentiInAttesa();
    const bool protetti = !collegati.empty();
    scudo_->setPixmap(Simboli::immagine(protetti ? QStringLiteral("checkmark.shield") : QStringLiteral("exclamationmark.shield"),
                                        protetti ? Stile::verde(palette()) : Stile::colore(), 32));
    titolo_->setText(q(TestiMenu::titolo(protetti)));
    protegge_->setText(q(TestiMenu::protegge(collegati, inAttesa)));
    // Three cases: with an agent protected, only this line shows; with none protected but one
    // waiting, this line and the button; with neither, only the button.
    protegge_->setVisible(protetti || !inAttesa.empty());
    scegli_->setVisible(!protetti);

    const int nuovi = registro_.daGuardareNuovi();
    azioni_->imposta(azioni_->titolo(), registro_.azioniAgenti(), false);
    // What is left to look at: marking the items as seen empties it, a new one counts again.
    daGuardare_->imposta(daGuardare_->titolo(), nuovi, nuovi > 0);
    eliminati_->imposta(eliminati_->titolo(), registro_.eliminati(), false);
    costruisciLista();
    pulsantiDaGuardare_->setVisible(nuovi >= 1);

    const bool zitto = registro_.silenziato();
    silenzio_->setText(q(zitto ? L("Riattiva gli avvisi", "Turn alerts back on")
                               : L("Silenzia gli avvisi per un'ora", "Mute alerts for an hour")));
    silenzio_->impostaIcona(zitto ? QStringLiteral("bell") : QStringLiteral("bell.slash"));
    ricostruendo_ = false;
    // Showing or hiding a part changes the sum at once; changes in wrapped text follow with the
    // next layout request.
    misuraFisse();
}

namespace {

// One row of the list as it will be drawn.
struct DatiRiga {
    // Filled by position in costruisciLista: the five strings must stay in this order, with
    // arancione last.
    QString ora, chi, testo, coda, suggerimento;
    bool arancione = false;
};

} // namespace

void MenuView::costruisciLista() {
    // What the list will show, read from the model first (no copy of the day's events): when it
    // is what the list shows already, the widgets stay as they are.
    const bool bloccate = registro_.notificheBloccate();
    const bool daGuardare = registro_.daGuardareNuovi() > 0;
    std::vector<DatiRiga> righe;
    std::size_t quanteNuove = 0;
    if (daGuardare) {
        const auto& guardare = registro_.daGuardare();
        const auto visti = registro_.vistiFino();
        for (auto it = guardare.rbegin(); it != guardare.rend(); ++it) {
            // Strictly later: an item dated exactly at the seen mark counts as seen. Skipping
            // instead of stopping means the dates need not be in order.
            if (!(it->data > visti)) continue;
            // Goes on counting after the cap. With a cap of 3 and 5 new items, the counter reads 0
            // to 4 in the test; the first three make rows, and it ends at 5.
            if (quanteNuove++ >= TestiMenu::righeDaGuardare) continue;
            const Evento& e = *it;
            righe.push_back({formatoOra(e.data), q(e.chi()), q(TestiMenu::perche(e.attenzione, e.quanti)), QString(),
                             suggerimento(TestiMenu::suggerimentoDaGuardare(e.progettoLeggibile(), e.dettaglioBreve())), true});
        }
    } else {
        for (const Evento& e : registro_.ultimeAzioni()) {
            // The last field marks an action that calls for attention and has no decision yet;
            // once decided, its text goes back to the secondary colour.
            DatiRiga r{formatoOra(e.data), q(e.chi()), q(e.dettaglio()), QString(),
                       suggerimento(TestiMenu::suggerimentoUltima(e.attenzione, e.dettaglio())),
                       !e.attenzione.empty() && !e.giaDecisa()};
            if (auto d = e.decisione()) r.coda = QStringLiteral("· ") + q(*d);
            righe.push_back(std::move(r));
        }
    }
    std::optional<QString> silenziatiFino;
    if (registro_.silenziato() && registro_.silenziatoFino()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(registro_.silenziatoFino()->time_since_epoch()).count();
        silenziatiFino = q(TestiMenu::silenziatiFino(TestiMenu::oraBreve(QDateTime::fromMSecsSinceEpoch(ms).time())));
    }

    // Keeps neighbouring fields apart: without it "ab" then "c" would give the same signature as
    // "a" then "bc", and a real change could be missed.
    const QChar sep(0x1f);
    // Whatever the widgets take in when built has to be here, or a change of it goes unseen: the
    // palette for the colours, the language for the fixed texts, and quanteNuove, which can change
    // while the rows shown stay the same.
    QString firma = QString::number(palette().cacheKey()) + sep + q(Lingua::codice()) + sep + QChar(bloccate ? '1' : '0') +
                    QChar(daGuardare ? '1' : '0') + sep + QString::number(quanteNuove) + sep + silenziatiFino.value_or(QString());
    for (const DatiRiga& r : righe)
        firma += sep + r.ora + sep + r.chi + sep + r.testo + sep + r.coda + sep + r.suggerimento + QChar(r.arancione ? '1' : '0');
    // The count lets the first build through; after it the layout holds at least sezione.
    if (firma == firmaLista_ && lista_->count() > 0) return;
    firmaLista_ = firma;

    while (QLayoutItem* i = lista_->takeAt(0)) {
        // takeAt hands over the item, but the widget isn't freed with it, so both are deleted.
        // Deleting at once is possible because no button that calls aggiorna lives in this list;
        // it also leaves only new content for misura.
        delete i->widget();
        delete i;
    }
    const QColor secondario = Stile::secondario(palette());
    if (bloccate)
        lista_->addWidget(conSimbolo(QStringLiteral("bell.slash.fill"), q(TestiMenu::notificheBloccate()),
                                     Stile::scuro(palette()) ? QColor(255, 69, 58) : QColor(215, 0, 21)));

    auto* sezione = new QWidget;
    auto* vs = new QVBoxLayout(sezione);
    vs->setContentsMargins(0, 0, 0, 0);
    if (daGuardare) {
        vs->setSpacing(6);
        vs->addWidget(etichetta(q(L("Da guardare", "To look at")), Stile::carattere(15, QFont::DemiBold), Stile::colore(), false));
        vs->addWidget(etichetta(q(L("L'avevi chiesto tu all'AI? Se sì, è tutto a posto. Se no, aprila nella cronologia.",
                                    "Did you ask the AI to do this? If yes, all is well. If not, open it in the history.")),
                                Stile::richiamo(), secondario, true));
        for (const DatiRiga& d : righe) {
            auto* r = new RigaMenu(Stile::richiamo());
            r->tinta = true;
            r->ora = d.ora;
            r->chi = d.chi;
            r->testo = d.testo;
            r->fonteTesto = Stile::richiamo();
            r->coloreTesto = Stile::colore();
            r->setToolTip(d.suggerimento);
            vs->addWidget(r);
        }
        if (auto altre = TestiMenu::altre(quanteNuove)) vs->addWidget(etichetta(q(*altre), Stile::richiamo(), secondario, false));
    } else {
        vs->setSpacing(5);
        vs->addWidget(etichetta(q(L("Ultime azioni delle AI", "Latest AI actions")), Stile::richiamo(), secondario, false));
        if (righe.empty()) vs->addWidget(etichetta(q(L("Ancora nessuna oggi", "None yet today")), Stile::corpo(), secondario, false));
        for (const DatiRiga& d : righe) {
            auto* r = new RigaMenu(Stile::corpo());
            r->ora = d.ora;
            r->chi = d.chi;
            r->testo = d.testo;
            r->fonteTesto = mono(12);
            // Cuts the middle, so both the start and the end of a long detail stay readable.
            r->taglio = Qt::ElideMiddle;
            r->coloreTesto = d.arancione ? Stile::colore() : secondario;
            r->coda = d.coda;
            r->setToolTip(d.suggerimento);
            vs->addWidget(r);
        }
    }
    lista_->addWidget(sezione);

    if (silenziatiFino) lista_->addWidget(conSimbolo(QStringLiteral("bell.slash"), *silenziatiFino, secondario));
    // Measures now instead of waiting for the queued measure that the layout change brings, so the
    // list has its new height when aggiorna reaches misuraFisse.
    scorre_->misura();
}
