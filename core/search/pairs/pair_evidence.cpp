/*
 * Turns a row's fields into texts that can be compared, hashes them, and confirms on the texts
 * what equal hashes suggest. The hashing and the check read a field through the same per-kind
 * function, so they agree on what its value is. Over-common values have to be dropped from the
 * hashes before pairs are compared, since a hash of 0 is what makes a field count for nothing. A
 * rewritten text lives in the caller's buffer until its next use.
 */
#include "search/pairs/pair_evidence.h"

#include "search/pairs/name_folding.h"
#include "search/pairs/pair_search.h"
#include "support/key_set.h"
#include "support/radix_sort.h"
#include "support/trimmed.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vimorel::pairs {

namespace {

// Room for at least `size` bytes at the start of `room`, whose size only
// grows, so that a value is written with no allocation and no fill.
char *RoomFor(std::string &room, std::size_t size) {
    // Growing may move the buffer, so a view from an earlier call must not be used after this one.
    if (room.size() < size)
        room.resize(size);
    return room.data();
}

std::string_view TelephoneDigits(std::string_view cell, std::string &room) {
    char *const digits = RoomFor(room, cell.size());
    char *end = digits;
    for (const char c : cell)
        if (c >= '0' && c <= '9')
            *end++ = c;
    std::string_view out(digits, static_cast<std::size_t>(end - digits));
    // +33 6 ..., 0033 6 ... and +33 (0)6 ... are 06 ...: the country's
    // digits dropped, a 0 written over the last of them where one is missing.
    const bool international = cell.starts_with('+') || cell.starts_with("00");
    const std::size_t prefix = cell.starts_with('+') ? 2 : 4;
    // The strict size test leaves at least one digit after the prefix: a cell of "+33" alone stays
    // 33.
    if (international && out.size() > prefix && out.substr(0, prefix) == (prefix == 2 ? "33" : "0033")) {
        out.remove_prefix(prefix);
        if (!out.starts_with('0')) {
            // "+33 6 12" gives 33612, cut to 612; the 0 goes over the second 3 and the view steps
            // back onto it, reading 0612.
            digits[prefix - 1] = '0';
            out = {digits + prefix - 1, out.size() + 1};
        }
    }
    return out;
}

// EvidenceValueOf of kind `Kind`, made for that kind alone: a row's five
// values then cost no look-up of their kind and no switch on it.
template <std::size_t Kind> std::string_view ValueOf(const TCellTable &table, int row, std::string &room) {
    constexpr TEvidenceKind of = kEvidenceKinds[Kind];
    const std::string_view cell = Trimmed(CellOf(table, of.column, row), kSpaceAndTab);
    switch (of.value) {
    case TEvidenceValue::AsWritten:
        return cell;
    case TEvidenceValue::CaseAside: {
        char *const out = RoomFor(room, cell.size());
        // Only A to Z are lowered: accented capitals stay as they are, so É and é differ.
        for (std::size_t i = 0; i < cell.size(); ++i)
            out[i] = cell[i] >= 'A' && cell[i] <= 'Z' ? static_cast<char>(cell[i] + 32) : cell[i];
        return {out, cell.size()};
    }
    case TEvidenceValue::TelephoneDigits:
        return TelephoneDigits(cell, room);
    case TEvidenceValue::FoldedWithPlace: {
        const std::string_view place = Trimmed(CellOf(table, of.secondColumn, row), kSpaceAndTab);
        // Asked for once for both texts, as a second call could move the first; it allows two
        // bytes for each byte read, plus the separator.
        char *const out = RoomFor(room, 2 * (cell.size() + place.size()) + 1);
        char *end = FoldedWordsAt(cell, out);
        if (end == out)
            return {};
        *end++ = '\x1F';
        char *const placeAt = end;
        end = FoldedWordsAt(place, end);
        if (end == placeAt)
            return {}; // an address without its town says nothing
        return {out, static_cast<std::size_t>(end - out)};
    }
    }
    return {};
}

// Each kind's ValueOf, made for its kind, in the order of the kinds.
template <std::size_t... Kind>
constexpr std::array<std::string_view (*)(const TCellTable &, int, std::string &), sizeof...(Kind)>
ValuesOfKinds(std::index_sequence<Kind...>) {
    return {&ValueOf<Kind>...};
}
constexpr auto kValueOf = ValuesOfKinds(std::make_index_sequence<kPairEvidenceCount>{});

// The comma fold goes through the kinds in order and hashes each value before the next one
// overwrites `room`, so one buffer is enough.
template <std::size_t... Kind>
void HashesOf(const TCellTable &table, int row, std::string &room, std::span<TKey, kPairEvidenceCount> out,
              std::index_sequence<Kind...>) {
    ((out[Kind] = KeyHash(ValueOf<Kind>(table, row, room))), ...);
}

} // namespace

std::string_view EvidenceValueOf(const TCellTable &table, int row, int kind, std::string &room) {
    return kValueOf[static_cast<std::size_t>(kind)](table, row, room);
}

void EvidenceHashesOf(const TCellTable &table, int row, std::string &room,
                      std::span<TKey, kPairEvidenceCount> out) {
    HashesOf(table, row, room, out, std::make_index_sequence<kPairEvidenceCount>{});
}

void DropCommonValues(std::vector<TKey> &hashes, std::size_t rowsAfterHeader, unsigned parts,
                      std::vector<TKey> &values, std::vector<TKey> &spare) {
    // Row 0 is the header, hence the shift by one. Zeros are left out, being no value to count.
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
    // Sorting has put equal hashes side by side, so each run's length is its number of rows. A run
    // of exactly kCommonValueRows is kept; one row more makes it common.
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
    // Testing a's hash for 0 covers b's too, as they must be equal. A dropped value gives no
    // evidence even where the cells are identical.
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
    // Cells written differently can still agree, as the telephones "06 12" and "0612" do. Both
    // texts are needed at once, hence two buffers.
    return EvidenceValueOf(table, a, kind, roomA_) == EvidenceValueOf(table, b, kind, roomB_);
}

} // namespace vimorel::pairs
