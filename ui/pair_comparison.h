#pragma once
// The two accounts of a pair side by side, as the wider search's window shows
// them below its list: every column of the export with its header and each
// row's value, the fields whose agreement is the pair's evidence marked, and
// in the names the letters that one spelling has and the other lacks.

#include "search/pairs/pair_search.h"
#include "table/cell_table.h"

#include <QString>

namespace vimorel {

// Rich text (HTML) of the comparison: one line per column of the export.
QString PairComparisonHtml(const TCellTable &table, const TPair &pair);

// The two texts as HTML, each letter that is not part of a longest sequence
// of letters common to both marked.
struct TMarkedTexts {
    QString first, second;
};
TMarkedTexts MarkDifferingLetters(const QString &first, const QString &second);

// The mark of a field that agrees, and the text of a marked letter's tag.
inline constexpr char kAgreeingMark[] = "✔ preuve";
inline constexpr char kDifferingLetterTag[] = "<u><b>";

} // namespace vimorel
