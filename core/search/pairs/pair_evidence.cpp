#include "search/pairs/pair_evidence.h"

#include "search/pairs/pair_search.h"
#include "support/key_set.h"
#include "support/radix_sort.h"
#include "support/trimmed.h"

#include <algorithm>

namespace vimorel::pairs {

namespace {

void AppendFoldedWords(std::string_view text, std::string &out, std::string &scratch) {
    FoldNameInto(text, kFoldAll, scratch);
    for (const char c : scratch)
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80)
            out.push_back(c);
}

void AppendTelephoneDigits(std::string_view cell, std::string &out) {
    for (const char c : cell)
        if (c >= '0' && c <= '9')
            out.push_back(c);
    // +33 6 ..., 0033 6 ... and +33 (0)6 ... are 06 ...
    const bool international = cell.starts_with('+') || cell.starts_with("00");
    const std::size_t prefix = cell.starts_with('+') ? 2 : 4;
    if (international && out.size() > prefix && out.compare(0, prefix, prefix == 2 ? "33" : "0033") == 0) {
        out.erase(0, prefix);
        if (!out.starts_with('0'))
            out.insert(0, 1, '0');
    }
}

} // namespace

void EvidenceValueInto(const TCellTable &table, int row, int kind, std::string &out, std::string &scratch) {
    const TEvidenceKind &of = kEvidenceKinds[kind];
    out.clear();
    const std::string_view cell = Trimmed(CellOf(table, of.column, row), kSpaceAndTab);
    switch (of.value) {
    case TEvidenceValue::AsWritten:
        out.assign(cell);
        break;
    case TEvidenceValue::CaseAside:
        for (const char c : cell)
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
        break;
    case TEvidenceValue::TelephoneDigits:
        AppendTelephoneDigits(cell, out);
        break;
    case TEvidenceValue::FoldedWithPlace: {
        AppendFoldedWords(cell, out, scratch);
        if (out.empty())
            break;
        const std::size_t firstSize = out.size();
        out.push_back('\x1F');
        AppendFoldedWords(Trimmed(CellOf(table, of.secondColumn, row), kSpaceAndTab), out, scratch);
        if (out.size() == firstSize + 1)
            out.clear(); // an address without its town says nothing
        break;
    }
    }
}

void DropCommonValues(std::vector<TKey> &hashes, std::size_t rowsAfterHeader, unsigned parts,
                      std::vector<TKey> &values, std::vector<TKey> &spare) {
    FillInParts(values, rowsAfterHeader, parts, [&](unsigned, std::size_t begin, std::size_t end, TKey *out) {
        TKey *const start = out;
        for (std::size_t r = begin + 1; r < end + 1; ++r)
            if (hashes[r] != 0)
                *out++ = hashes[r];
        return static_cast<std::size_t>(out - start);
    });
    SortBy(
        values, spare, [](TKey h) { return h; }, parts > 1);
    std::vector<TKey> common;
    for (std::size_t i = 0; i < values.size();) {
        std::size_t j = i + 1;
        while (j < values.size() && values[j] == values[i])
            ++j;
        if (j - i > kCommonValueRows)
            common.push_back(values[i]);
        i = j;
    }
    if (common.empty())
        return;
    const TKeySet commonSet(common);
    ForParts(rowsAfterHeader, parts, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t r = begin + 1; r < end + 1; ++r)
            if (commonSet.Has(hashes[r]))
                hashes[r] = 0;
    });
}

unsigned TSharedEvidence::Of(const TCellTable &table, const TEvidenceHashes &hashes, int a, int b) {
    unsigned evidence = 0;
    for (int kind = 0; kind < kPairEvidenceCount; ++kind)
        if (const TKey h = hashes.At(kind, a);
            h != 0 && h == hashes.At(kind, b) && SameValue(table, kind, a, b))
            evidence |= kEvidenceKinds[kind].bit;
    return evidence;
}

bool TSharedEvidence::SameValue(const TCellTable &table, int kind, int a, int b) {
    // A value is made from its cells alone: the same cells, the same value.
    const TEvidenceKind &of = kEvidenceKinds[kind];
    if (CellOf(table, of.column, a) == CellOf(table, of.column, b) &&
        (of.secondColumn == kNoColumn ||
         CellOf(table, of.secondColumn, a) == CellOf(table, of.secondColumn, b)))
        return true;
    EvidenceValueInto(table, a, kind, valueA_, scratch_);
    EvidenceValueInto(table, b, kind, valueB_, scratch_);
    return valueA_ == valueB_;
}

} // namespace vimorel::pairs
