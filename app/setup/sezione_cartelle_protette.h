#pragma once
// The protected folders as a settings section: an introduction, one row per folder (switch,
// symbol, name, its paths in at most two lines shortened in the middle, "Togli" for the user's
// own folders), "Aggiungi cartella…" and, where asked, the note on what the protection cannot
// see. Every change goes through `StatoCartelle`; the list is read again each time it is shown.
#include <QWidget>

#include <map>
#include <string>

#include "cartelle_protette.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;
class StatoCartelle;

// A description that wraps anywhere over at most two lines and is shortened in the middle when
// longer.
class DescrizioneDueRighe : public QWidget {
    Q_OBJECT
public:
    explicit DescrizioneDueRighe(QWidget* genitore = nullptr);
    void impostaTesto(const QString& testo);
    const QString& testo() const { return testo_; }
    // What is drawn at that width.
    QString testoMostrato(int larghezza) const;
    // How many lines a text takes at that width.
    int righe(const QString& testo, int larghezza) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int larghezza) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString testo_;
};

class SezioneCartelleProtette : public QWidget {
    Q_OBJECT
public:
    explicit SezioneCartelleProtette(StatoCartelle& s, bool conLimiti = true, QWidget* genitore = nullptr);

    struct Riga {
        QWidget* contenitore = nullptr;
        QAbstractButton* interruttore = nullptr;
        QLabel* simbolo = nullptr;
        QString nomeSimbolo;
        QLabel* nome = nullptr;
        DescrizioneDueRighe* descrizione = nullptr;
        QPushButton* togli = nullptr;
    };
    const Riga* riga(const std::string& id) const;
    // The ids in the order shown.
    std::vector<std::string> ordine() const;
    QPushButton* pulsanteAggiungi() const { return aggiungi_; }
    QLabel* notaLimiti() const { return limiti_; }

    // The symbol and the description of a folder.
    static QString simbolo(const CartellaProtetta& c);
    static QString descrizione(const CartellaProtetta& c);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ridisegna();
    void ridisegnaSimboli();
    Riga crea(const CartellaProtetta& c);

    StatoCartelle& s_;
    QVBoxLayout* colonna_;
    QVBoxLayout* righeLayout_;
    QPushButton* aggiungi_;
    QLabel* limiti_ = nullptr;
    std::map<std::string, Riga> righe_;
    std::vector<std::string> ordine_;
};
