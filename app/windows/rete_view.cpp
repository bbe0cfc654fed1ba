/*
 * Lists the copies held by StatoRete and lets the user reveal or restore one. The model stores no
 * rows: it reads the state's filtered indices, and the delegate paints each row and sends clicks
 * on its painted buttons back to ReteView, which calls the state or the file manager. Changes
 * return through the state's signals: filtrateCambiate resets the model, and both signals run
 * aggiorna, which refreshes the rest of the view. When EventiProva is active, the view also
 * reports its state and the first row's button positions.
 */
#include "rete_view.h"

#include <QGuiApplication>

#include <QClipboard>

#include <QAbstractListModel>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "eventi_prova.h"
#include "lingua.h"
#include "percorsi_app.h"
#include "rete_sicurezza.h"
#include "schermo.h"
#include "stato_rete.h"
#include "stile.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QColor rossoErrore(const QPalette& p) { return Stile::scuro(p) ? QColor("#FF6961") : QColor("#C0392B"); }

using Stile::carattere;
using Stile::secondario;

// Holds only a reference to the state, which must outlive it. A change of rows reaches the list as
// a full reset, which also drops the list's selection.
class ModelloRete : public QAbstractListModel {
public:
    explicit ModelloRete(StatoRete& s, QObject* genitore) : QAbstractListModel(genitore), stato_(s) {
        connect(&s, &StatoRete::filtrateCambiate, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }
    int rowCount(const QModelIndex& genitore) const override {
        // The list is flat, so a valid parent index has no children.
        return genitore.isValid() ? 0 : static_cast<int>(stato_.filtrate().size());
    }
    QVariant data(const QModelIndex& i, int ruolo) const override {
        const CopiaRete* c = copia(i.row());
        if (!c) return {};
        if (ruolo == Qt::DisplayRole) return q(c->nome());
        if (ruolo == Qt::AccessibleTextRole)
            return q(c->nome()) + QStringLiteral(" in ") + q(c->cartella()) + QStringLiteral(", ") + dettaglioRiga(*c);
        return {};
    }
    // Goes through two indices: the row into filtrate(), then the number found there into copie().
    // With filtrate() = {4, 7}, row 1 gives copie()[7]. Both steps are range-checked and give null
    // when out of bounds. The pointer is borrowed from the state, so use it at once and don't keep
    // it across a change of the copies.
    const CopiaRete* copia(int riga) const {
        if (riga < 0 || riga >= static_cast<int>(stato_.filtrate().size())) return nullptr;
        int k = stato_.filtrate()[static_cast<std::size_t>(riga)];
        if (k < 0 || k >= static_cast<int>(stato_.copie().size())) return nullptr;
        return &stato_.copie()[static_cast<std::size_t>(k)];
    }

private:
    StatoRete& stato_;
};

// Paints a row and turns clicks on its two painted buttons into calls.
class DelegatoRete : public QStyledItemDelegate {
public:
    DelegatoRete(StatoRete& s, ReteView& v, QObject* genitore) : QStyledItemDelegate(genitore), stato_(s), vista_(v) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {600, 46}; }

