#include "search/pairs/pair_edits.h"

#include "search/pairs/one_edit.h"
#include "support/key_groups.h"
#include "support/parallel_parts.h"
#include "support/prefetch.h"
#include "support/radix_sort.h"
#include "table/table_memory.h"

#include <algorithm>
#include <bit>
#include <span>
#include <string>
#include <utility>

namespace vimorel::pairs {

namespace {

// A variant that more distinct names share than this joins nothing: such a
// group comes only from very short or made-up names.
constexpr std::size_t kMostNamesPerVariant = 256;

struct TEditRow {
    TKey name, name2, same;
    int row;
};

// The rows that have both keys, ordered by name (both its hashes), then by the other key.
std::vector<TEditRow> EditRowsInOrder(const TRowKeys &keys, const TEditedName &edited, unsigned parts) {
    std::vector<TEditRow> rows, spare;
    FillInParts(rows, keys.RowsAfterHeader(), parts,
                [&](unsigned, std::size_t begin, std::size_t end, TEditRow *out) {
                    TEditRow *const start = out;
                    for (int r = 1 + static_cast<int>(begin); r < 1 + static_cast<int>(end); ++r) {
                        const TPairKeys k = keys.Keys(r);
                        const TNameKeys &name = k.Of(edited.name);
                        if (k[edited.same] != kEmptyKey && name[TNameText::Whole] != kEmptyKey)
                            *out++ = {name[TNameText::Whole], name.whole2, k[edited.same], r};
                    }
                    return static_cast<std::size_t>(out - start);
                });
    // By the name's first hash, then within each run of one (a few rows, a
    // common name's some thousands) by the rest: the rows were made in order,
    // so the row settles what the keys leave equal.
    SortBy(
        rows, spare, [](const TEditRow &e) { return e.name; }, parts > 1);
    SortRunsBy(
        rows, spare, parts, [](const TEditRow &x, const TEditRow &y) { return x.name == y.name; },
        [](const TEditRow &x, const TEditRow &y) {
            return x.name2 != y.name2 ? x.name2 < y.name2 : x.same < y.same;
        },
        [](const TEditRow &e) { return e.same; }, [](const TEditRow &e) { return e.name2; });
    return rows;
}

// The distinct names long enough for an edit: their rows, their texts one
// after another, and 64 bits of their rows' other keys, so that two names
// that share none are passed over without a look at their rows.
struct TDistinctNames {
    struct TName {
        std::size_t begin, end; // in the ordered rows
        std::size_t textEnd;    // in texts
    };
    std::vector<TName> names;
    std::vector<std::uint64_t> others;
    std::string texts;

