#include "search/report/key_links.h"

#include "export_layout.h"

#include "search/report/name_normalization.h"
#include "support/hash_partitions.h"
#include "support/large_memory.h"
#include "support/parallel_for.h"
#include "support/prefetch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>        // hash table size
#include <cstring>    // memcpy
#include <functional> // std::hash of the keys
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Below this many rows a slice costs less than starting a thread for it; a
// name table takes a text of its own per slice, of which it can hold a few
// hundred.
constexpr std::size_t kRowsPerSlice = 16384;
constexpr std::size_t kMaxSlices = 64;

constexpr int kEmptyKeyInitial = 256;
int Initial(std::string_view lastNameKey) {
    return lastNameKey.empty() ? kEmptyKeyInitial : static_cast<unsigned char>(lastNameKey.front());
}

} // namespace

void FillNameTable(const TCellTable &table, TCellTable &nameTable) {
    const int rows = table.RowCount();
    nameTable.Clear();
    nameTable.SetColCount(kFirstNameKeyColumn + 1);
    if (rows < 2)
        return;
    const auto dataRows = static_cast<std::size_t>(rows - 1);
    // Each slice of rows writes its keys into a text of its own that the name
    // table adopts (a key is never longer than its name), and its rows' cells
    // in place. Every table is cleared first, so the texts never run out.
    const std::size_t slices = std::min(SliceCount(dataRows, kRowsPerSlice), kMaxSlices);
    std::vector<std::size_t> bytes(slices, 0);
    RunSlices(dataRows, slices, [&](const TSlice &slice) {
        std::size_t size = 0;
        for (std::size_t r = slice.begin + 1; r < slice.end + 1; ++r)
            size += table.CellRef(column::kLastName, static_cast<int>(r)).Size() +
                    table.CellRef(column::kFirstName, static_cast<int>(r)).Size();
        bytes[slice.index] = size;
    });
    std::vector<char *> texts(slices);
    std::vector<TCellTable::TAdopted> adopted(slices);
    for (std::size_t k = 0; k < slices; ++k) {
        auto text = AllocateLargeBlock(bytes[k]);
        texts[k] = text.get();
        adopted[k] = nameTable.AdoptText(std::move(text), bytes[k]);
    }
    const std::size_t firstCell = nameTable.AppendUnwritten(dataRows, 3 * dataRows);
    RunSlices(dataRows, slices, [&](const TSlice &slice) {
        std::string key;
        std::size_t at = 0;
        const auto store = [&](std::string_view name) {
            NormalizeNameInto(name, key);
            std::memcpy(texts[slice.index] + at, key.data(), key.size());
            const TCellRef ref = TCellTable::RefInto(adopted[slice.index], at, key.size());
            at += key.size();
            return ref;
        };
        TNameBlock names;
        for (std::size_t b = slice.begin; b < slice.end; b += kNameBlockRows) {
            const int first = 1 + static_cast<int>(b);
            names.resize(2 * std::min<std::size_t>(kNameBlockRows, slice.end - b));
            CopyNames(table, first, names);
            for (std::size_t n = 0; n < names.size(); n += 2) {
                const int row = first + static_cast<int>(n / 2);
                const std::size_t cell = firstCell + 3 * static_cast<std::size_t>(row - 1);
                nameTable.SetCellAt(cell, TCellRef{}); // column 0 is not used
                nameTable.SetCellAt(cell + kLastNameKeyColumn, store(names[n].Text(table)));
                nameTable.SetCellAt(cell + kFirstNameKeyColumn, store(names[n + 1].Text(table)));
                nameTable.SetRowCells(row, cell, 3);
            }
        }
    });
}

// Through an open-addressing table that maps the keys to the latest row
// holding them. The hashes are computed first so that the slot of a later row
// can be fetched while this one is placed.
// One function: the hashes and the runs made first are what each partition
// reads as it links its rows.
TKeyLinks::TKeyLinks(const TCellTable &nameTable) {
    const auto lastName = [&nameTable](int r) { return nameTable.Cells(kLastNameKeyColumn, r); };
    const auto firstName = [&nameTable](int r) { return nameTable.Cells(kFirstNameKeyColumn, r); };
    const int rows = nameTable.RowCount();
    next_.assign(static_cast<std::size_t>(rows), kNone);
    opened_.assign(static_cast<std::size_t>(rows), 0);
    if (rows < 2)
        return;
    const auto dataRows = static_cast<std::size_t>(rows - 1);
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(rows));
    ParallelFor(dataRows, kRowsPerSlice, [&](const TSlice &slice) {
        const std::hash<std::string_view> hash;
        for (std::size_t r = slice.begin + 1; r < slice.end + 1; ++r)
            hashes[r] = hash(lastName(static_cast<int>(r))) * 0x9E3779B97F4A7C15u ^
                        hash(firstName(static_cast<int>(r)));
    });
    // The first row of each row's run.
    std::vector<int> runStart(static_cast<std::size_t>(rows), 1);
    for (int r = 2; r < rows; ++r)
        runStart[static_cast<std::size_t>(r)] =
            Initial(lastName(r)) != Initial(lastName(r - 1)) ? r : runStart[static_cast<std::size_t>(r - 1)];

    // Rows with equal keys fall into the same partition, linked in row order:
    // the links are those of the whole, whatever the partitions. A chain lies
    // in one partition, so the pairs its rows open are counted there too.
    std::atomic<std::uint64_t> pairs{0};
    const auto link = [&](std::span<const int> members) {
        constexpr std::size_t kReadAhead = 16;
        struct TSlot {
            int row = kNone;
            std::uint32_t tag = 0; // high half of the hash, checked before the keys
        };
        const std::size_t mask = std::bit_ceil(std::max<std::size_t>(members.size(), 8) * 2) - 1;
        std::vector<TSlot> slots(mask + 1);
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i + kReadAhead < members.size())
                Prefetch(&slots[hashes[static_cast<std::size_t>(members[i + kReadAhead])] & mask]);
            const int r = members[i];
            const std::uint64_t h = hashes[static_cast<std::size_t>(r)];
            const auto tag = static_cast<std::uint32_t>(h >> 32);
            std::size_t s = h & mask;
            for (; slots[s].row != kNone; s = (s + 1) & mask) {
                const int p = slots[s].row;
                // The keys are read only when the tags agree: a partition's
                // rows lie all over the table.
                if (slots[s].tag == tag && lastName(p) == lastName(r) && firstName(p) == firstName(r)) {
                    // Equal keys share their initial, so p is in this run unless
                    // a row of another initial lies between them.
                    if (p >= runStart[static_cast<std::size_t>(r)])
                        next_[static_cast<std::size_t>(p)] = r;
                    break;
                }
            }
            slots[s] = TSlot{r, tag};
        }
        std::uint64_t opened = 0;
        for (auto r = members.rbegin(); r != members.rend(); ++r) {
            const auto at = static_cast<std::size_t>(*r);
            if (const int next = next_[at]; next != kNone)
                opened_[at] = opened_[static_cast<std::size_t>(next)] + 1;
            opened += opened_[at];
        }
        pairs.fetch_add(opened, std::memory_order_relaxed);
    };
    ForEachHashPartition(hashes, kRowsPerSlice, link);
    pairs_ = pairs.load();
}

} // namespace vimorel
