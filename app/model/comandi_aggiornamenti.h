#pragma once
// What the windows may ask of the update check: its daily switch and a check started now. The
// app's update controller answers; a window is handed it and never reaches for it by name.
class ComandiAggiornamenti {
public:
    virtual ~ComandiAggiornamenti() = default;
    // The automatic daily check (off when never chosen).
    virtual bool controlloAutomatico() const = 0;
    // Turns it on or off; the choice is stored at once.
    virtual void impostaControlloAutomatico(bool acceso) = 0;
    // A check the user asked for, its outcome shown in a window of its own.
    virtual void controllaOra() = 0;
};
