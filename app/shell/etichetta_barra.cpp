#include "etichetta_barra.h"

#include "aggiornamenti.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "chiudi_con_esc.h"
#include "etichetta_testi.h"
#include "eventi_prova.h"
#include "lingua.h"
#include "orologio_app.h"
#include "scudo.h"
#include "spia_finestre.h"

namespace {

const QColor arancione(0xFF, 0x95, 0x00);
const QColor rossoDistintivo(0xE5, 0x39, 0x35);

QString q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

QImage disegnaIcona(int lato, bool allarme, long long n, bool puntino) {
    QImage img = disegnaScudo(lato, allarme);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const std::string testo = EtichettaTesti::testoDistintivo(n);
    if (!testo.empty()) {
        const double h = std::max(7.0, 0.56 * lato);
        const double w = testo.size() > 1 ? h * 1.45 : h;
        const QRectF r(lato - w, lato - h, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(rossoDistintivo);
        p.drawRoundedRect(r, h / 2, h / 2);
        QFont f = QApplication::font();
        f.setBold(true);
        f.setPixelSize(std::max(6, static_cast<int>(std::lround(h * 0.82))));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, q(testo));
    }
    p.end();
    if (puntino) img = Aggiornamenti::iconaConPuntino(img, arancione);
    return img;
}

namespace {

QIcon composta(bool allarme, long long n, bool puntino) {
    QIcon icona;
    for (int lato : {16, 22, 24, 32, 48})
        icona.addPixmap(QPixmap::fromImage(disegnaIcona(lato, allarme, n, puntino)));
    return icona;
}

} // namespace

// The small panel shown under the icon until the popover view is given.
class PannelloEtichetta : public QWidget {
public:
    explicit PannelloEtichetta(EtichettaBarra* e) {
        auto* l = new QVBoxLayout(this);
        auto* titolo = new QLabel(QStringLiteral("Sentora"), this);
        QFont f = titolo->font();
        f.setBold(true);
        f.setPixelSize(15);
        titolo->setFont(f);
        stato_ = new QLabel(this);
        stato_->setTextFormat(Qt::PlainText);
        l->addWidget(titolo);
        l->addWidget(stato_);
        auto pulsante = [&](const std::string& testo, auto segnale) {
            auto* b = new QPushButton(q(testo), this);
            b->setAutoDefault(false);
            QObject::connect(b, &QPushButton::clicked, e, segnale);
            l->addWidget(b);
        };
        pulsante(L("Cronologia…", "History…"), &EtichettaBarra::cronologiaChiesta);
        pulsante(L("Rete di sicurezza…", "Safety Net…"), &EtichettaBarra::reteChiesta);
        pulsante(L("Impostazioni…", "Settings…"), &EtichettaBarra::impostazioniChieste);
        pulsante(L("Esci da Sentora", "Quit Sentora"), &EtichettaBarra::uscitaChiesta);
        aggiorna(e->testoAccessibile());
    }
    void aggiorna(const QString& testo) { stato_->setText(testo); }

private:
    QLabel* stato_;
};

// The window under the icon: on X11 a popup, as menus are. It holds the pointer and the keyboard
// while open, so a click anywhere else (the tray icon included) or Escape closes it whether or not
// the window manager gives it the focus; tray hosts that draw icons themselves give none.
// On Wayland a popup needs a parent window and a recent click in it, and a tray icon drawn by
// the host is neither: there it is a small titled window that the compositor places, closed by
// Escape, by its title bar, or by going to another window once it had the focus.
class PopupEtichetta : public QWidget {
public:
    explicit PopupEtichetta(bool finestra)
        : QWidget(nullptr, finestra ? Qt::Window : Qt::Popup | Qt::FramelessWindowHint), finestra_(finestra) {
        setWindowTitle(QStringLiteral("Sentora"));
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        // The window takes its content's size, smaller as well as larger: after "mark as seen"
        // the list is shorter and no blank band stays below it. On Wayland, where the popover is a
        // window, a fixed size also makes it float above tiled windows instead of taking a tile.
        l->setSizeConstraint(QLayout::SetFixedSize);
    }
    bool finestra() const { return finestra_; }
    void impostaContenuto(QWidget* w) {
        if (contenuto_) {
            // Out of the layout at once: until it is deleted it would still count in the height.
            layout()->removeWidget(contenuto_);
            contenuto_->hide();
            contenuto_->deleteLater();
        }
        contenuto_ = w;
        w->setParent(this);
        layout()->addWidget(w);
        adjustSize();
    }
    QWidget* contenuto() const { return contenuto_; }
    QWidget* prendiContenuto() {
        QWidget* w = contenuto_;
        if (w) layout()->removeWidget(w);
        contenuto_ = nullptr;
        return w;
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (finestra_ && e->matches(QKeySequence::Cancel)) {
            hide();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    bool event(QEvent* e) override {
        if (finestra_ && e->type() == QEvent::WindowDeactivate && isVisible()) hide();
        return QWidget::event(e);
    }

private:
    QWidget* contenuto_ = nullptr;
    bool finestra_;
};

EtichettaBarra::EtichettaBarra(int millisecondiAttesaVassoio, QObject* parent, OrologioApp* orologio)
    : QObject(parent), attesa_(millisecondiAttesaVassoio), orologio_(orologio ? *orologio : OrologioApp::reale()) {
    menu_ = new QMenu();
    menu_->setObjectName(QStringLiteral("menuEtichetta"));
    auto voce = [&](const std::string& testo, auto azione) {
        QAction* a = menu_->addAction(q(testo));
        connect(a, &QAction::triggered, this, azione);
        return a;
    };
    voce(L("Apri Sentora", "Open Sentora"), &EtichettaBarra::mostraPopup);
    menu_->addSeparator();
    voce(L("Cronologia…", "History…"), &EtichettaBarra::cronologiaChiesta);
    voce(L("Rete di sicurezza…", "Safety Net…"), &EtichettaBarra::reteChiesta);
    voce(L("Impostazioni…", "Settings…"), &EtichettaBarra::impostazioniChieste);
    menu_->addSeparator();
    voce(L("Esci da Sentora", "Quit Sentora"), &EtichettaBarra::uscitaChiesta);
    SpiaFinestre::seguiMenu(menu_, QStringLiteral("menu"));

    popup_ = new PopupEtichetta(QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
    popup_->impostaContenuto(new PannelloEtichetta(this));
    SpiaFinestre::segui(popup_, QStringLiteral("popup"));

    vassoio_ = new QSystemTrayIcon(this);
    vassoio_->setContextMenu(menu_);
    connect(vassoio_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r != QSystemTrayIcon::Trigger && r != QSystemTrayIcon::DoubleClick) return;
        if (popup_->isVisible())
            popup_->hide();
        else
            mostraPopup();
    });
    // Another window of the app coming up (a window opened from the popup, the confirmation
    // window) closes the popup, which would otherwise keep the keyboard.
    qApp->installEventFilter(this);
    ridisegna();
}

bool EtichettaBarra::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::Show && popup_->isVisible() && o != popup_) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w->isWindow() && !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip))
            popup_->hide();
    }
    return QObject::eventFilter(o, e);
}

