/*
 * Keeps a column of rows in step with the folder list held by `StatoCartelle`, and fits each
 * folder's paths into two lines of text. A click on a switch or button goes to that shared state;
 * its `cambiato` signal comes back to `ridisegna`, which matches rows to folders by id, reuses
 * those that still fit, and builds, drops or moves the rest. Showing the section rereads the list
 * first. The text widget measures and paints with the same font and wrapping options, so the
 * height it reports to the layout agrees with what it draws.
 */
#include "sezione_cartelle_protette.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextLayout>
#include <QVBoxLayout>

#include "interruttore_disegnato.h"
#include "lingua.h"
#include "percorsi.h"
#include "stato_cartelle.h"
#include "stile.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Paths have few spaces, so a line may break inside a word when no word boundary fits. Measuring
// and painting both take their options from here; different ones would make the counted lines
// differ from the drawn ones.
QTextOption opzioni() {
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

} // namespace

// ---------------------------------------------------------------- two-line description

DescrizioneDueRighe::DescrizioneDueRighe(QWidget* genitore) : QWidget(genitore) {
    setFont(Stile::richiamo());
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

void DescrizioneDueRighe::impostaTesto(const QString& testo) {
    if (testo == testo_) return;
    testo_ = testo;
    // The tooltip carries the whole text, also when the drawn one is shortened.
    setToolTip(testo.toHtmlEscaped());
    // The height depends on the text, so the layout has to ask for it again; `update` alone would
    // repaint inside the old height.
    updateGeometry();
    update();
}

// Lays the text out without drawing it and counts the lines until the layout has no more text to
// place. The width is raised to at least 1, since a widget not yet laid out may ask with 0.
int DescrizioneDueRighe::righe(const QString& testo, int larghezza) const {
    QTextLayout l(testo, font());
    l.setTextOption(opzioni());
    l.beginLayout();
    int n = 0;
    for (;;) {
        QTextLine riga = l.createLine();
        if (!riga.isValid()) break;
        riga.setLineWidth(std::max(1, larghezza));
        ++n;
    }
    l.endLayout();
    return n;
}

QString DescrizioneDueRighe::testoMostrato(int larghezza) const {
    if (testo_.isEmpty() || righe(testo_, larghezza) <= 2) return testo_;
    // The longest middle-shortened text that still fits in two lines.
    const QFontMetrics fm(font());
    // Binary search on the pixel width given to the elision. Two full lines are the upper bound,
    // as a wider text could not fit: for a width of 200 the range is 0 to 400 and the first try is
    // 200; if that fits, the next is 300, otherwise 99.
    int basso = 0, alto = 2 * std::max(1, larghezza);
    // The result when no tried width fits.
    QString migliore = fm.elidedText(testo_, Qt::ElideMiddle, 0);
    while (basso <= alto) {
        const int mezzo = (basso + alto) / 2;
        const QString t = fm.elidedText(testo_, Qt::ElideMiddle, mezzo);
        if (righe(t, larghezza) <= 2) {
            // The lower bound rises after each fit, so the last text kept is the widest one found
            // to fit.
            migliore = t;
            basso = mezzo + 1;
        } else {
            alto = mezzo - 1;
        }
    }
    return migliore;
}

// A text that would need five lines still asks for two, because painting shortens it to that.
// Empty text takes no height at all.
int DescrizioneDueRighe::heightForWidth(int larghezza) const {
    const int n = testo_.isEmpty() ? 0 : std::min(2, righe(testo_, larghezza));
    return n * QFontMetrics(font()).lineSpacing();
}

QSize DescrizioneDueRighe::sizeHint() const {
    const QFontMetrics fm(font());
    // The preferred width is that of the text on a single line, up to 360: a text 900 wide asks
    // for 360 and for the height it has once wrapped there.
    const int w = std::min(fm.horizontalAdvance(testo_), 360);
    return {w, heightForWidth(std::max(w, 1))};
}

// A small fixed minimum lets the row get narrower than its paths, which are then wrapped and
// shortened instead of widening the window.
QSize DescrizioneDueRighe::minimumSizeHint() const { return {40, QFontMetrics(font()).lineSpacing()}; }

void DescrizioneDueRighe::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Stile::secondario(palette()));
    p.setFont(font());
    // The text is already cut for the current width, so the loop below needs no line limit of its
    // own.
    QTextLayout l(testoMostrato(width()), font());
    l.setTextOption(opzioni());
    l.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine riga = l.createLine();
        if (!riga.isValid()) break;
        riga.setLineWidth(width());
        // Lines are placed one under the other by their real height; without a position they would
        // all be drawn at the top.
        riga.setPosition(QPointF(0, y));
        y += riga.height();
    }
    l.endLayout();
    l.draw(&p, QPointF(0, 0));
}

