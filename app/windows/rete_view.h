#pragma once
// The safety-net window's content: what the safety net does, how many copies it keeps and the
// space they take, the search, the outcome of the last restore, and the list of copies, newest
// first, each with "Mostra la copia" (the stored copy, selected in the file manager) and
// "Ripristina". The list is an item model with a delegate, so a store of thousands of copies
// costs one painted row per visible line.
#include <QWidget>

#include <functional>
#include <string>
#include <utility>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class StatoRete;
struct CopiaRete;

class ReteView : public QWidget {
    Q_OBJECT
public:
    // Shows the stored copy selected in the user's file manager.
    using Mostra = std::function<void(const QString& copia)>;

    explicit ReteView(StatoRete& stato, QWidget* genitore = nullptr);

    // The file manager seam; by default the FileManager1 service on the session bus.
    void impostaMostra(Mostra m) { mostra_ = std::move(m); }
    // Asks the file manager over D-Bus to select the file; without that service opens the folder
    // holding it (never the file itself, which could be a script). `esito` hears whether the file
    // manager selected the file (false when only the folder was asked to open).
    static void mostraNelFileManager(const QString& copia, std::function<void(bool)> esito = {});

    // For tests and the showcase.
    QListView* lista() const { return lista_; }
    QLineEdit* campoCerca() const { return cerca_; }
    QLabel* etichettaContatore() const { return contatore_; }
    QLabel* etichettaMessaggio() const { return messaggio_; }
    QLabel* etichettaVuota() const { return vuota_; }
    bool mostraVuoto() const;
    // What a click on a row's buttons does.
    void premiMostra(int riga);
    void premiRipristina(int riga);

    // Where a row's two buttons are painted: "Mostra la copia", then "Ripristina".
    static std::pair<QRect, QRect> rettangoliPulsanti(const QRect& riga);

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void aggiorna();
    void aggiornaColori();
    void riferisci();
    const CopiaRete* copiaDellaRiga(int riga) const;

    StatoRete& stato_;
    Mostra mostra_;
    QLabel* contatore_ = nullptr;
    QLineEdit* cerca_ = nullptr;
    QLabel* messaggio_ = nullptr;
    QStackedWidget* pila_ = nullptr;
    QListView* lista_ = nullptr;
    QLabel* vuota_ = nullptr;
    QList<QLabel*> secondarie_;
    std::string ultimoRiferito_;
    bool seguita_ = false;
};
