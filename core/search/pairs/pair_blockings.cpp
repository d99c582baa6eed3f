#include "search/pairs/pair_blockings.h"

#include "search/pairs/pair_candidate.h"
#include "search/pairs/pair_evidence.h"
#include "support/key_groups.h"
#include "support/parallel_parts.h"
#include "support/radix_sort.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <span>

namespace vimorel::pairs {

namespace {

// From the blocking after kBaseBlocking on, a row whose keys there are its
// keys of kBaseBlocking is "plain": two plain rows that agree there agree in
// kBaseBlocking too, and that pair is left to it. So such a blocking takes
// only the groups that hold a row that is not plain: the rows that are not,
// and the plain ones whose key one of those has (through a bit table of the
// keys; a key that only shares its bit costs a row, no pair).
constexpr std::size_t kBaseBlocking = 1;
constexpr std::size_t kMarkedBlockings = kBlockingCount - kBaseBlocking - 1;

class TKeyBits {
public:
    explicit TKeyBits(std::size_t rows) {
        while (shift_ > 8 && (std::size_t{1} << (32 - shift_)) < 8 * rows)
            --shift_;
        words_ = std::make_unique<std::atomic<std::uint64_t>[]>((std::size_t{1} << (32 - shift_)) / 64 + 1);
    }
    void Set(TKey key) {
        const TKey bit = key >> shift_;
        words_[bit / 64].fetch_or(std::uint64_t{1} << (bit % 64), std::memory_order_relaxed);
    }
    bool Has(TKey key) const {
        const TKey bit = key >> shift_;
        return (words_[bit / 64].load(std::memory_order_relaxed) >> (bit % 64) & 1) != 0;
    }

private:
    int shift_ = 32;
    std::unique_ptr<std::atomic<std::uint64_t>[]> words_;
};

TKey BlockingKey(const TBlocking &blocking, const TPairKeys &k) {
    return Mix(k.last[blocking.last], k.first[blocking.first]);
}

bool Plain(const TBlocking &blocking, const TPairKeys &k) {
    const TBlocking &base = kBlockings[kBaseBlocking];
    return k.last[blocking.last] == k.last[base.last] && k.first[blocking.first] == k.first[base.first];
}

// The coarse keys pair empty names as the window does; the folded ones leave
// a name that folds to nothing alone.
bool Taken(std::size_t c, const TPairKeys &k) {
    return c == 0 || (k.last[kBlockings[c].last] != kEmptyKey && k.first[kBlockings[c].first] != kEmptyKey);
}

// The bits of the keys of the rows that are not plain in each blocking in `blockings`.
void MarkKeys(const TRowKeys &keys, std::span<const std::size_t> blockings, std::span<TKeyBits *const> bits,
              unsigned parts) {
    ForParts(keys.RowsAfterHeader(), parts, [&](unsigned, std::size_t begin, std::size_t end) {
        for (int r = 1 + static_cast<int>(begin); r < 1 + static_cast<int>(end); ++r) {
            const TPairKeys k = keys.Keys(r);
            for (std::size_t i = 0; i < blockings.size(); ++i)
                if (const TBlocking &b = kBlockings[blockings[i]]; Taken(blockings[i], k) && !Plain(b, k))
                    bits[i]->Set(BlockingKey(b, k));
        }
    });
}

// The groups of blocking c, made in `entries` (with `spare` to sort them)
// and copied out; `bits` for one after kBaseBlocking.
TBlockingGroups::TRowEntries GroupBlocking(const TRowKeys &keys, std::size_t c, const TKeyBits *bits,
                                           std::vector<TRowEntry> &entries, std::vector<TRowEntry> &spare) {
    const TBlocking &blocking = kBlockings[c];
    FillInParts(entries, keys.RowsAfterHeader(), 1,
                [&](unsigned, std::size_t begin, std::size_t end, TRowEntry *out) {
                    TRowEntry *const start = out;
                    for (int r = 1 + static_cast<int>(begin); r < 1 + static_cast<int>(end); ++r)
                        if (const TPairKeys k = keys.Keys(r);
                            Taken(c, k) &&
                            (!bits || !Plain(blocking, k) || bits->Has(BlockingKey(blocking, k))))
                            *out++ = {BlockingKey(blocking, k), r};
                    return static_cast<std::size_t>(out - start);
                });
    SortBy(
        entries, spare, [](const TRowEntry &e) { return e.key; }, false);
    TBlockingGroups::TRowEntries groups;
    ForEachGroup(entries, [&](std::size_t begin, std::size_t end) {
        groups.entries.insert(groups.entries.end(), entries.begin() + static_cast<std::ptrdiff_t>(begin),
                              entries.begin() + static_cast<std::ptrdiff_t>(end));
        groups.pairs += std::uint64_t{end - begin} * (end - begin - 1) / 2;
    });
    return groups;
}

// The candidates of blocking c from its groups in entries [from, to).
void FindInBlocking(const TRowKeys &keys, std::size_t c, const std::vector<TRowEntry> &entries,
                    std::size_t from, std::size_t to, const TFirstFailure &failure,
                    std::vector<TCandidate> &found) {
    ForEachGroupIn(entries, from, to, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end && !failure.Failed(); ++i)
            for (std::size_t j = i + 1; j < end; ++j) {
                const int a = entries[i].row, b = entries[j].row; // a < b: the sort keeps row order
                if (IsBlockingCandidate(keys, c, a, b))
                    found.push_back({a, b, TJoin::Agree, static_cast<std::uint8_t>(c)});
            }
    });
}

