#pragma once
// The list of likely pairs as the wider search's window shows it: a model over
// the search's result (no item per cell, a cell made only when the view asks
// for it), filtered and sorted through a vector of pair indexes, so that half
// a million pairs scroll, filter and sort without a copy of the pairs.

#include "likely_pairs.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <vector>

namespace vimorel {

class TPairListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        kStrength,
        kGroup,
        kReasons,
        kEvidence,
        kInReport,
        kLastName1,
        kFirstName1,
        kLastName2,
        kFirstName2,
        kDecision,
        kColumnCount
    };

    // What the view keeps: the pairs this strong or stronger, those without a
    // decision only if `hideDecided`, and those whose either name holds
    // `name` (case and accents aside; empty: every pair).
    struct TFilter {
        TPairStrength weakest = TPairStrength::Weak;
        bool hideDecided = false;
        QString name;
    };
    // The pairs shown, of each strength, and those of them decided.
    struct TCounts {
        std::size_t shown = 0;
        std::array<std::size_t, 3> strengths{};
        std::size_t decided = 0;
    };

    explicit TPairListModel(const TCellTable &table, QObject *parent = nullptr);

    // A new list, each pair with its decision; the filter and the sort stay.
    void SetPairs(TLikelyPairs pairs, std::vector<TDecision> decisions);
    void SetDecisions(std::vector<TDecision> decisions);
    const TLikelyPairs &Pairs() const { return pairs_; }
    const TFilter &Filter() const { return filter_; }
    void SetFilter(TFilter filter);

    // The pair (an index into Pairs().pairs) shown at `row`, and the row of a pair, -1 when not shown.
    int PairAt(int row) const { return shown_[static_cast<std::size_t>(row)]; }
    int RowOf(int pair) const;
    TDecision DecisionOf(int pair) const { return decisions_[static_cast<std::size_t>(pair)]; }
    // Records a pair's decision; with hideDecided, a decided pair leaves the view.
    void SetDecision(int pair, TDecision decision);
    // The same for many pairs at once (the view is read anew once).
    void SetDecision(const std::vector<int> &pairs, TDecision decision);
    const TCounts &Counts() const { return counts_; }

    // A row's cells as the view shows them, and the headers.
    QStringList RowCells(int row) const;
    static QStringList Headers();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Column -1: the list's own order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    bool Keeps(int pair, const std::string &foldedName) const;
    // Within a reset: order_ made anew by the sort column, then shown_ from it.
    void SortOrder();
    void Refilter();
    QString Cell(int pair, int column) const;

    const TCellTable &table_;
    TLikelyPairs pairs_;
    std::vector<TDecision> decisions_;
    std::vector<int> order_; // every pair, in the sort's order
    std::vector<int> shown_; // the pairs the filter keeps, in that order
    std::vector<int> rowOf_; // per pair, its row in shown_, -1 when hidden
    TFilter filter_;
    TCounts counts_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// A Windows-1252 text folded as the name field compares: the core's fold
// of case, accents and ligatures (kFoldLetters, name_folding.h): capitals,
// no accents, Œ as OE (each byte gives none, one or two letters).
std::string FoldedName(std::string_view cp1252);
// The same for what the user typed.
std::string FoldedName(const QString &text);

// The decision's word in the list and the decisions file, empty for none.
QString DecisionText(TDecision decision);

} // namespace vimorel