    struct Pulsanti {
        QRect mostra, ripristina;
    };
    // Painting and hit testing both take their rectangles from here, so a click is matched against
    // what was drawn.
    Pulsanti pulsanti(const QRect& r) const {
        auto [mos, rip] = ReteView::rettangoliPulsanti(r);
        return {mos, rip};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        // The cast is unchecked: this delegate can only serve a view whose model is a ModelloRete,
        // with no proxy model in between.
        auto* m = static_cast<const ModelloRete*>(i.model());
        const CopiaRete* c = m->copia(i.row());
        if (!c) return;
        p->save();
        const QPalette& pal = o.palette;
        const QRect r = o.rect;
        if (o.state & QStyle::State_Selected) p->fillRect(r, pal.color(QPalette::Highlight).lighter(170));
        // Kind symbol, 22 wide.
        QRect quadro(r.left() + 12, r.top() + (r.height() - 18) / 2, 22, 18);
        Simboli::disegna(*p, c->tipo == "cartella" ? QStringLiteral("folder") : QStringLiteral("doc"), QRectF(quadro),
                         secondario(pal));

        Pulsanti b = pulsanti(r);
        // QRect::right() is left + width - 1: in a row starting at 0 the symbol covers 12 to 33
        // and the text starts at 46.
        const int x = quadro.right() + 13;
        // The text stops 12 px before the first button; in a row too narrow for both, the width
        // becomes 0 instead of negative.
        const int largo = std::max(0, b.mostra.left() - 12 - x);
        // First line: the name in semibold, then "in <folder>" cut in the middle.
        QFont nomeF = carattere(13, QFont::DemiBold);
        QFontMetrics fmNome(nomeF);
        const int y1 = r.top() + 5;
        QString nome = fmNome.elidedText(q(c->nome()), Qt::ElideRight, largo);
        p->setFont(nomeF);
        p->setPen(pal.color(QPalette::Text));
        p->drawText(QRect(x, y1, largo, fmNome.height()), Qt::AlignLeft | Qt::AlignVCenter, nome);
        // Measured on the elided name, so the folder starts 6 px after what is really drawn. A
        // name that fills the line makes resto negative, and the folder is left out.
        int dopo = x + fmNome.horizontalAdvance(nome) + 6;
        QFont corpo = carattere(13);
        QFontMetrics fmCorpo(corpo);
        int resto = x + largo - dopo;
        if (resto > 0) {
            p->setFont(corpo);
            p->setPen(secondario(pal));
            QString in = fmCorpo.elidedText(QStringLiteral("in ") + q(c->cartella()), Qt::ElideMiddle, resto);
            p->drawText(QRect(dopo, y1, resto, fmNome.height()), Qt::AlignLeft | Qt::AlignVCenter, in);
        }
        // Second line: date · agent · what this version is [· N file].
        QFont callout = carattere(12);
        QFontMetrics fmC(callout);
        p->setFont(callout);
        p->setPen(secondario(pal));
        p->drawText(QRect(x, y1 + fmNome.height() + 2, largo, fmC.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    fmC.elidedText(dettaglioRiga(*c), Qt::ElideRight, largo));

        // The disabled look is only paint, as editorEvent still forwards the click; premiMostra
        // repeats the copiaSicura() check before it shows anything.
        disegnaPulsante(p, o, b.mostra, q(L("Mostra la copia", "Show the copy")), c->copiaSicura().has_value());
        disegnaPulsante(p, o, b.ripristina, q(L("Ripristina", "Restore")), !stato_.ripristinando());
        p->restore();
    }

    // The buttons are not widgets, so the view hands mouse events here and the release point is
    // compared with the rectangles computed from o.rect, both in viewport coordinates. Returning
    // true tells the view that the event was used; elsewhere in the row false leaves it to the
    // view.
    bool editorEvent(QEvent* e, QAbstractItemModel*, const QStyleOptionViewItem& o, const QModelIndex& i) override {
        if (e->type() != QEvent::MouseButtonRelease) return false;
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton) return false;
        Pulsanti b = pulsanti(o.rect);
        const QPoint punto = me->position().toPoint();
        if (b.mostra.contains(punto)) {
            vista_.premiMostra(i.row());
            return true;
        }
        if (b.ripristina.contains(punto)) {
            vista_.premiRipristina(i.row());
            return true;
        }
        return false;
    }

private:
    void disegnaPulsante(QPainter* p, const QStyleOptionViewItem& o, const QRect& r, const QString& testo, bool attivo) const {
        QStyleOptionButton b;
        b.rect = r;
        b.text = testo;
        b.fontMetrics = QFontMetrics(carattere(13));
        b.palette = o.palette;
        b.state = QStyle::State_Raised | (attivo ? QStyle::State_Enabled : QStyle::State_None);
        p->setFont(carattere(13));
        // The widget is dereferenced for its style, so the option must come from a view that fills
        // it in.
        o.widget->style()->drawControl(QStyle::CE_PushButton, &b, p, o.widget);
    }

    StatoRete& stato_;
    ReteView& vista_;
};

} // namespace

