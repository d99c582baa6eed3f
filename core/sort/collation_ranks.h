#pragma once
// What the ICU backend's sort keys are made of: the primary weights (the first
// level, which letters, digits and symbols decide) that the tailored collator
// gives each Windows-1252 byte, renumbered by rank (1, 2, ...) among the
// primaries that Windows-1252 text can produce, one byte each. Two texts whose
// rank sequences differ collate as those sequences do, a text whose sequence
// ends first collating first; texts with equal sequences differ, if at all,
// in accents, case or ignorable characters, which only the collator weighs.
//
// Each byte's folded form has its own primaries, except inside the collator's
// contractions: two characters that weigh together (a rule of "l·", here).
//
// The table is worked out from the tailoring when the program is built and
// compiled in, so that sorting needs no collator until two keys tie.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector> // an image

namespace vimorel {

struct TRanks {
    std::array<std::uint8_t, 4> rank{};
    std::uint8_t size = 0;
    constexpr bool operator==(const TRanks &) const = default;
};
struct TByteRanks : TRanks {
    bool startsPair = false; // may combine with the next byte
    constexpr bool operator==(const TByteRanks &) const = default;
};
struct TPairRanks : TRanks {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    constexpr bool operator==(const TPairRanks &) const = default;
};

struct TRankTable {
    static constexpr std::size_t kMaxPairs = 16;
    std::array<TByteRanks, 256> bytes{};
    std::array<std::uint8_t, 256> single{}; // the one rank of a byte that has one and never combines, else 0
    std::array<TPairRanks, kMaxPairs> pairs{};
    std::uint8_t pairCount = 0;
    constexpr bool operator==(const TRankTable &) const = default;
};

// The table compiled into the program.
extern const TRankTable kRankTable;

// The table worked out now by ICU from the tailoring's rules: what kRankTable
// must equal. Opens a collator of its own (some milliseconds). Throws
// std::runtime_error when the tailoring holds what the table cannot represent.
TRankTable RankTableFromTailoring();

// The tailored collator's image (ucol_cloneBinary) as the ICU the program was
// built with wrote it: opening it (ucol_openBinary) takes a fraction of a
// millisecond, building the collator from the rules several.
extern const std::uint8_t kTailoringImage[];
extern const std::size_t kTailoringImageSize;

// The image of a collator built now from the rules: what kTailoringImage must
// equal. Throws std::runtime_error when ICU cannot build or write it.
std::vector<std::uint8_t> TailoringImageFromRules();

// Errors: RankTableFromTailoring and TailoringImageFromRules throw
// std::runtime_error as said above, and std::bad_alloc; the tables are constants.
// Threads: both functions may be called from several threads (each opens its own collator).

} // namespace vimorel
