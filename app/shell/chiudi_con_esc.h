#pragma once
// Escape closes (hides) the window, as its close button does, whatever inside it has the focus:
// the key reaches the window once no child took it (a search field with text, a list editing).
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

class ChiudiConEsc : public QObject {
public:
    explicit ChiudiConEsc(QWidget* w) : QObject(w) { w->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape ||
            static_cast<QKeyEvent*>(e)->modifiers() != Qt::NoModifier)
            return false;
        static_cast<QWidget*>(o)->close();
        return true;
    }
};