// Lays the buttons out from the right edge leftwards, with widths taken from the translated labels
// plus 28 px, in the same font disegnaPulsante uses. For a row at 0,0 of 760 by 46 with labels
// giving 90 and 130, right() is 759, so restore starts at 759 - 12 - 90 = 657 and show at 657 - 8
// - 130 = 519, both at y = 10.
std::pair<QRect, QRect> ReteView::rettangoliPulsanti(const QRect& riga) {
    QFontMetrics fm(carattere(13));
    const int alto = 26;
    const int y = riga.top() + (riga.height() - alto) / 2;
    const int lRip = fm.horizontalAdvance(q(L("Ripristina", "Restore"))) + 28;
    const int lMos = fm.horizontalAdvance(q(L("Mostra la copia", "Show the copy"))) + 28;
    QRect rip(riga.right() - 12 - lRip, y, lRip, alto);
    QRect mos(rip.left() - 8 - lMos, y, lMos, alto);
    return {mos, rip};
}

ReteView::ReteView(StatoRete& stato, QWidget* genitore) : QWidget(genitore), stato_(stato) {
    // When no file manager selected the copy (none answers on this desktop; its folder may or may
    // not have opened), the window says where the copy is and puts its path on the clipboard:
    // the button never does nothing.
    mostra_ = [this](const QString& copia) {
        // The file manager's answer arrives later, when the view may already be destroyed; the
        // QPointer is then null and the answer is dropped.
        QPointer<ReteView> io(this);
        mostraNelFileManager(copia, [io, copia](bool selezionata) {
            if (!io || selezionata) return;
            if (QClipboard* appunti = QGuiApplication::clipboard()) appunti->setText(copia);
            io->stato_.impostaMessaggio(testoDoveStaLaCopia(copia.toStdString()), false);
        });
    };
    auto* tutto = new QVBoxLayout(this);
    tutto->setContentsMargins(0, 0, 0, 0);
    tutto->setSpacing(0);

    auto* testa = new QVBoxLayout;
    testa->setContentsMargins(16, 16, 16, 16);
    testa->setSpacing(6);
    auto* titolo = new QLabel(q(L("Rete di sicurezza", "Safety Net")));
    titolo->setFont(carattere(20, QFont::DemiBold));
    testa->addWidget(titolo);
    auto* spiega = new QLabel(q(L("Prima che un'AI modifichi, cancelli o sposti un file dei tuoi progetti, Sentora ne tiene "
                                  "una copia per 7 giorni. Se un'AI ha fatto un danno, trova il file e premi «Ripristina».",
                                  "Before an AI edits, deletes or moves a file in your projects, Sentora keeps a copy of it "
                                  "for 7 days. If an AI did some damage, find the file and press \u201CRestore\u201D.")));
    spiega->setWordWrap(true);
    spiega->setFont(carattere(13));
    testa->addWidget(spiega);
    auto* riga = new QHBoxLayout;
    contatore_ = new QLabel;
    contatore_->setFont(carattere(13));
    contatore_->setTextFormat(Qt::PlainText);
    riga->addWidget(contatore_);
    riga->addStretch(1);
    cerca_ = new QLineEdit;
    cerca_->setFixedWidth(240);
    cerca_->setPlaceholderText(q(L("Cerca un file", "Search for a file")));
    cerca_->setClearButtonEnabled(true);
    // Set before textChanged is connected below, so taking over the current search does not send
    // it back to the state.
    cerca_->setText(stato_.cerca());
    riga->addWidget(cerca_);
    testa->addLayout(riga);
    messaggio_ = new QLabel;
    // The message can be built from a file path; as plain text, characters such as < are shown and
    // not read as markup.
    messaggio_->setTextFormat(Qt::PlainText);
    messaggio_->setWordWrap(true);
    messaggio_->setFont(carattere(13));
    messaggio_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    testa->addWidget(messaggio_);
    tutto->addLayout(testa);
    // These labels get the secondary colour from aggiornaColori; vuota_ joins them once it has
    // been created.
    secondarie_ = {spiega, contatore_};

    auto* linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);
    tutto->addWidget(linea);

    pila_ = new QStackedWidget;
    lista_ = new QListView;
    lista_->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row for the whole list, which holds because DelegatoRete::sizeHint
    // is constant. Rows of varying height would need this removed.
    lista_->setUniformItemSizes(true);
    lista_->setSelectionMode(QAbstractItemView::SingleSelection);
    lista_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lista_->setMouseTracking(true);
    // Created before ReteView connects to filtrateCambiate, so the model's own connection comes
    // first and it has already been reset when aggiorna runs.
    auto* modello = new ModelloRete(stato_, lista_);
    lista_->setModel(modello);
    lista_->setItemDelegate(new DelegatoRete(stato_, *this, lista_));
    pila_->addWidget(lista_);
    vuota_ = new QLabel;
    vuota_->setAlignment(Qt::AlignCenter);
    vuota_->setWordWrap(true);
    vuota_->setFont(carattere(13));
    secondarie_.append(vuota_);
    pila_->addWidget(vuota_);
    tutto->addWidget(pila_, 1);

    setMinimumSize(760, static_cast<int>(Schermo::altezzaFinestra(460)));

    connect(cerca_, &QLineEdit::textChanged, this, [this](const QString& t) { stato_.impostaCerca(t); });
    connect(&stato_, &StatoRete::cambiato, this, &ReteView::aggiorna);
    connect(&stato_, &StatoRete::filtrateCambiate, this, &ReteView::aggiorna);

    // The state asks its question through this callback and returns without an answer; risposta
    // delivers it when the box closes.
    stato_.impostaConferma([this](const CopiaRete&, const QString& domanda, const QString& spiegazione,
                                  std::function<void(bool)> risposta) {
        // Window-modal and asynchronous: the rest of the app, the confirmation window above
        // all, keeps answering while the question waits.
        auto* box = new QMessageBox(window());
        box->setWindowModality(Qt::WindowModal);
        box->setTextFormat(Qt::PlainText);
        box->setWindowTitle(window()->windowTitle());
        box->setText(domanda);
        box->setInformativeText(spiegazione);
        QPushButton* si = box->addButton(q(L("Ripristina", "Restore")), QMessageBox::AcceptRole);
        box->addButton(q(L("Annulla", "Cancel")), QMessageBox::RejectRole);
        box->setDefaultButton(si);
        // finished comes whether a button was pressed or the box was dismissed, and only the
        // restore button counts as yes. The box is on the heap and is still emitting this signal,
        // so it is deleted from the event loop.
        connect(box, &QMessageBox::finished, box, [box, si, risposta] {
            risposta(box->clickedButton() == si);
            box->deleteLater();
        });
        box->open();
        if (EventiProva::attivi()) EventiProva::scrivi({{"evento", "domanda"}, {"testo", domanda.toStdString()}});
    });
    // The signals only announce later changes, so the first fill is done by hand.
    aggiornaColori();
    aggiorna();
}

