/*
 * Presents the store's pairs to a Qt view through vectors of pair indexes. order_ holds every pair
 * in sort order, shown_ holds those the filter keeps, and rowOf_ leads back from a pair to its
 * row. A new list or a sort runs SortOrder and then Refilter, while a new filter or reloaded
 * decisions run Refilter alone; a decision on one pair is patched in place by DecisionMade. The
 * store sends no signals here, so whoever changes it must call the matching method afterwards.
 */
#include "pair_list_model.h"

#include "export_layout.h"
#include "qt_text.h"
#include "search/pairs/name_folding.h"
#include "support/parallel_for.h"
#include "support/text_codec.h"

#include <QColor>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace vimorel {

namespace {

// The name filter's fold: the core's, case, accents and ligatures aside.
const TFoldedBytes &FilterFold() {
    return FoldedBytes(kFoldLetters);
}

// "last first", folded, of one row, into `out` (room for twice the bytes):
// its size. The name filter runs it on every pair shown.
std::size_t FoldedFullName(const TCellTable &table, int row, std::vector<char> &out) {
    const std::string_view last = ShownCell(table, column::kLastName, row);
    const std::string_view first = ShownCell(table, column::kFirstName, row);
    // A byte folds to two letters at most, and the space adds one: 6 and 4 bytes need 21. The
    // writes below are unchecked and rely on this room.
    const std::size_t room = 2 * (last.size() + first.size()) + 1;
    // The buffer only grows, so bytes of an earlier row may remain past the returned size.
    if (out.size() < room)
        out.resize(room);
    const TFoldedBytes &bytes = FilterFold();
    char *to = out.data();
    auto append = [&](std::string_view text) {
        for (const char c : text) {
            const TFoldedByte &folded = bytes[static_cast<unsigned char>(c)];
            // Both bytes are copied whatever the count; only the count moves the pointer, and the
            // next write covers the surplus.
            to[0] = folded.bytes[0];
            to[1] = folded.bytes[1];
            to += folded.count;
        }
    };
    append(last);
    *to++ = ' ';
    append(first);
    return static_cast<std::size_t>(to - out.data());
}

// Names compared folded, byte after byte, without a copy.
int CompareFolded(std::string_view a, std::string_view b) {
    const TFoldedBytes &bytes = FilterFold();
    // Œ against OE shows why two positions are needed: after the O, ii is 1 with i still on Œ,
    // while j has moved on to the E.
    std::size_t i = 0, j = 0, ii = 0, jj = 0; // byte, and letter within its folded form
    while (i < a.size() && j < b.size()) {
        const TFoldedByte &fa = bytes[static_cast<unsigned char>(a[i])];
        const TFoldedByte &fb = bytes[static_cast<unsigned char>(b[j])];
        // A byte that folds to nothing must be skipped before the comparison: ii would never equal
        // a count of 0, and i would stay where it is.
        if (fa.count == 0) {
            ++i;
            continue;
        }
        if (fb.count == 0) {
            ++j;
            continue;
        }
        // Compared as unsigned, so that the order does not depend on whether char is signed.
        const unsigned char ca = static_cast<unsigned char>(fa.bytes[ii]);
        const unsigned char cb = static_cast<unsigned char>(fb.bytes[jj]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (++ii == fa.count)
            ii = 0, ++i;
        if (++jj == fb.count)
            jj = 0, ++j;
    }
    // With no difference found, the text with bytes left comes last: MARTIN against MARTINE gives
    // 0 - 1 = -1. A two-letter fold read halfway still counts as left over.
    return (i < a.size()) - (j < b.size());
}

// Indexed by TColumn, so the order must follow the enumeration. A column added there without a
// header here would compile and leave a null pointer.
constexpr const char *kHeaders[TPairListModel::kColumnCount] = {
    "Force", "Groupe", "Raisons", "Preuves", "Rapport", "Nom 1", "Prénom 1", "Nom 2", "Prénom 2", "Décision",
};

} // namespace

std::string FoldedName(std::string_view cp1252) {
    return FoldName(cp1252, kFoldLetters);
}

std::string FoldedName(const QString &text) {
    // In the table's encoding first, composed as typed letters are (é, not e
    // and its accent), then folded as the names are.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    // The view borrows the buffer of composed, which must live until the call returns.
    return FoldedName(Utf16ToCp1252(std::u16string_view(reinterpret_cast<const char16_t *>(composed.utf16()),
                                                        static_cast<std::size_t>(composed.size()))));
}

QString DecisionText(TDecision decision) {
    switch (decision) {
    case TDecision::Duplicate:
        return Cp1252ToQString(kDecisionDuplicate);
    case TDecision::NotDuplicate:
        return Cp1252ToQString(kDecisionNotDuplicate);
    default:
        return QString();
    }
}

// Keeps references to both, so the table and the store must outlive the model. It shows no rows
// until PairsChanged is called.
TPairListModel::TPairListModel(const TCellTable &table, const TLikelyPairs &pairs, QObject *parent)
    : QAbstractTableModel(parent), table_(table), pairs_(pairs) {}

void TPairListModel::PairsChanged() {
    beginResetModel();
    // Only the size matters here, as SortOrder writes every entry. It must run before Refilter,
    // which reads order_.
    order_.resize(pairs_.Pairs().size());
    SortOrder();
    Refilter();
    endResetModel();
}

// The sort order is kept: in a list sorted by decision or group, rows change place only at the
// next sort or new list.
void TPairListModel::DecisionsChanged() {
    beginResetModel();
    Refilter();
    endResetModel();
}

void TPairListModel::SetFilter(TFilter filter) {
    beginResetModel();
    filter_ = std::move(filter);
    Refilter();
    endResetModel();
}

bool TPairListModel::Keeps(int pair, const std::string &foldedName) const {
    const TPair &p = PairOf(pair);
    // A lower strength value is a stronger pair, so `weakest` is the highest value kept. These
    // cheap tests come before the names, which have to be read from the table and folded.
    if (static_cast<int>(p.strength) > static_cast<int>(filter_.weakest))
        return false;
    if (filter_.hideDecided && DecisionOf(pair) != TDecision::None)
        return false;
    if (foldedName.empty())
        return true;
    // Refilter calls this from several threads: each has its own buffer, reused from pair to pair.
    thread_local std::vector<char> name;
    // The two accounts are searched separately, so a match cannot start in one name and end in the
    // other.
    for (const int row : {p.first, p.second}) {
        const std::size_t size = FoldedFullName(table_, row, name);
        if (std::string_view(name.data(), size).find(foldedName) != std::string_view::npos)
            return true;
    }
    return false;
}

void TPairListModel::Refilter() {
    const std::string folded = FoldedName(filter_.name);
    shown_.clear();
    rowOf_.assign(pairs_.Pairs().size(), -1);
    counts_ = {};
    // The names are read in the table at random places: on many threads, their waits overlap.
    std::vector<std::uint8_t> keeps(order_.size());
    // Each index writes its own byte of keeps. A vector<bool> would pack neighbours together, and
    // threads setting them would race.
    ParallelFor(order_.size(), folded.empty() ? order_.size() + 1 : 8192, [&](const TSlice &slice) {
        for (std::size_t i = slice.begin; i < slice.end; ++i)
            keeps[i] = Keeps(order_[i], folded);
    });
    // Done in sequence, since a row number depends on how many pairs were kept before it. With
    // order_ 2, 0, 1 and pair 0 hidden, shown_ is 2, 1 and rowOf_ is -1, 1, 0.
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const int pair = order_[i];
        if (!keeps[i])
            continue;
        rowOf_[static_cast<std::size_t>(pair)] = static_cast<int>(shown_.size());
        shown_.push_back(pair);
        ++counts_.strengths[static_cast<std::size_t>(PairOf(pair).strength)];
        if (DecisionOf(pair) != TDecision::None)
            ++counts_.decided;
    }
    counts_.shown = shown_.size();
}

