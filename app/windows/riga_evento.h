#pragma once
// One row of the history: time, who, project, what, and the detail with its second line under
// it, on the row's colour. A delegate, so the list paints only the rows on screen.
#include <QColor>
#include <QStyledItemDelegate>

#include "evento.h"
#include "filtri_cronologia.h"

class RigaEvento : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The row's background for an event.
    static TintaRiga tinta(const Evento& e);
    static QColor colore(TintaRiga t, const QPalette& p);
    // The column widths, shared with the header.
    static constexpr int margine = 16, ora = 70, chi = 170, progetto = 110, cosa = 130;
    // Lines the detail takes at a width (1 to 3).
    static int righeDettaglio(const QString& testo, int larghezza);

    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override;
};

// The item data role that carries a row's event (a const Evento*).
inline constexpr int ruoloEvento = Qt::UserRole + 1;
