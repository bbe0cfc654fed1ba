/*
 * Turns what Qt tells a widget into JSON records for EventiProva, by means of event filters. Spia
 * reports a window's state changes or a menu's entries, SpiaControlli the controls that can be
 * clicked; both only watch and let the events through. Reports of things shown, scrolled or laid
 * out wait for a zero timer, so they are built after the current event has been handled. Each
 * filter is a child of the widget it watches and goes away with it.
 */
#include "spia_finestre.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QObject>
#include <QRegion>
#include <QScrollBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "eventi_prova.h"

namespace {

nlohmann::json geometria(const QWidget* w) {
    const QRect g = w->frameGeometry();
    return {{"x", g.x()}, {"y", g.y()}, {"w", g.width()}, {"h", g.height()}};
}

// One class for both uses: menu_ picks the report made on showing and silences the activation
// events, while hiding is reported as "nascosta" either way.
class Spia : public QObject {
public:
    Spia(QWidget* w, QString nome, bool menu) : QObject(w), nome_(std::move(nome)), menu_(menu) {}

    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return false;
        if (e->type() == QEvent::Show) {
            // After the show has been processed the geometry is the one on screen.
            QPointer<QWidget> p(w);
            // The guarded pointer covers a widget destroyed before the timer fires; the visibility
            // check drops one that was hidden again meanwhile.
            QTimer::singleShot(0, this, [this, p] {
                if (p && p->isVisible()) menu_ ? annunciaMenu(p) : annuncia(p, "mostrata");
            });
        } else if (e->type() == QEvent::Hide) {
            annuncia(w, "nascosta");
        } else if (e->type() == QEvent::WindowActivate && !menu_) {
            annuncia(w, "attivata");
        } else if (e->type() == QEvent::WindowDeactivate && !menu_) {
            annuncia(w, "disattivata");
        }
        return false;
    }

private:
    void annuncia(QWidget* w, const char* evento) {
        nlohmann::json j = geometria(w);
        j["evento"] = evento;
        j["finestra"] = nome_.toStdString();
        j["titolo"] = w->windowTitle().toStdString();
        j["id"] = static_cast<unsigned long long>(w->winId());
        EventiProva::scrivi(std::move(j));
    }
    void annunciaMenu(QWidget* w) {
        auto* m = qobject_cast<QMenu*>(w);
        if (!m) return;
        nlohmann::json voci = nlohmann::json::array();
        for (QAction* a : m->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            const QRect r = m->actionGeometry(a);
            // actionGeometry is relative to the menu: an entry at (4, 30) in a menu whose origin
            // is at (200, 100) is reported at (204, 130).
            const QPoint g = m->mapToGlobal(r.topLeft());
            voci.push_back({{"testo", a->text().toStdString()}, {"x", g.x()}, {"y", g.y()},
                            {"w", r.width()}, {"h", r.height()}});
        }
        nlohmann::json j = geometria(w);
        j["evento"] = "menu";
        j["finestra"] = nome_.toStdString();
        j["id"] = static_cast<unsigned long long>(w->winId());
        j["voci"] = std::move(voci);
        EventiProva::scrivi(std::move(j));
    }

    QString nome_;
    bool menu_;
};

} // namespace

namespace SpiaFinestre {

// With events off no filter is created, so the window's events take their usual path.
void segui(QWidget* finestra, const QString& nome) {
    if (!finestra || !EventiProva::attivi()) return;
    finestra->installEventFilter(new Spia(finestra, nome, false));
}

} // namespace SpiaFinestre

namespace {

class SpiaControlli : public QObject {
public:
    // Scroll bars are looked up once, here, so they have to exist before seguiControlli is called
    // for their scrolling to be reported.
    SpiaControlli(QWidget* w, QString nome) : QObject(w), nome_(std::move(nome)) {
        // Scrolling brings other controls into sight: report them again.
        for (QScrollBar* barra : w->findChildren<QScrollBar*>()) {
            QPointer<QWidget> p(w);
            connect(barra, &QScrollBar::valueChanged, this, [this, p] {
                QTimer::singleShot(0, this, [this, p] {
                    if (p && p->isVisible()) annuncia(p);
                });
            });
        }
    }

