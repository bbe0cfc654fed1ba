/*
 * Builds the history page and ties its controls to one FiltriCronologia, which holds the chosen
 * filters and the rows that pass them. A control changes the filter object; its righeCambiate
 * signal then resets the list model and runs aggiorna, which updates the footer and shows either
 * the list or the empty label. Changes to the log enter through registroCambiato, which passes
 * them to the filters before it brings the day box up to date. The widgets keep no copy of the
 * events: list, footer and copying all read the filter object.
 */
#include "cronologia_view.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "eventi_prova.h"
#include "filtri_cronologia.h"
#include "lingua.h"
#include "registro.h"
#include "riga_evento.h"
#include "schermo.h"
#include "stile.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Presents the filter object's rows to the list without copying them. A change of rows is a full
// reset, so the selection and the current row are lost with it.
class ModelloCronologia : public QAbstractListModel {
public:
    ModelloCronologia(FiltriCronologia& f, QObject* genitore) : QAbstractListModel(genitore), f_(f) {
        connect(&f, &FiltriCronologia::righeCambiate, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }
    int rowCount(const QModelIndex& g) const override { return g.isValid() ? 0 : static_cast<int>(f_.righe()); }
    QVariant data(const QModelIndex& i, int ruolo) const override {
        if (!i.isValid() || i.row() < 0 || static_cast<std::size_t>(i.row()) >= f_.righe()) return {};
        const Evento& e = f_.evento(static_cast<std::size_t>(i.row()));
        // The delegate gets the event's address, not a copy, so it must use it during the call and
        // not store it: the next change of rows may leave it pointing at nothing.
        if (ruolo == ruoloEvento) return QVariant::fromValue(static_cast<const void*>(&e));
        if (ruolo == Qt::DisplayRole || ruolo == Qt::AccessibleTextRole)
            return q(e.chi()) + QStringLiteral(", ") + q(e.cosa()) + QStringLiteral(", ") + q(e.dettaglio());
        return {};
    }

private:
    FiltriCronologia& f_;
};

QFrame* divisore() {
    auto* l = new QFrame;
    l->setFrameShape(QFrame::HLine);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

// A pop-up choice with its label, the two together 190 wide.
QWidget* conEtichetta(const std::string& etichetta, QComboBox* scelta) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    auto* e = new QLabel(q(etichetta));
    e->setBuddy(scelta);
    l->addWidget(e);
    l->addWidget(scelta, 1);
    w->setFixedWidth(190);
    return w;
}

} // namespace