// ---------------------------------------------------------------- the section

SezioneCartelleProtette::SezioneCartelleProtette(StatoCartelle& s, bool conLimiti, QWidget* genitore)
    : QWidget(genitore), s_(s), colonna_(new QVBoxLayout(this)), righeLayout_(new QVBoxLayout) {
    setObjectName(QStringLiteral("sezioneCartelleProtette"));
    colonna_->setContentsMargins(0, 0, 0, 0);
    colonna_->setSpacing(10);
    auto* intro = new QLabel(
        q(L("Le AI non leggono, non modificano e non cancellano queste cartelle senza chiedertelo. Il progetto in "
            "cui l'AI sta lavorando resta sempre libero, anche se sta qui dentro; password e chiavi restano "
            "protette anche lì.",
            "AIs don't read, change or delete these folders without asking you. The project the AI is working in "
            "always stays open, even if it's in here; passwords and keys stay protected even there.")),
        this);
    intro->setObjectName(QStringLiteral("introduzione"));
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    Stile::coloraTesto(intro, Stile::secondario(palette()));
    colonna_->addWidget(intro);

    // The rows have a layout of their own between the introduction and the button, so a row's
    // index there equals its place in the list.
    righeLayout_->setContentsMargins(0, 0, 0, 0);
    righeLayout_->setSpacing(10);
    colonna_->addLayout(righeLayout_);

    aggiungi_ = new QPushButton(q(L("Aggiungi cartella…", "Add folder…")), this);
    aggiungi_->setObjectName(QStringLiteral("aggiungiCartella"));
    Stile::conAria(aggiungi_);
    // The window is looked up at the click, as the section may be put into its window after it was
    // built.
    connect(aggiungi_, &QPushButton::clicked, this, [this] { s_.scegli(window()); });
    colonna_->addWidget(aggiungi_, 0, Qt::AlignLeft);

    // Without the note `limiti_` stays null, and `notaLimiti` returns that null.
    if (conLimiti) {
        limiti_ = new QLabel(
            q(L("Cosa non vede: un programma che apre i file da solo (Sentora vede «python script.py», non i file che "
                "lo script apre), i percorsi dentro variabili, i file che alleghi tu alla chat dell'AI e quello che "
                "fanno gli strumenti MCP. Non è un recinto: protegge dagli errori delle AI, non da chi vuole "
                "aggirarlo.",
                "What it can't see: a program that opens files by itself (Sentora sees “python script.py”, not the "
                "files the script opens), paths inside variables, files you attach to the AI's chat yourself, and "
                "what MCP tools do. It's not a sandbox: it protects you from AI mistakes, not from someone trying to "
                "get around it.")),
            this);
        limiti_->setObjectName(QStringLiteral("notaLimiti"));
        limiti_->setTextFormat(Qt::PlainText);
        limiti_->setWordWrap(true);
        limiti_->setFont(Stile::richiamo());
        Stile::coloraTesto(limiti_, Stile::secondario(palette()));
        colonna_->addWidget(limiti_);
    }
    connect(&s_, &StatoCartelle::cambiato, this, &SezioneCartelleProtette::ridisegna);
    // The first fill is done by hand: the state already holds its list and sends no signal for it.
    ridisegna();
}