    // Merges bursts: a resize and three layout requests before the timer fires give one report.
    // The flag is cleared before the visibility check, so a window hidden meanwhile does not block
    // later reports.
    void annunciaPresto(QWidget* w) {
        if (inAttesa_) return;
        inAttesa_ = true;
        QPointer<QWidget> p(w);
        QTimer::singleShot(0, this, [this, p] {
            inAttesa_ = false;
            if (p && p->isVisible()) annuncia(p);
        });
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        // A window still laying itself out when shown (a message box sizes itself then) places
        // its buttons a moment later: report them again once it has, and whenever it is resized.
        if (w && (e->type() == QEvent::Show ||
                  (w->isVisible() && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest))))
            annunciaPresto(w);
        return false;
    }

private:
    // Walks all descendants, not just direct children. With no control in sight the record still
    // goes out, with an empty list.
    void annuncia(QWidget* w) {
        nlohmann::json voci = nlohmann::json::array();
        for (QWidget* b : w->findChildren<QWidget*>()) {
            // Buttons, switches, check boxes and lists to choose from.
            auto* pulsante = qobject_cast<QAbstractButton*>(b);
            auto* lista = qobject_cast<QComboBox*>(b);
            if ((!pulsante && !lista) || !b->isVisible()) continue;
            // Only what can be clicked: the part of the button that is on screen in its window.
            const QRect r = b->visibleRegion().boundingRect();
            // A 100 x 30 button whose lower 10 pixels are scrolled away is reported as 100 x 20,
            // so the centre still falls on the visible part; one wholly out of sight gives an
            // empty rectangle.
            if (r.isEmpty()) continue;
            const QPoint origine = b->mapToGlobal(r.topLeft());
            // The window manager may still move the window after it is shown: the place inside
            // the window ("rx", "ry") stays right.
            const QPoint dentro = b->mapTo(w, r.topLeft());
            const QString testo = pulsante ? pulsante->text() : lista->currentText();
            QString nome = b->objectName();
            if (nome.isEmpty()) nome = b->accessibleName();
            if (nome.isEmpty()) nome = testo;
            // A combo box has no checked state, so its "acceso" is false.
            voci.push_back({{"nome", nome.toStdString()}, {"testo", testo.toStdString()},
                            {"acceso", pulsante && pulsante->isChecked()}, {"x", origine.x()}, {"y", origine.y()},
                            {"rx", dentro.x()}, {"ry", dentro.y()},
                            {"w", r.width()}, {"h", r.height()}});
        }
        nlohmann::json j = geometria(w);
        j["evento"] = "controlli";
        j["finestra"] = nome_.toStdString();
        j["id"] = static_cast<unsigned long long>(w->winId());
        j["voci"] = std::move(voci);
        EventiProva::scrivi(std::move(j));
    }

    QString nome_;
    bool inAttesa_ = false;  // a report is already on its way
};

} // namespace

namespace SpiaFinestre {

void seguiControlli(QWidget* finestra, const QString& nome) {
    if (!finestra || !EventiProva::attivi()) return;
    finestra->installEventFilter(new SpiaControlli(finestra, nome));
}

void riannunciaControlli(QWidget* finestra) {
    if (!finestra || !EventiProva::attivi()) return;
    // The filter was parented to the window, so it is found among its children. SpiaControlli has
    // no Q_OBJECT, which rules out qobject_cast; a Spia on the same window fails the dynamic_cast
    // and is skipped.
    for (QObject* figlio : finestra->children())
        if (auto* spia = dynamic_cast<SpiaControlli*>(figlio)) spia->annunciaPresto(finestra);
}

void seguiMenu(QMenu* menu, const QString& nome) {
    if (!menu || !EventiProva::attivi()) return;
    menu->installEventFilter(new Spia(menu, nome, true));
}

} // namespace SpiaFinestre