CronologiaView::CronologiaView(bool soloDaGuardare, Registro& registro, QWidget* genitore)
    : QWidget(genitore), registro_(registro),
      filtri_(std::make_unique<FiltriCronologia>(soloDaGuardare, FiltriCronologia::fonteDi(registro))) {
    auto* tutto = new QVBoxLayout(this);
    tutto->setContentsMargins(0, 0, 0, 0);
    tutto->setSpacing(0);

    auto* barra = new QHBoxLayout;
    barra->setContentsMargins(12, 12, 12, 12);
    barra->setSpacing(12);
    giorno_ = new QComboBox;
    giorno_->setObjectName(QStringLiteral("giorno"));
    agente_ = new QComboBox;
    agente_->setObjectName(QStringLiteral("agente"));
    barra->addWidget(conEtichetta(L("Giorno", "Day"), giorno_));
    barra->addWidget(conEtichetta("AI", agente_));
    solo_ = new QCheckBox(q(L("Solo da guardare", "Only to look at")));
    file_ = new QCheckBox(q(L("Modifiche ai file", "File changes")));
    solo_->setObjectName(QStringLiteral("soloDaGuardare"));
    file_->setObjectName(QStringLiteral("mostraFile"));
    barra->addWidget(solo_);
    barra->addWidget(file_);
    barra->addStretch(1);
    cerca_ = new QLineEdit;
    cerca_->setObjectName(QStringLiteral("cerca"));
    cerca_->setFixedWidth(230);
    cerca_->setClearButtonEnabled(true);
    cerca_->setPlaceholderText(q(L("Cerca comando, file o progetto", "Search command, file or project")));
    barra->addWidget(cerca_);
    tutto->addLayout(barra);
    tutto->addWidget(divisore());

    auto* testa = new QHBoxLayout;
    testa->setContentsMargins(RigaEvento::margine, 6, RigaEvento::margine, 6);
    testa->setSpacing(0);
    // A width of 0 marks the column that takes the remaining space. The others use RigaEvento's
    // widths, and the side margins above are its margin too, so that the headings stand over the
    // painted columns.
    auto titolo = [&](const std::string& t, int largo) {
        auto* l = new QLabel(q(t));
        l->setFont(Stile::didascalia());
        Stile::coloraTesto(l, Stile::secondario(palette()));
        if (largo > 0) l->setFixedWidth(largo);
        testa->addWidget(l, largo > 0 ? 0 : 1);
    };
    titolo(L("Ora", "Time"), RigaEvento::ora);
    titolo(L("Chi", "Who"), RigaEvento::chi);
    titolo(L("Progetto", "Project"), RigaEvento::progetto);
    titolo(L("Cosa", "What"), RigaEvento::cosa);
    titolo(L("Dettaglio", "Detail"), 0);
    tutto->addLayout(testa);
    tutto->addWidget(divisore());

    pila_ = new QStackedWidget;
    lista_ = new QListView;
    lista_->setObjectName(QStringLiteral("lista"));
    lista_->setFrameShape(QFrame::NoFrame);
    lista_->setSelectionMode(QAbstractItemView::SingleSelection);
    lista_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows of one to three lines: laid out in batches, so a long day never stalls the window.
    lista_->setLayoutMode(QListView::Batched);
    lista_->setBatchSize(500);
    // The model connects to righeCambiate here, before the view does so further down. Qt runs
    // slots in the order of connection, so the list is reset before aggiorna runs.
    lista_->setModel(new ModelloCronologia(*filtri_, lista_));
    lista_->setItemDelegate(new RigaEvento(lista_));
    lista_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copia = new QAction(q(L("Copia il dettaglio", "Copy the detail")), lista_);
    connect(copia, &QAction::triggered, this, &CronologiaView::copiaDettaglio);
    lista_->addAction(copia);
    pila_->addWidget(lista_);
    vuota_ = new QLabel(q(L("Nessun evento con questi filtri.", "No events with these filters.")));
    vuota_->setObjectName(QStringLiteral("vuota"));
    vuota_->setAlignment(Qt::AlignCenter);
    vuota_->setFont(Stile::corpo());
    Stile::coloraTesto(vuota_, Stile::secondario(palette()));
    pila_->addWidget(vuota_);
    tutto->addWidget(pila_, 1);
    tutto->addWidget(divisore());

    piede_ = new QLabel;
    piede_->setObjectName(QStringLiteral("piede"));
    piede_->setTextFormat(Qt::PlainText);
    piede_->setFont(Stile::didascalia());
    piede_->setContentsMargins(8, 8, 8, 8);
    Stile::coloraTesto(piede_, Stile::secondario(palette()));
    tutto->addWidget(piede_);

    setMinimumSize(820, static_cast<int>(Schermo::altezzaFinestra(420)));

    // The controls get their first values before their signals are connected, so that filling them
    // does not run the filters. Each item carries the raw value as its data, which is what the
    // slots read; the shown text is only a label.
    agente_->addItem(q(nomeSceltaAgente(tuttiGliAgenti)), QString::fromLatin1(tuttiGliAgenti));
    for (const char* a : agentiCronologia) agente_->addItem(q(nomeSceltaAgente(a)), QString::fromLatin1(a));
    riempiGiorni();
    solo_->setChecked(filtri_->soloDaGuardare());
    file_->setChecked(filtri_->mostraFile());

    attesaCerca_ = new QTimer(this);
    attesaCerca_->setSingleShot(true);
    attesaCerca_->setInterval(attesaRicercaMs);
    connect(attesaCerca_, &QTimer::timeout, this, [this] { filtri_->impostaCerca(cerca_->text()); });
    // Each edit restarts the single-shot timer: keystrokes at 0, 50 and 100 ms filter once, at
    // about 220 ms, with the text the field holds then.
    connect(cerca_, &QLineEdit::textChanged, attesaCerca_, qOverload<>(&QTimer::start));
    connect(solo_, &QCheckBox::toggled, this, [this](bool v) { filtri_->impostaSoloDaGuardare(v); });
    connect(file_, &QCheckBox::toggled, this, [this](bool v) { filtri_->impostaMostraFile(v); });
    connect(agente_, &QComboBox::currentIndexChanged, this,
            [this](int) { filtri_->impostaAgente(agente_->currentData().toString().toStdString()); });
    connect(giorno_, &QComboBox::currentIndexChanged, this, [this](int) {
        const std::string g = giorno_->currentData().toString().toStdString();
        // An empty string is what a box with no current item gives; the day already chosen needs
        // no new filtering.
        if (!g.empty() && g != filtri_->giorno()) filtri_->impostaGiorno(g);
    });
    connect(filtri_.get(), &FiltriCronologia::righeCambiate, this, &CronologiaView::aggiorna);
    aggiorna();
}

