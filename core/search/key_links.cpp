#include "search/key_links.h"

#include "export_layout.h"

#include "search/name_normalization.h"
#include "support/made_ahead.h"
#include "support/prefetch.h"
#include "table/table_fill_ahead.h"

#include <algorithm>
#include <array>
#include <bit>        // hash table size
#include <cstring>    // memcpy
#include <functional> // std::hash of the keys
#include <string>
#include <string_view>

namespace vimorel {

namespace {

// The rows of a sorted table lie all over memory, and nearly every read of
// their cells and texts misses the cache. A loop that branches on the bytes it
// reads (normalizing a name, converting a line) waits for each miss in turn; a
// loop that only fetches and moves bytes keeps many misses in flight. So rows
// are taken a block at a time: their cells and texts are fetched and copied
// together first, then worked on from the copy.
constexpr int kNameBlockRows = 1024;
constexpr std::size_t kCopiedNameBytes = 32; // of each name; a longer one is read where it lies

struct TCopiedName {
    TCellRef ref;
    std::array<char, kCopiedNameBytes> bytes;
    std::string_view Text(const TCellTable &table) const {
        return ref.Size() <= kCopiedNameBytes ? std::string_view(bytes.data(), ref.Size()) : table.Text(ref);
    }
};

using TNameBlock = std::vector<TCopiedName>; // last, first, last, ... of up to kNameBlockRows rows

// Copies the names of rows [first, first + block.size() / 2).
void CopyNames(const TCellTable &table, int first, TNameBlock &block) {
    for (std::size_t n = 0; n < block.size(); n += 2) {
        const int row = first + static_cast<int>(n / 2);
        block[n].ref = table.CellRef(column::kLastName, row);
        block[n + 1].ref = table.CellRef(column::kFirstName, row);
    }
    for (const TCopiedName &name : block)
        Prefetch(table.Text(name.ref).data());
    for (TCopiedName &name : block) {
        const std::string_view text = table.Text(name.ref);
        std::memcpy(name.bytes.data(), text.data(), std::min(text.size(), kCopiedNameBytes));
    }
}

constexpr int kEmptyKeyInitial = 256;
int Initial(std::string_view lastNameKey) {
    return lastNameKey.empty() ? kEmptyKeyInitial : static_cast<unsigned char>(lastNameKey.front());
}

} // namespace

void FillNameTable(const TCellTable &table, TCellTable &nameTable) {
    const int rows = table.RowCount();
    nameTable.Clear();
    nameTable.SetColCount(kFirstNameKeyColumn + 1);
    nameTable.Reserve(static_cast<std::size_t>(rows),
                      static_cast<std::size_t>(rows) * (kFirstNameKeyColumn + 1));
    // The name table is written front to back: its fresh pages are faulted in
    // on another thread meanwhile.
    TTableFillAhead fillAhead(nameTable);
    const std::size_t blockCount = (static_cast<std::size_t>(rows) + kNameBlockRows - 2) / kNameBlockRows;
    TMadeAhead<TNameBlock> blocks(
        rows >= kMadeAheadFromRows, [&table, rows, blockCount](std::size_t b, TNameBlock &block) {
            if (b >= blockCount)
                return false;
            const int first = 1 + static_cast<int>(b) * kNameBlockRows;
            block.resize(2 * static_cast<std::size_t>(std::min(kNameBlockRows, rows - first)));
            CopyNames(table, first, block);
            return true;
        });
    std::string key;
    for (std::size_t b = 0; b < blockCount; ++b) {
        const TNameBlock &names = blocks.Take(b);
        for (std::size_t n = 0; n < names.size(); n += 2) {
            nameTable.SetRowCount(nameTable.RowCount() + 1);
            nameTable.AppendCellToLastRow(TCellRef{}); // column 0 is not used
            NormalizeNameInto(names[n].Text(table), key);
            nameTable.AppendCellToLastRow(nameTable.StoreText(key));
            NormalizeNameInto(names[n + 1].Text(table), key);
            nameTable.AppendCellToLastRow(nameTable.StoreText(key));
        }
        blocks.Done(b);
        fillAhead.Filled();
    }
}

// Through an open-addressing table that maps the keys to the latest row
// holding them. The hashes are computed first so that the slot of a later row
// can be fetched while this one is placed.
TKeyLinks::TKeyLinks(const TCellTable &nameTable) {
    constexpr int kReadAhead = 16;
    const auto lastName = [&nameTable](int r) { return nameTable.Cells(kLastNameKeyColumn, r); };
    const auto firstName = [&nameTable](int r) { return nameTable.Cells(kFirstNameKeyColumn, r); };
    const int rows = nameTable.RowCount();
    next_.assign(static_cast<std::size_t>(rows), kNone);
    const std::hash<std::string_view> hash;
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(rows));
    for (int r = 1; r < rows; ++r)
        hashes[static_cast<std::size_t>(r)] = hash(lastName(r)) * 0x9E3779B97F4A7C15u ^ hash(firstName(r));

    struct TSlot {
        int row = kNone;
        std::uint32_t tag = 0; // high half of the hash, checked before the keys
    };
    const std::size_t mask = std::bit_ceil(static_cast<std::size_t>(rows) * 2) - 1;
    std::vector<TSlot> slots(mask + 1);
    int runStart = 1;
    for (int r = 1; r < rows; ++r) {
        if (r + kReadAhead < rows)
            Prefetch(&slots[hashes[static_cast<std::size_t>(r + kReadAhead)] & mask]);
        const std::string_view last = lastName(r), first = firstName(r);
        if (r > 1 && Initial(last) != Initial(lastName(r - 1)))
            runStart = r;
        const std::uint64_t h = hashes[static_cast<std::size_t>(r)];
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        std::size_t s = h & mask;
        for (; slots[s].row != kNone; s = (s + 1) & mask) {
            const int p = slots[s].row;
            if (slots[s].tag == tag && lastName(p) == last && firstName(p) == first) {
                // Equal keys share their initial, so p is in this run unless
                // a row of another initial lies between them.
                if (p >= runStart)
                    next_[static_cast<std::size_t>(p)] = r;
                break;
            }
        }
        slots[s] = TSlot{r, tag};
    }
}

std::uint64_t TKeyLinks::CountPairs() const {
    std::vector<std::uint32_t> later(next_.size(), 0); // rows after r in its chain
    std::uint64_t pairs = 0;
    for (std::size_t r = next_.size(); r-- > 1;) {
        if (const int next = next_[r]; next != kNone)
            later[r] = later[static_cast<std::size_t>(next)] + 1;
        pairs += later[r];
    }
    return pairs;
}

} // namespace vimorel