QString SezioneCartelleProtette::simbolo(const CartellaProtetta& c) {
    static const std::map<std::string, QString> simboli = {
        {"documenti", QStringLiteral("folder.text")},       {"scrivania", QStringLiteral("menubar.dock.rectangle")},
        {"download", QStringLiteral("arrow.down.circle")}, {"immagini", QStringLiteral("photo")},
        {"icloud", QStringLiteral("icloud")},         {std::string(CartelleProtette::idPassword), QStringLiteral("key")}};
    auto it = simboli.find(c.id);
    // An id outside the table gets the plain folder symbol.
    return it == simboli.end() ? QStringLiteral("folder") : it->second;
}

QString SezioneCartelleProtette::descrizione(const CartellaProtetta& c) {
    if (c.password())
        return q(L("Portachiavi (keyring), chiavi SSH, file .env e simili, ovunque siano",
                   "Keyrings, SSH keys, .env files and the like, wherever they are"));
    // A copy, because only the text shown is narrowed below; the folder's own paths stay as they
    // are.
    std::vector<std::string> mostrati = c.percorsi;
    if (c.id == "icloud") {
        // The cloud folders this home has (all of them when it has none yet); the macOS one never.
        std::vector<std::string> linux, presenti;
        // With three paths, one of them containing "/Library/" and only one of the others on disk,
        // the text names just that one; with neither on disk it names both. The disk is checked at
        // each call.
        for (const auto& p : c.percorsi)
            if (p.find("/Library/") == std::string::npos) linux.push_back(p);
        for (const auto& p : linux)
            if (QFileInfo(QString::fromStdString(p)).isDir()) presenti.push_back(p);
        mostrati = presenti.empty() ? linux : presenti;
    }
    std::string t;
    for (size_t i = 0; i < mostrati.size(); ++i) t += (i ? ", " : "") + Percorsi::leggibile(mostrati[i]);
    return q(t);
}

// The pointer leads into the map and stays good until `ridisegna` erases that row; an unknown id
// gives null.
const SezioneCartelleProtette::Riga* SezioneCartelleProtette::riga(const std::string& id) const {
    auto it = righe_.find(id);
    return it == righe_.end() ? nullptr : &it->second;
}

std::vector<std::string> SezioneCartelleProtette::ordine() const { return ordine_; }

// Builds only the widgets and their connections. Name, description, symbol and switch position are
// filled in by `ridisegna`, so a reused row and a new one take the same path.
SezioneCartelleProtette::Riga SezioneCartelleProtette::crea(const CartellaProtetta& c) {
    Riga r;
    // The handlers keep their own copy of the id: `c` refers into the state's list, which is
    // replaced when the folders change.
    const std::string id = c.id;
    r.contenitore = new QWidget(this);
    auto* fila = new QHBoxLayout(r.contenitore);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    r.interruttore = interruttore(q(c.nome), r.contenitore);
    fila->addWidget(r.interruttore, 0, Qt::AlignTop);

    auto* testi = new QVBoxLayout;
    testi->setContentsMargins(0, 0, 0, 0);
    testi->setSpacing(2);
    auto* intestazione = new QHBoxLayout;
    intestazione->setSpacing(8);
    r.simbolo = new QLabel(r.contenitore);
    r.simbolo->setFixedWidth(18);
    r.simbolo->setAlignment(Qt::AlignCenter);
    intestazione->addWidget(r.simbolo, 0, Qt::AlignVCenter);
    r.nome = new QLabel(r.contenitore);
    r.nome->setTextFormat(Qt::PlainText);
    r.nome->setFont(Stile::intestazione());
    intestazione->addWidget(r.nome, 0, Qt::AlignVCenter);
    intestazione->addStretch(1);
    testi->addLayout(intestazione);
    r.descrizione = new DescrizioneDueRighe(r.contenitore);
    testi->addWidget(r.descrizione);
    fila->addLayout(testi, 1);

    // Only added folders get the button, and `ridisegna` later tells the two kinds of row apart by
    // whether it exists.
    if (c.aggiunta) {
        r.togli = new QPushButton(q(L("Togli", "Remove")), r.contenitore);
        r.togli->setObjectName(QStringLiteral("togli"));
        Stile::conAria(r.togli);
        fila->addWidget(r.togli, 0, Qt::AlignTop);
        // The row may go away with the list's change: leave the click's own handler first.
        connect(r.togli, &QPushButton::clicked, this, [this, id] {
            QMetaObject::invokeMethod(this, [this, id] { s_.togli(id); }, Qt::QueuedConnection);
        });
    }
    // `clicked` comes from the user's action and not from `setChecked`, so redrawing a switch
    // never writes the setting back.
    connect(r.interruttore, &QAbstractButton::clicked, this,
            [this, id](bool acceso) { s_.accendi(id, acceso); });
    return r;
}

