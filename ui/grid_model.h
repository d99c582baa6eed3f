#pragma once
// The grid's view of the window's main table: no copy, no item per cell; a
// cell is converted from Windows-1252 only when the view asks for it.

#include "table/cell_table.h"

#include <QAbstractTableModel>

namespace vimorel {

class TGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TGridModel(const TCellTable &table, QObject *parent = nullptr);

    const TCellTable &Table() const { return table_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Brackets a change of the table's extent (a load); the views forget what
    // they knew of it and read it anew.
    void BeginTableChange() { beginResetModel(); }
    void EndTableChange() { endResetModel(); }
    // The cells changed but not the extent (a sort): views keep their column widths.
    void CellsChanged();

private:
    const TCellTable &table_;
};

// Brackets a change of the table's extent for the scope's lifetime, also when
// the change fails half-way, so that the grid always shows the table as it is.
class TTableChange {
public:
    explicit TTableChange(TGridModel &model) : model_(model) { model_.BeginTableChange(); }
    ~TTableChange() { model_.EndTableChange(); }
    TTableChange(const TTableChange &) = delete;
    TTableChange &operator=(const TTableChange &) = delete;

private:
    TGridModel &model_;
};

} // namespace vimorel