bool ReteView::mostraVuoto() const { return pila_->currentWidget() == vuota_; }

const CopiaRete* ReteView::copiaDellaRiga(int riga) const {
    return static_cast<const ModelloRete*>(lista_->model())->copia(riga);
}

// The row is looked up again at the moment of the click. A row out of range does nothing, and
// neither does a copy for which copiaSicura() has no value.
void ReteView::premiMostra(int riga) {
    const CopiaRete* c = copiaDellaRiga(riga);
    if (!c) return;
    if (auto percorso = c->copiaSicura()) mostra_(q(*percorso));
}

void ReteView::premiRipristina(int riga) {
    const CopiaRete* c = copiaDellaRiga(riga);
    if (!c) return;
    stato_.ripristina(*c);
}

void ReteView::mostraNelFileManager(const QString& copia, std::function<void(bool)> esito) {
    auto ripiego = [copia, esito] {
        // Best effort: whether a program really shows the folder cannot be known from here.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(copia).path()));
        if (esito) esito(false);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // No session bus at all: the folder straight away, from the event loop like the answer.
        QTimer::singleShot(0, qApp, ripiego);
        return;
    }
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                    QStringLiteral("/org/freedesktop/FileManager1"),
                                                    QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    m << QStringList{QUrl::fromLocalFile(copia).toString(QUrl::FullyEncoded)} << QString();
    // The watcher has no parent, so its own handler must delete it. The call gives up after 5000
    // ms.
    auto* attesa = new QDBusPendingCallWatcher(bus.asyncCall(m, 5000));
    QObject::connect(attesa, &QDBusPendingCallWatcher::finished, attesa, [attesa, ripiego, esito] {
        // A missing service and a timeout both arrive as errors and take the folder fallback; any
        // normal reply counts as selected.
        if (attesa->isError())
            ripiego();
        else if (esito)
            esito(true);
        attesa->deleteLater();
    });
}

void ReteView::changeEvent(QEvent* e) {
    // The labels hold colours computed from this widget's palette, so a switch between light and
    // dark would leave them stale without this.
    if (e->type() == QEvent::PaletteChange) aggiornaColori();
    QWidget::changeEvent(e);
}

