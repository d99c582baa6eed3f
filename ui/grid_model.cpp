#include "grid_model.h"

#include "qt_text.h"

namespace vimorel {

TGridModel::TGridModel(const TCellTable &table, QObject *parent)
    : QAbstractTableModel(parent), table_(table) {}

int TGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : table_.RowCount();
}

int TGridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : table_.ColCount();
}

QVariant TGridModel::data(const QModelIndex &index, int role) const {
    // The extent is checked against the table itself: while a load changes the
    // table, a repaint of the stage label may make the view paint with the old extent.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= table_.RowCount() ||
        index.column() >= table_.ColCount())
        return QVariant();
    return Cp1252ToQString(table_.Cells(index.column(), index.row()));
}

Qt::ItemFlags TGridModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TGridModel::CellsChanged() {
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

} // namespace vimorel