// Defined here because the header only forward-declares FiltriCronologia, and unique_ptr needs the
// full type to delete it.
CronologiaView::~CronologiaView() = default;

std::vector<std::string> CronologiaView::elencoGiorni() const {
    std::vector<std::string> giorni = registro_.giorniVisibili();
    // The chosen day is offered even when the registry does not list it, so the box can show the
    // current choice. Sorting through reverse iterators puts the greatest string first.
    if (std::find(giorni.begin(), giorni.end(), filtri_->giorno()) == giorni.end()) {
        giorni.push_back(filtri_->giorno());
        std::sort(giorni.rbegin(), giorni.rend());
    }
    return giorni;
}

void CronologiaView::riempiGiorni() {
    const std::vector<std::string> giorni = elencoGiorni();
    // Clearing the box and adding its first item both move the current index. Unblocked, that
    // would reach the slot connected in the constructor and could switch the filters to the first
    // day in the list.
    QSignalBlocker b(giorno_);
    giorno_->clear();
    for (const std::string& g : giorni) giorno_->addItem(q(g), q(g));
    giorno_->setCurrentIndex(giorno_->findData(q(filtri_->giorno())));
}


void CronologiaView::registroCambiato() {
    // Filters first: the day compared and selected below is read from them after they have taken
    // in the change.
    filtri_->registroCambiato();
    // The day files as they are now: a day that began (or a file that appeared) while the
    // window is open joins the list.
    const std::vector<std::string> giorni = elencoGiorni();
    // Refills the box only on a difference. With 3 items and 4 days the counts differ, so the loop
    // does not start; with equal counts it stops at the first day that does not match.
    bool uguali = giorno_->count() == static_cast<int>(giorni.size());
    for (int i = 0; uguali && i < giorno_->count(); ++i)
        uguali = giorno_->itemData(i).toString().toStdString() == giorni[static_cast<size_t>(i)];
    // The list may be the same while the filters hold another day than the box shows, so the
    // selection is checked as well.
    if (!uguali || giorno_->currentData().toString().toStdString() != filtri_->giorno()) riempiGiorni();
}

void CronologiaView::aggiorna() {
    piede_->setText(q(piedeCronologia(filtri_->righe())));
    pila_->setCurrentWidget(filtri_->righe() == 0 ? static_cast<QWidget*>(vuota_) : lista_);
    if (EventiProva::attivi()) {
        // What end-to-end tests read of the list: how many rows, and the newest one.
        nlohmann::json j = {{"evento", "cronologia"}, {"giorno", filtri_->giorno()}, {"righe", filtri_->righe()},
                            {"soloDaGuardare", filtri_->soloDaGuardare()}};
        if (filtri_->righe() > 0) {
            const Evento& e = filtri_->evento(0);
            j["chi"] = e.chi();
            j["cosa"] = e.cosa();
            j["dettaglio"] = e.dettaglio();
        }
        EventiProva::scrivi(std::move(j));
    }
}

void CronologiaView::copiaDettaglio() {
    const QModelIndex i = lista_->currentIndex();
    // No current row, or one beyond the filtered rows, leaves the clipboard as it was.
    if (!i.isValid() || static_cast<std::size_t>(i.row()) >= filtri_->righe()) return;
    QApplication::clipboard()->setText(q(filtri_->evento(static_cast<std::size_t>(i.row())).dettaglio()));
}

void CronologiaView::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Copy)) {
        copiaDettaglio();
        return;
    }
    QWidget::keyPressEvent(e);
}