// Accepts an index outside the list, such as -1, and answers -1 for it.
int TPairListModel::RowOf(int pair) const {
    return pair >= 0 && static_cast<std::size_t>(pair) < rowOf_.size()
               ? rowOf_[static_cast<std::size_t>(pair)]
               : -1;
}

void TPairListModel::DecisionMade(const std::vector<int> &pairs, TDecision before, bool renumbered) {
    // `before` describes a single pair, so for any other number the view is rebuilt.
    if (pairs.size() != 1) {
        DecisionsChanged();
        return;
    }
    const int pair = pairs.front();
    const TDecision now = DecisionOf(pair);
    // Renumbering can touch any row, so the whole group column is announced, and before the early
    // return below. The empty test avoids a last row of -1.
    if (renumbered && !shown_.empty())
        Q_EMIT dataChanged(index(0, kGroup), index(static_cast<int>(shown_.size()) - 1, kGroup),
                           {Qt::DisplayRole});
    if (now == before)
        return;
    const int row = RowOf(pair);
    if (filter_.hideDecided && now != TDecision::None) {
        if (row >= 0) {
            // Qt requires this call before shown_ changes, and endRemoveRows once the rows and
            // counts agree again.
            beginRemoveRows(QModelIndex(), row, row);
            shown_.erase(shown_.begin() + row);
            rowOf_[static_cast<std::size_t>(pair)] = -1;
            // The rows below move up by one: when row 1 leaves 4, 7, 9, pair 9 goes from row 2 to
            // row 1.
            for (std::size_t r = static_cast<std::size_t>(row); r < shown_.size(); ++r)
                rowOf_[static_cast<std::size_t>(shown_[r])] = static_cast<int>(r);
            // counts_.decided needs no change: under hideDecided no shown pair had a decision.
            --counts_.strengths[static_cast<std::size_t>(PairOf(pair).strength)];
            --counts_.shown;
            endRemoveRows();
        }
        return;
    }
    if (row >= 0) {
        // Gives +1 for a first decision, -1 for a cleared one and 0 when one decision replaces
        // another.
        counts_.decided += (now != TDecision::None) - (before != TDecision::None);
        Q_EMIT dataChanged(index(row, kDecision), index(row, kDecision), {Qt::DisplayRole});
    }
}