// A small table: the common values dropped, then each blocking in turn, in the same buffers.
TBlockingGroups GroupOneAfterAnother(const TRowKeys &keys, TEvidenceHashes &evidence) {
    std::vector<TKey> values, spare;
    for (auto &hashes : evidence.ofKind)
        DropCommonValues(hashes, keys.RowsAfterHeader(), 1, values, spare);
    TBlockingGroups groups;
    std::vector<TRowEntry> entries, entrySpare;
    for (std::size_t c = 0; c < kBlockingCount; ++c) {
        std::optional<TKeyBits> bits;
        if (c > kBaseBlocking) {
            bits.emplace(static_cast<std::size_t>(keys.rows));
            TKeyBits *const marked[] = {&*bits};
            MarkKeys(keys, std::span<const std::size_t>(&c, 1), marked, 1);
        }
        groups.of[c] = GroupBlocking(keys, c, bits ? &*bits : nullptr, entries, entrySpare);
    }
    return groups;
}

// A large table: every blocking and every kind's common values side by side, each on one thread.
TBlockingGroups GroupSideBySide(const TRowKeys &keys, TEvidenceHashes &evidence, unsigned parts) {
    std::array<std::size_t, kMarkedBlockings> marked{};
    std::vector<TKeyBits> bits;
    std::array<TKeyBits *, kMarkedBlockings> bitsOf{};
    for (std::size_t i = 0; i < kMarkedBlockings; ++i) {
        marked[i] = kBaseBlocking + 1 + i;
        bits.emplace_back(static_cast<std::size_t>(keys.rows));
    }
    for (std::size_t i = 0; i < kMarkedBlockings; ++i)
        bitsOf[i] = &bits[i];
    MarkKeys(keys, marked, bitsOf, parts);
    // The tasks' buffers are taken here, from the memory the load gave back.
    const std::size_t rows = keys.RowsAfterHeader();
    std::array<std::pair<std::vector<TRowEntry>, std::vector<TRowEntry>>, kBlockingCount> entries;
    std::array<std::pair<std::vector<TKey>, std::vector<TKey>>, kPairEvidenceCount> values;
    for (auto &[one, other] : entries) {
        one.reserve(rows);
        other.reserve(rows);
    }
    for (auto &[one, other] : values) {
        one.reserve(rows);
        other.reserve(rows);
    }
    TBlockingGroups groups;
    RunTasks(kBlockingCount + kPairEvidenceCount, true, [&](unsigned t) {
        if (t < kBlockingCount) {
            auto &[one, other] = entries[t];
            groups.of[t] = GroupBlocking(keys, t, t > kBaseBlocking ? bitsOf[t - kBaseBlocking - 1] : nullptr,
                                         one, other);
            one = {};
            other = {};
        } else {
            auto &[one, other] = values[t - kBlockingCount];
            DropCommonValues(evidence.ofKind[t - kBlockingCount], rows, 1, one, other);
            one = {};
            other = {};
        }
    });
    return groups;
}

} // namespace

TBlockingGroups GroupByBlockings(const TRowKeys &keys, TEvidenceHashes &evidence) {
    if (const unsigned parts = PartsFor(static_cast<std::size_t>(keys.rows)); parts == 1)
        return GroupOneAfterAnother(keys, evidence);
    else
        return GroupSideBySide(keys, evidence, parts);
}

std::array<std::vector<std::size_t>, kBlockingCount> CutBlockings(const TBlockingGroups &groups,
                                                                  unsigned parts) {
    std::array<std::vector<std::size_t>, kBlockingCount> cuts;
    for (std::size_t c = 0; c < kBlockingCount; ++c) {
        const std::vector<TRowEntry> &entries = groups.of[c].entries;
        cuts[c] = CutsBetween(entries.size(), parts,
                              [&](std::size_t i) { return entries[i].key == entries[i - 1].key; });
    }
    return cuts;
}

void FindAgreeingNames(const TRowKeys &keys, const TBlockingGroups &groups,
                       std::vector<TCandidate> &candidates) {
    const unsigned parts = PartsFor(static_cast<std::size_t>(keys.rows));
    TFirstFailure failure;
    if (parts == 1) {
        for (std::size_t c = 0; c < kBlockingCount; ++c)
            FindInBlocking(keys, c, groups.of[c].entries, 0, groups.of[c].entries.size(), failure,
                           candidates);
        return;
    }
    // Each blocking cut into parts (the first blockings hold most rows), all
    // the parts side by side, their candidates then put end to end in the
    // order of the blockings.
    const auto cuts = CutBlockings(groups, parts);
    std::vector<std::vector<TCandidate>> found(kBlockingCount * parts);
    RunTasks(static_cast<unsigned>(found.size()), true, [&](unsigned t) {
        const std::size_t c = t / parts, p = t % parts;
        failure.Watch([&] {
            FindInBlocking(keys, c, groups.of[c].entries, cuts[c][p], cuts[c][p + 1], failure, found[t]);
        });
    });
    AppendParts(found, candidates);
}

} // namespace vimorel::pairs