void ReteView::aggiornaColori() {
    for (QLabel* l : secondarie_) {
        // Starts from the label's own palette so that only the text colour changes.
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, secondario(palette()));
        l->setPalette(p);
    }
    QPalette p = messaggio_->palette();
    // The colour depends on the outcome as well as on the theme, which is why aggiorna calls this
    // method too.
    p.setColor(QPalette::WindowText, stato_.messaggioErrore() ? rossoErrore(palette()) : Stile::verde(palette()));
    messaggio_->setPalette(p);
}

// Rebuilds everything outside the rows from the current state, whichever signal called it, so
// running it twice for one change does no harm.
void ReteView::aggiorna() {
    contatore_->setText(rigaContatore(stato_.copie().size(), stato_.spazio(), ReteSicurezza::maxTotale()));
    // setText moves the cursor to the end and clears the undo history; writing only on a
    // difference leaves the user's typing alone.
    if (cerca_->text() != stato_.cerca()) cerca_->setText(stato_.cerca());
    messaggio_->setVisible(stato_.messaggio().has_value());
    messaggio_->setText(stato_.messaggio().value_or(QString()));
    aggiornaColori();
    const bool vuoto = stato_.filtrate().empty();
    // Until the state has been read the page stays blank instead of claiming there are no copies.
    // Afterwards the argument separates an empty store from a search without matches.
    vuota_->setText(stato_.letto() ? testoVuoto(stato_.copie().empty()) : QString());
    // The cast is needed because QLabel* and QListView* have no common type for the conditional
    // operator.
    pila_->setCurrentWidget(vuoto ? static_cast<QWidget*>(vuota_) : lista_);
    // ripristinando() can change without a model reset, and the restore buttons' look depends on
    // it, so the visible rows are repainted.
    lista_->viewport()->update();
    // Deferred to the event loop so that pending layout changes can settle before positions are
    // read.
    if (EventiProva::attivi()) QTimer::singleShot(0, this, &ReteView::riferisci);
}

void ReteView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!EventiProva::attivi()) return;
    // The window manager moves the window when it frames it: report the buttons' new place.
    if (!seguita_) {
        // Moves of the top-level window are not delivered to this child, hence the filter;
        // seguita_ keeps repeated shows from installing it again.
        window()->installEventFilter(this);
        seguita_ = true;
    }
    QTimer::singleShot(0, this, &ReteView::riferisci);
}

bool ReteView::eventFilter(QObject* o, QEvent* e) {
    if (o == window() && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
        QTimer::singleShot(0, this, &ReteView::riferisci);
    // The filter only observes: the event goes on to the window as usual.
    return QWidget::eventFilter(o, e);
}

void ReteView::riferisci() {
    // What end-to-end tests need to find on screen: the list's state and where the first row's
    // buttons are.
    nlohmann::json j = {{"evento", "rete"},
                        {"copie", stato_.copie().size()},
                        {"righe", stato_.filtrate().size()},
                        {"messaggio", stato_.messaggio().value_or(QString()).toStdString()},
                        {"errore", stato_.messaggioErrore()},
                        {"ripristinando", stato_.ripristinando()},
                        {"vuota", mostraVuoto() ? vuota_->text().toStdString() : std::string()}};
    // Positions are added only when a first row exists and the view is visible; otherwise the
    // report lacks both keys.
    if (!stato_.filtrate().empty() && isVisible()) {
        const QRect r = lista_->visualRect(lista_->model()->index(0, 0));
        auto centro = [&](const QRect& b) {
            // visualRect is in viewport coordinates, so the viewport, not the list, must do the
            // mapping to the screen.
            const QPoint g = lista_->viewport()->mapToGlobal(b.center());
            return nlohmann::json{{"x", g.x()}, {"y", g.y()}};
        };
        const QRect mos = rettangoliPulsanti(r).first, rip = rettangoliPulsanti(r).second;
        j["mostra"] = centro(mos);
        j["ripristina"] = centro(rip);
    }
    const std::string testo = j.dump();
    // One change can queue several reports, through both signals and the window's events; a text
    // equal to the last one is not written again.
    if (testo == ultimoRiferito_) return;
    ultimoRiferito_ = testo;
    EventiProva::scrivi(std::move(j));
}