EtichettaBarra::~EtichettaBarra() {
    delete popup_;
    delete sostituto_;
    delete menu_;
}

QWidget* EtichettaBarra::popup() const { return popup_; }

QString EtichettaBarra::testoAccessibile() const {
    return q(EtichettaTesti::testoAccessibile(n_, Lingua::italiano()));
}

QIcon EtichettaBarra::iconaAttuale() const { return composta(n_ > 0, n_, puntino_); }

bool EtichettaBarra::sostitutoMostrato() const { return sostituto_ && sostituto_->isVisible(); }

void EtichettaBarra::impostaDaGuardare(long long n) {
    if (n == n_) return;
    n_ = n;
    ridisegna();
}

void EtichettaBarra::impostaAggiornamento(bool disponibile) {
    if (disponibile == puntino_) return;
    puntino_ = disponibile;
    ridisegna();
}

void EtichettaBarra::impostaContenuto(QWidget* contenuto) {
    if (sostituto_) {
        if (QWidget* vecchio = sostituto_->findChild<QWidget*>(QStringLiteral("contenuto"),
                                                               Qt::FindDirectChildrenOnly))
            vecchio->deleteLater();
        contenuto->setObjectName(QStringLiteral("contenuto"));
        contenuto->setParent(sostituto_);
        sostituto_->layout()->addWidget(contenuto);
        return;
    }
    popup_->impostaContenuto(contenuto);
}

void EtichettaBarra::ridisegna() {
    const QString testo = testoAccessibile();
    if (EventiProva::attivi())
        EventiProva::scrivi({{"evento", "etichetta"}, {"daGuardare", n_}, {"testo", testo.toStdString()},
                             {"aggiornamento", puntino_}});
    vassoio_->setIcon(iconaAttuale());
    vassoio_->setToolTip(testo.toHtmlEscaped());
    popup_->setAccessibleName(testo);
    auto aggiornaPannello = [&](QWidget* w) {
        if (auto* p = dynamic_cast<PannelloEtichetta*>(w)) p->aggiorna(testo);
    };
    aggiornaPannello(popup_->contenuto());
    if (sostituto_) {
        sostituto_->setWindowIcon(iconaAttuale());
        aggiornaPannello(sostituto_->findChild<QWidget*>(QStringLiteral("contenuto")));
    }
}

