/*
 * Builds the rich text of a pair's comparison, as one string and with no state kept between calls.
 * PairComparisonHtml walks the columns once, taking each header from row 0 and the values from the
 * pair's two rows. When a last or first name differs, its two cells come from
 * MarkDifferingLetters, which finds the longest common subsequence and has Marked tag the letters
 * outside it. Both routes escape the cell text exactly once.
 */
#include "pair_comparison.h"

#include "export_layout.h"
#include "likely_pairs.h"
#include "qt_text.h"

#include <vector>

namespace vimorel {

namespace {

// Needs one flag per UTF-16 unit of the text. A run of differing letters shares one pair of tags:
// flags 1,0,0,1 open the tag before the second letter and close it before the fourth.
QString Marked(const QString &text, const std::vector<bool> &common) {
    QString html;
    bool open = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!common[static_cast<std::size_t>(i)] && !open) {
            html += QLatin1String(kDifferingLetterTag);
            open = true;
        } else if (common[static_cast<std::size_t>(i)] && open) {
            // Closes the tags of kDifferingLetterTag in reverse order, so the two must change
            // together.
            html += QStringLiteral("</b></u>");
            open = false;
        }
        html += QString(text[i]).toHtmlEscaped();
    }
    // A run that reaches the end of the text is still open here.
    if (open)
        html += QStringLiteral("</b></u>");
    return html;
}

} // namespace

TMarkedTexts MarkDifferingLetters(const QString &first, const QString &second) {
    // Names are short: the quadratic table of a longest common subsequence costs nothing.
    const std::size_t n = static_cast<std::size_t>(first.size()), m = static_cast<std::size_t>(second.size());
    // at(i, j) is the common length of what follows position i in one text and j in the other. The
    // extra row and column stay 0 for the empty ends, so i + 1 and j + 1 need no bounds test.
    std::vector<int> lengths((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> int & { return lengths[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            at(i, j) = first[static_cast<qsizetype>(i)] == second[static_cast<qsizetype>(j)]
                           ? at(i + 1, j + 1) + 1
                           : std::max(at(i + 1, j), at(i, j + 1));
    std::vector<bool> inFirst(n, false), inSecond(m, false);
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (first[static_cast<qsizetype>(i)] == second[static_cast<qsizetype>(j)]) {
            inFirst[i++] = true;
            inSecond[j++] = true;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return {Marked(first, inFirst), Marked(second, inSecond)};
}

QString PairComparisonHtml(const TCellTable &table, const TPair &pair) {
    // Two tables side by side, each with half the columns: the whole export shows without scrolling.
    const QString head =
        QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\" border=\"1\">"
                       "<tr><th align=\"left\">Colonne</th><th align=\"left\">Compte 1</th>"
                       "<th align=\"left\">Compte 2</th><th align=\"left\">Accord</th></tr>");
    // Rounded up, so that an odd count puts the extra column on the left: 9 columns give 5 and 4.
    const int half = (table.ColCount() + 1) / 2;
    QString html =
        QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">") + head;
    for (int c = 0; c < table.ColCount(); ++c) {
        if (c == half)
            html += QStringLiteral("</table></td><td width=\"16\"></td><td valign=\"top\">") + head;
        const QString header = Cp1252ToQString(ShownCell(table, c, 0));
        const QString one = Cp1252ToQString(ShownCell(table, c, pair.first));
        const QString two = Cp1252ToQString(ShownCell(table, c, pair.second));
        const bool agreeing = IsAgreeingColumn(c, pair.evidence);
        QString cell1 = one.toHtmlEscaped(), cell2 = two.toHtmlEscaped();
        if ((c == column::kLastName || c == column::kFirstName) && one != two) {
            const TMarkedTexts marked = MarkDifferingLetters(one, two);
            cell1 = marked.first;
            cell2 = marked.second;
        }
        // Evidence takes precedence over plain equality, and two empty cells get no mark.
        QString agreement;
        if (agreeing)
            agreement = QString::fromUtf8(kAgreeingMark);
        else if (!one.isEmpty() && one == two)
            agreement = QStringLiteral("=");
        html += agreeing ? QStringLiteral("<tr style=\"background-color:#dcefdc\">") : QStringLiteral("<tr>");
        // One arg call with all four texts replaces the places in a single pass; chained calls
        // would also replace a "%2" that came from a cell.
        html += QStringLiteral("<td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                    .arg(header.toHtmlEscaped(), cell1, cell2, agreement);
    }
    html += QStringLiteral("</table></td></tr></table>");
    return html;
}

} // namespace vimorel