    std::string_view Text(std::size_t n) const {
        const std::size_t begin = n == 0 ? 0 : names[n - 1].textEnd;
        return std::string_view(texts).substr(begin, names[n].textEnd - begin);
    }
};

// Made in parts of the rows cut between names, then put end to end.
TDistinctNames DistinctNames(const TCellTable &table, const std::vector<TEditRow> &rows, int column,
                             unsigned parts) {
    const auto sameName = [&](std::size_t i) {
        return rows[i].name == rows[i - 1].name && rows[i].name2 == rows[i - 1].name2;
    };
    const std::vector<std::size_t> cuts = CutsBetween(rows.size(), parts, sameName);
    std::vector<TDistinctNames> made(parts);
    RunTasks(parts, parts > 1, [&](unsigned p) {
        TDistinctNames &part = made[p];
        // Room for the most names the part can hold, so that none is moved.
        part.names.reserve(cuts[p + 1] - cuts[p]);
        part.others.reserve(cuts[p + 1] - cuts[p]);
        std::string scratch;
        // The rows are in the names' order, all over the table: their cells
        // are fetched some rows ahead (as the rows' keys are read).
        constexpr std::size_t kRowsAhead = 16, kTextsAhead = 8;
        for (std::size_t i = cuts[p]; i < cuts[p + 1];) {
            if (i + kRowsAhead < cuts[p + 1])
                TTableMemory::PrefetchRow(table, rows[i + kRowsAhead].row);
            if (i + kTextsAhead < cuts[p + 1])
                Prefetch(table.Text(table.CellRef(column, rows[i + kTextsAhead].row)).data());
            std::size_t j = i + 1;
            std::uint64_t mask = std::uint64_t{1} << (rows[i].same & 63);
            for (; j < cuts[p + 1] && sameName(j); ++j)
                mask |= std::uint64_t{1} << (rows[j].same & 63);
            FoldNameInto(table.Cells(column, rows[i].row), kFoldAll, scratch);
            if (scratch.size() + 1 >= kEditMinLength && scratch.size() <= kEditMaxLength) {
                part.texts += scratch;
                part.names.push_back({i, j, part.texts.size()});
                part.others.push_back(mask);
            }
            i = j;
        }
    });
    TDistinctNames all = std::move(made[0]);
    for (std::size_t p = 1; p < parts; ++p) {
        TDistinctNames &part = made[p];
        for (TDistinctNames::TName name : part.names) {
            name.textEnd += all.texts.size();
            all.names.push_back(name);
        }
        all.others.insert(all.others.end(), part.others.begin(), part.others.end());
        all.texts += part.texts;
        part = {};
    }
    return all;
}

// A variant of a name: the name itself (deleted == its size) or the name
// without its letter `deleted`, and the name's number.
struct TVariant {
    TKey key;
    std::uint32_t name;
};

// Calls take(text, deleted) for each variant of name n: the name, and the
// names one deletion away, a run of one letter giving one.
template <typename TTake> void EachVariant(const TDistinctNames &names, std::size_t n, TTake take) {
    const std::string_view text = names.Text(n);
    take(text, text.size());
    for (std::size_t d = 0; d < text.size(); ++d)
        if (d == 0 || text[d] != text[d - 1]) // else the same variant as the deletion before
            take(text, d);
}

// So that the variants take little room, they are made in rounds, each for
// the variants of some lengths and end letters (the same variant, the same round).
struct TRounds {
    std::size_t count;
    std::size_t Of(std::string_view text, std::size_t deleted) const {
        const std::size_t size = text.size() - (deleted < text.size());
        const auto front = static_cast<unsigned char>(text[deleted == 0 ? 1 : 0]);
        const auto back =
            static_cast<unsigned char>(text[deleted + 1 == text.size() ? text.size() - 2 : text.size() - 1]);
        return (size + 31 * front + 7 * back) % count;
    }
};

// The variants of one round, counted first then hashed, each part's in place.
void VariantsOfRound(const TDistinctNames &names, TRounds rounds, std::size_t round, unsigned parts,
                     std::vector<TVariant> &variants) {
    const std::size_t nameCount = names.names.size();
    std::vector<std::size_t> counts(parts);
    ForParts(nameCount, parts, [&](unsigned p, std::size_t begin, std::size_t end) {
        std::size_t count = 0;
        for (std::size_t n = begin; n < end; ++n)
            EachVariant(names, n, [&](std::string_view text, std::size_t deleted) {
                count += rounds.Of(text, deleted) == round;
            });
        counts[p] = count;
    });
    std::size_t size = 0;
    for (std::size_t &count : counts)
        size += std::exchange(count, size);
    variants.resize(size);
    ForParts(nameCount, parts, [&](unsigned p, std::size_t begin, std::size_t end) {
        std::string variant;
        std::size_t at = counts[p];
        for (std::size_t n = begin; n < end; ++n)
            EachVariant(names, n, [&](std::string_view text, std::size_t deleted) {
                if (rounds.Of(text, deleted) != round)
                    return;
                const auto name = static_cast<std::uint32_t>(n);
                if (deleted == text.size()) {
                    variants[at++] = {KeyHash(text), name};
                    return;
                }
                variant.assign(text.substr(0, deleted));
                variant += text.substr(deleted + 1);
                variants[at++] = {KeyHash(variant), name};
            });
    });
}

using TNamePair = std::pair<std::uint32_t, std::uint32_t>; // numbers of two names, the smaller first

// The pairs of distinct names one edit apart whose rows share a bit of their
// other keys, each once, in order. `roundEntries` is about how many variants a round makes.
std::vector<TNamePair> NamesOneEditApart(const TDistinctNames &names, std::size_t roundEntries,
                                         bool firstName, unsigned parts) {
    const TRounds rounds{1 + (names.texts.size() + names.names.size()) / roundEntries};
    std::vector<TVariant> variants, spare;
    std::vector<std::vector<TNamePair>> near(parts);
    for (std::size_t round = 0; round < rounds.count; ++round) {
        VariantsOfRound(names, rounds, round, parts, variants);
        SortBy(
            variants, spare, [](const TVariant &v) { return v.key; }, parts > 1);
        ForEachGroupInParts(variants, parts, [&](unsigned p, std::size_t begin, std::size_t end) {
            if (end - begin > kMostNamesPerVariant)
                return;
            for (std::size_t i = begin; i < end; ++i)
                for (std::size_t j = i + 1; j < end; ++j) {
                    const std::uint32_t x = variants[i].name, y = variants[j].name;
                    if (x != y && (names.others[x] & names.others[y]) &&
                        IsEditPair(names.Text(x), names.Text(y), firstName))
                        near[p].emplace_back(std::min(x, y), std::max(x, y));
                }
        });
    }
    std::vector<TNamePair> pairs, pairSpare;
    AppendParts(near, pairs);
    // In order of both names: by the first, then within each first name's
    // few neighbours by the second.
    // (The numbers shifted up: the threaded sort cuts by the key's top byte.)
    const int shift =
        std::countl_zero(static_cast<std::uint32_t>(std::max<std::size_t>(names.names.size(), 1)));
    SortBy(
        pairs, pairSpare, [shift](const TNamePair &n) { return n.first << shift; }, parts > 1);
    SortRunsBy(
        pairs, pairSpare, parts, [](const TNamePair &x, const TNamePair &y) { return x.first == y.first; },
        [](const TNamePair &x, const TNamePair &y) { return x.second < y.second; },
        [](const TNamePair &n) { return n.second; });
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

struct TBySame {
    bool operator()(const TEditRow &e, TKey key) const { return e.same < key; }
    bool operator()(TKey key, const TEditRow &e) const { return key < e.same; }
};

// The rows of each pair of neighbouring names: each group of the smaller
// name's rows with one other key, found among the larger name's rows
// (ordered by that key) by bisection, and the two groups joined
// (TGroupJoiner). A spelling is rare by its rows that can pair, those whose
// other key the other spelling's rows hold too: not by its rows under every
// other key, else a pair would hang on rows that could never join it.
void JoinNeighbours(const TRowKeys &keys, const TEvidenceHashes &evidence, const std::vector<TEditRow> &rows,
                    const TDistinctNames &names, const std::vector<TNamePair> &neighbours, TJoin join,
                    unsigned parts, std::vector<TCandidate> &candidates) {
    const std::span<const TEditRow> all(rows);
    // The groups of both names that share an other key: the smaller's, then the larger's.
    struct TGroups {
        std::size_t smallBegin, smallEnd;
        std::span<const TEditRow> large;
    };
    std::vector<TGroupJoiner> joiners(parts);
    std::vector<std::vector<TGroups>> shared(parts);
    std::vector<std::vector<TCandidate>> found(parts);
    ForParts(neighbours.size(), parts, [&](unsigned p, std::size_t begin, std::size_t end) {
        std::vector<TGroups> &groups = shared[p];
        for (std::size_t n = begin; n < end; ++n) {
            const auto [x, y] = neighbours[n];
            const TDistinctNames::TName *small = &names.names[x], *large = &names.names[y];
            if (small->end - small->begin > large->end - large->begin)
                std::swap(small, large);
            const std::span<const TEditRow> largeRows = all.subspan(large->begin, large->end - large->begin);
            groups.clear();
            std::size_t smallCount = 0, largeCount = 0; // the rows that can pair
            for (std::size_t i = small->begin; i < small->end;) {
                std::size_t j = i + 1;
                while (j < small->end && rows[j].same == rows[i].same)
                    ++j;
                const auto [from, to] =
                    std::equal_range(largeRows.begin(), largeRows.end(), rows[i].same, TBySame{});
                if (from != to) {
                    groups.push_back({i, j, std::span<const TEditRow>(from, to)});
                    smallCount += j - i;
                    largeCount += static_cast<std::size_t>(to - from);
                }
                i = j;
            }
            const bool rare = std::min(smallCount, largeCount) <= kRareSpellingRows;
            for (const TGroups &g : groups)
                joiners[p].JoinGroups(
                    keys, evidence, all.subspan(g.smallBegin, g.smallEnd - g.smallBegin), g.large, rare, join,
                    [](const TEditRow &e) { return e.row; }, found[p]);
        }
    });
    AppendParts(found, candidates);
}

} // namespace

void FindEdits(const TCellTable &table, const TRowKeys &keys, const TEvidenceHashes &evidence,
               const TEditedName &edited, std::vector<TCandidate> &candidates) {
    const unsigned parts = PartsFor(static_cast<std::size_t>(keys.rows));
    const std::vector<TEditRow> rows = EditRowsInOrder(keys, edited, parts);
    const TDistinctNames names = DistinctNames(table, rows, edited.column, parts);
    // On one thread a round costs only a pass over the names, so the rounds
    // are smaller there; on several, each pays for its threads, and an
    // export's variants (two or three a row) are made in one round, in room
    // that the steps before have used and given back.
    const std::size_t roundEntries =
        parts > 1 ? 3 * keys.RowsAfterHeader() + 1 : keys.RowsAfterHeader() / 2 + 1;
    const std::vector<TNamePair> neighbours =
        NamesOneEditApart(names, roundEntries, edited.join == TJoin::EditFirst, parts);
    // A common name's neighbours cost far more than a rare one's: finer parts
    // than one a thread, each taken as a thread is free.
    JoinNeighbours(keys, evidence, rows, names, neighbours, edited.join, parts > 1 ? 4 * parts : 1,
                   candidates);
}

} // namespace vimorel::pairs