void EtichettaBarra::mostra() {
    vassoio_->show();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        annunciaVassoio();
        return;
    }
    // No tray yet: give the session's tray host time to start, then stand in with a window.
    controllo_ = new QTimer(this);
    controllo_->setInterval(std::max(100, std::min(attesa_, 2000)));
    const OrologioApp::Monotono scadenza = orologio_.monotono() + std::chrono::milliseconds(attesa_);
    connect(controllo_, &QTimer::timeout, this, [this, scadenza] {
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            controllo_->stop();
            vassoio_->show();
            if (sostituto_) sostituto_->hide();
            annunciaVassoio();
        } else if (!sostituto_ && orologio_.monotono() >= scadenza) {
            mostraSostituto();
            controllo_->setInterval(5000);
        }
    });
    controllo_->start();
}

void EtichettaBarra::annunciaVassoio() {
    // The icon's place is known only once the tray has embedded it, and the tray may still move
    // it right after: the first place says the icon shows; for the tests every new place within
    // the first 10 s is reported.
    auto* t = new QTimer(this);
    t->setInterval(20);
    auto tentativi = std::make_shared<int>(0);
    auto ultima = std::make_shared<QRect>();
    connect(t, &QTimer::timeout, this, [this, t, tentativi, ultima] {
        const QRect g = vassoio_->geometry();
        if (g.isValid() && !g.isEmpty() && g != *ultima) {
            const bool prima = ultima->isNull();
            *ultima = g;
            if (EventiProva::attivi())
                EventiProva::scrivi({{"evento", "vassoio"}, {"x", g.x()}, {"y", g.y()},
                                     {"w", g.width()}, {"h", g.height()}});
            if (prima) emit iconaMostrata();
        }
        if (++*tentativi > 500 || (!ultima->isNull() && !EventiProva::attivi())) t->deleteLater();
    });
    t->start();
}

void EtichettaBarra::impostaConfermaInVista(bool inVista) {
    if (inVista == confermaInVista_) return;
    confermaInVista_ = inVista;
    if (inVista) {
        popup_->hide();
        if (sostituto_ && sostituto_->isVisible()) {
            sostitutoDaRiaprire_ = true;
            sostituto_->hide();
        }
        return;
    }
    if (sostitutoDaRiaprire_ && sostituto_ && !QSystemTrayIcon::isSystemTrayAvailable()) sostituto_->show();
    sostitutoDaRiaprire_ = false;
}

void EtichettaBarra::mostraSostituto() {
    auto* w = new QWidget();
    w->setWindowTitle(QStringLiteral("Sentora"));
    w->setWindowIcon(iconaAttuale());
    auto* l = new QVBoxLayout(w);
    l->setSizeConstraint(QLayout::SetFixedSize);
    QWidget* contenuto = popup_->prendiContenuto();
    if (contenuto) {
        contenuto->setObjectName(QStringLiteral("contenuto"));
        contenuto->setParent(w);
        l->addWidget(contenuto);
    }
    sostituto_ = w;
    SpiaFinestre::segui(w, QStringLiteral("sostituto"));
    // Escape closes it as it closes the popup; launching the app again brings it back.
    new ChiudiConEsc(w);
    w->adjustSize();
    // Made while a request waits: it comes up once the request is answered.
    if (confermaInVista_) {
        sostitutoDaRiaprire_ = true;
        return;
    }
    w->show();
}

void EtichettaBarra::mostraPopup() {
    if (confermaInVista_) {
        emit confermaDavantiChiesta();
        return;
    }
    if (sostituto_) {
        sostituto_->show();
        sostituto_->raise();
        sostituto_->activateWindow();
        return;
    }
    popup_->adjustSize();
    if (popup_->finestra()) {
        // Where the compositor puts it: a Wayland client cannot place its windows.
        popup_->show();
        popup_->raise();
        popup_->activateWindow();
        return;
    }
    const QRect icona = vassoio_->geometry();
    const QPoint cursore = QCursor::pos();
    QScreen* schermo = QGuiApplication::screenAt(icona.isValid() && !icona.isEmpty() ? icona.center()
                                                                                     : cursore);
    if (!schermo) schermo = QGuiApplication::primaryScreen();
    const QRect disponibile = schermo ? schermo->availableGeometry() : QRect(0, 0, 1280, 800);
    popup_->move(EtichettaTesti::posizionePopup(icona, cursore, disponibile, popup_->size()));
    popup_->show();
}
