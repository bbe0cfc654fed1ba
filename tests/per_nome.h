#pragma once
// Widget tests reach a window's controls the way a user names them to a screen reader's tree:
// by object name, searched through all descendants. A missing control fails the test at once.
#include <gtest/gtest.h>

#include <QObject>
#include <QString>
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