// Works in three passes: update or create a row per folder, drop the rows whose folder is gone,
// then put the widgets in list order.
void SezioneCartelleProtette::ridisegna() {
    std::vector<std::string> nuovo;
    for (const auto& c : s_.elenco()) {
        nuovo.push_back(c.id);
        auto it = righe_.find(c.id);
        // A folder that changed between built-in and added gets a row of its own kind.
        if (it != righe_.end() && (it->second.togli != nullptr) != c.aggiunta) {
            // Hidden at once because `deleteLater` acts only when control returns to the event
            // loop. Deleting directly would be wrong here: this code can run inside the click of a
            // switch in this very row.
            it->second.contenitore->hide();
            it->second.contenitore->deleteLater();
            righe_.erase(it);
            it = righe_.end();
        }
        Riga& r = it == righe_.end() ? (righe_[c.id] = crea(c)) : it->second;
        r.nome->setText(q(c.nome));
        r.nomeSimbolo = simbolo(c);
        r.descrizione->impostaTesto(descrizione(c));
        // Holds back the switch's signals while it is set to the stored state, until the end of
        // this turn of the loop.
        QSignalBlocker zitto(r.interruttore);
        r.interruttore->setChecked(c.accesa);
    }
    for (auto it = righe_.begin(); it != righe_.end();) {
        if (std::find(nuovo.begin(), nuovo.end(), it->first) == nuovo.end()) {
            it->second.contenitore->hide();
            it->second.contenitore->deleteLater();
            it = righe_.erase(it);
        } else {
            ++it;
        }
    }
    // After step i the first i + 1 places are right. From A, B, C to A, C, B: C is found at 2 and
    // moved to 1, which leaves B at 2 already. A new row has index -1 and is simply inserted; rows
    // waiting for deletion end up behind the live ones.
    for (size_t i = 0; i < nuovo.size(); ++i) {
        QWidget* w = righe_[nuovo[i]].contenitore;
        if (righeLayout_->indexOf(w) != static_cast<int>(i)) {
            righeLayout_->removeWidget(w);
            righeLayout_->insertWidget(static_cast<int>(i), w);
        }
        // A child widget added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        w->show();
    }
    ordine_ = nuovo;
    ridisegnaSimboli();
}

void SezioneCartelleProtette::ridisegnaSimboli() {
    // The pixmaps are drawn for the screen's current scale and the palette's current colour, so
    // they are made again at each redraw.
    const double rapporto = devicePixelRatioF();
    for (auto& [id, r] : righe_)
        r.simbolo->setPixmap(Simboli::immagine(r.nomeSimbolo, Stile::secondario(palette()), 18, rapporto));
}

void SezioneCartelleProtette::showEvent(QShowEvent* e) {
    s_.aggiorna();
    // `aggiorna` signals only when the list itself changed. The direct redraw also catches what
    // lies outside the list, such as a cloud folder that has since appeared on disk.
    ridisegna();
    QWidget::showEvent(e);
}