// A valid parent is a cell, and the cells of a table have no children, hence 0 here and in
// columnCount.
int TPairListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TPairListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

// Takes an index into the store's pairs, not a row: callers convert with PairAt first.
QString TPairListModel::Cell(int pair, int column) const {
    const TPair &p = PairOf(pair);
    switch (column) {
    case kStrength:
        return Cp1252ToQString(StrengthText(p.strength));
    case kGroup:
        return QString::number(pairs_.GroupOf(pair));
    case kReasons:
        return Cp1252ToQString(ReasonsText(p.reasons));
    case kEvidence:
        return Cp1252ToQString(EvidenceText(p.evidence));
    case kInReport:
        return p.inReport ? QStringLiteral("oui") : QStringLiteral("non");
    case kLastName1:
        return Cp1252ToQString(ShownCell(table_, column::kLastName, p.first));
    case kFirstName1:
        return Cp1252ToQString(ShownCell(table_, column::kFirstName, p.first));
    case kLastName2:
        return Cp1252ToQString(ShownCell(table_, column::kLastName, p.second));
    case kFirstName2:
        return Cp1252ToQString(ShownCell(table_, column::kFirstName, p.second));
    case kDecision:
        return DecisionText(DecisionOf(pair));
    default:
        return QString();
    }
}

QStringList TPairListModel::RowCells(int row) const {
    QStringList cells;
    for (int c = 0; c < kColumnCount; ++c)
        cells += Cell(PairAt(row), c);
    return cells;
}

