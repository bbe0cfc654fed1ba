#pragma once
// The app's update controller: whether the daily automatic check is on, and the record that the
// user was asked about it. GUI thread only.
#include <QObject>

class Aggiornamenti : public QObject {
    Q_OBJECT
public:
    static Aggiornamenti& shared();

    // The automatic daily check (absent from the settings: off).
    bool controlloAutomatico() const;
    // Turns it on or off, counts the question about automatic checks as answered and writes the
    // diary line.
    void impostaControlloAutomatico(bool acceso);
    // The check the user starts: brings the app to the front.
    void controllaOra();

    static constexpr const char* chiaveAutomatico = "aggiornamentiAutomatici";
    static constexpr const char* chiaveDomanda = "aggiornamentiDomandaFatta";

signals:
    void cambiato();

private:
    using QObject::QObject;
};
