#pragma once
// The list of likely pairs as the wider search's window shows it: a model over
// the window's store of pairs and decisions (TLikelyPairs, likely_pairs.h),
// which it reads and never changes (no item per cell, a cell made only when
// the view asks for it), filtered and sorted through a vector of pair
// indexes, so that half a million pairs scroll, filter and sort without a
// copy of the pairs or of their decisions.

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

    TPairListModel(const TCellTable &table, const TLikelyPairs &pairs, QObject *parent = nullptr);

    // The store's list was made anew (or dropped); the filter and the sort stay.
    void PairsChanged();
    // Any decision may have changed (a file opened, a journal taken back, decisions discarded).
    void DecisionsChanged();
    // The store recorded a decision on these pairs, the one pair of them
    // having had `before`; `renumbered`: the groups were numbered anew. With
    // hideDecided, a decided pair leaves the view; many pairs at once are read anew once.
    void DecisionMade(const std::vector<int> &pairs, TDecision before, bool renumbered);
    const TLikelyPairs &Pairs() const { return pairs_; }
    const TFilter &Filter() const { return filter_; }
    void SetFilter(TFilter filter);

    // The pair (an index into Pairs().Pairs()) shown at `row`, and the row of a pair, -1 when not shown.
    int PairAt(int row) const { return shown_[static_cast<std::size_t>(row)]; }
    int RowOf(int pair) const;
    const TPair &PairOf(int pair) const { return pairs_.Pairs()[static_cast<std::size_t>(pair)]; }
    TDecision DecisionOf(int pair) const { return pairs_.DecisionOf(pair); }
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
    const TLikelyPairs &pairs_;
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
