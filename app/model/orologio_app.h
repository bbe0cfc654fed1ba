#pragma once
// The app's one clock seam: the wall clock for stamps that are shown or written, the monotonic
// clock for countdowns and "every 2 s" (setting the wall clock back must never silence the
// heartbeat or stretch a countdown). Tests pass a clock they move by hand.
#include <chrono>

#include "orologio.h"

class OrologioApp {
public:
    using Monotono = std::chrono::steady_clock::time_point;
    virtual ~OrologioApp() = default;
    virtual Orologio::Istante adesso() const { return std::chrono::system_clock::now(); }
    virtual Monotono monotono() const { return std::chrono::steady_clock::now(); }
    // The process-wide real clock.
    static OrologioApp& reale();
};

// A clock for tests: both readings move only when told.
class OrologioFinto : public OrologioApp {
public:
    explicit OrologioFinto(Orologio::Istante inizio = std::chrono::system_clock::now())
        : muro_(inizio), mono_(Monotono{} + std::chrono::hours(1)) {}
    Orologio::Istante adesso() const override { return muro_; }
    Monotono monotono() const override { return mono_; }
    // Both clocks advance together.
    void avanza(std::chrono::milliseconds quanto) { muro_ += quanto; mono_ += quanto; }
    // Only the wall clock jumps (the user sets the time).
    void spostaMuro(std::chrono::milliseconds quanto) { muro_ += quanto; }

private:
    Orologio::Istante muro_;
    Monotono mono_;
};