QStringList TPairListModel::Headers() {
    QStringList headers;
    for (const char *header : kHeaders)
        headers += QString::fromUtf8(header);
    return headers;
}

QVariant TPairListModel::data(const QModelIndex &index, int role) const {
    // Tested first because PairAt reads shown_ without a bounds check.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount)
        return QVariant();
    const int pair = PairAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return Cell(pair, index.column());
    case Qt::BackgroundRole: {
        // A discreet tint per strength: rose, sand, grey-blue.
        static const QColor kTints[] = {QColor(0xF7, 0xE1, 0xE1), QColor(0xF8, 0xEF, 0xD8),
                                        QColor(0xE9, 0xED, 0xF3)};
        // The strength value is the index: the strongest, being the lowest, takes the first tint,
        // and a further strength would need its own.
        return kTints[static_cast<std::size_t>(PairOf(pair).strength)];
    }
    case Qt::TextAlignmentRole:
        return index.column() == kGroup ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return QVariant();
    }
}

QVariant TPairListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers are left to the base class, which numbers them from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromUtf8(kHeaders[section]);
}

Qt::ItemFlags TPairListModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// A reset makes views drop their selection and current cell. A caller that wants them back must
// remember the pair and find its new row with RowOf.
void TPairListModel::sort(int column, Qt::SortOrder order) {
    beginResetModel();
    sortColumn_ = column;
    sortOrder_ = order;
    SortOrder();
    Refilter();
    endResetModel();
}

void TPairListModel::SortOrder() {
    const int column = sortColumn_;
    // Starting again from the store's order makes ties independent of earlier sorts, and is the
    // whole result for column -1.
    for (std::size_t i = 0; i < order_.size(); ++i)
        order_[i] = static_cast<int>(i);
    const auto &pairs = pairs_.Pairs();
    auto name = [&](int pair, int col, bool second) {
        const TPair &p = pairs[static_cast<std::size_t>(pair)];
        return ShownCell(table_, col, second ? p.second : p.first);
    };
    // Compares two pairs by the column; 0 when equal, and then the list's order stands.
    auto compare = [&](int a, int b) -> int {
        const TPair &pa = pairs[static_cast<std::size_t>(a)], &pb = pairs[static_cast<std::size_t>(b)];
        auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
        switch (column) {
        case kStrength:
            return cmp(static_cast<int>(pa.strength), static_cast<int>(pb.strength));
        case kGroup:
            return cmp(pairs_.GroupOf(a), pairs_.GroupOf(b));
        case kReasons:
            return cmp(pa.reasons, pb.reasons);
        case kEvidence:
            return cmp(pa.evidence, pb.evidence);
        case kInReport:
            // The operands are swapped because false sorts before true.
            return cmp(pb.inReport, pa.inReport); // "oui" first
        case kLastName1:
            return CompareFolded(name(a, column::kLastName, false), name(b, column::kLastName, false));
        case kFirstName1:
            return CompareFolded(name(a, column::kFirstName, false), name(b, column::kFirstName, false));
        case kLastName2:
            return CompareFolded(name(a, column::kLastName, true), name(b, column::kLastName, true));
        case kFirstName2:
            return CompareFolded(name(a, column::kFirstName, true), name(b, column::kFirstName, true));
        case kDecision:
            return cmp(static_cast<int>(DecisionOf(a)), static_cast<int>(DecisionOf(b)));
        default:
            return 0;
        }
    };
    if (column >= 0 && column < kColumnCount) {
        // Descending order tests for > 0 instead of reversing the ascending result, so that the
        // stable sort leaves equal pairs in the list's order both ways.
        if (sortOrder_ == Qt::AscendingOrder)
            std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return compare(a, b) < 0; });
        else
            std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return compare(a, b) > 0; });
    }
}

} // namespace vimorel
