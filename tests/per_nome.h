#pragma once
// Widget tests reach a window's controls the way a user names them to a screen reader's tree:
// by object name, searched through all descendants. A missing control fails the test at once.
#include <gtest/gtest.h>

#include <QObject>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <stdexcept>
#include <string>

template <typename T>
T* perNome(const QObject& dove, const QString& nome) {
    T* trovato = dove.findChild<T*>(nome);
    if (!trovato) throw std::runtime_error("no control named \"" + nome.toStdString() + "\" under " +
                                           dove.objectName().toStdString());
    return trovato;
}

template <typename T>
T* perNome(const QObject* dove, const QString& nome) {
    return perNome<T>(*dove, nome);
}

// The text push buttons under `dove` that a user sees with their text against the border: less
// than 14 pixels of room either side of the text and its icon. Flat buttons and buttons with a
// style sheet of their own draw their own room.
inline QStringList pulsantiSenzaAria(const QWidget& dove) {
    QStringList r;
    for (const QPushButton* b : dove.findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(&dove) || b->text().isEmpty() || b->isFlat() || !b->styleSheet().isEmpty()) continue;
        int serve = b->fontMetrics().horizontalAdvance(b->text()) + 2 * 14;
        if (!b->icon().isNull()) serve += b->iconSize().width() + 4;
        if (b->width() < serve) r << b->text() + " (" + QString::number(b->width()) + " < " + QString::number(serve) + ")";
    }
    return r;
}
