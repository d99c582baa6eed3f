#pragma once
// Tables for the tests of the wider search's steps: rows of names and the
// fields its evidence reads, each row with an identifier of its own, and a
// step's candidates as plain tuples to compare. Texts are Windows-1252.

#include "export_layout.h"
#include "search/pairs/pair_candidate.h"
#include "table/cell_table.h"

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace vimorel::test {

struct TPairRow {
    std::string last, first;
    std::string email = {}, telephone = {}, address = {}, town = {}, pupil = {}, code = {};
};

// Rows 1.. in the given order, row r's identifier "id<r>".
inline TCellTable PairTableOf(const std::vector<TPairRow> &rows) {
    TCellTable t;
    t.SetColCount(column::kPupilIdentifier + 1);
    t.SetRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        const TPairRow &row = rows[i];
        t.SetCells(0, r, std::to_string(r));
        t.SetCells(column::kIdentifier, r, "id" + std::to_string(r));
        t.SetCells(column::kLastName, r, row.last);
        t.SetCells(column::kFirstName, r, row.first);
        t.SetCells(column::kEmail, r, row.email);
        t.SetCells(column::kTelephone, r, row.telephone);
        t.SetCells(column::kAddress, r, row.address);
        t.SetCells(column::kTown, r, row.town);
        t.SetCells(column::kPupilIdentifier, r, row.pupil);
        t.SetCells(column::kActivationCode, r, row.code);
    }
    return t;
}

// `count` rows of names drawn from spellings that pair in many ways (case,
// accents, particles, hyphens, a letter, a sound, swapped names), a telephone
// or an e-mail now and then.
inline std::vector<TPairRow> MixedNames(std::mt19937 &random, int count) {
    const char *lasts[] = {"MARTIN",   "Martin",  "MARTAN",     "MARTINS",    "DE LA TOUR", "de la Tour",
                           "DELATOUR", "TOUR",    "K\xC4LIN",   "KALIN",      "KAELIN",     "DUPONT",
                           "DUPOND",   "Jean",    "",           "BOISSEAU",   "BOISSO",     "LE GALL",
                           "LEGALL",   "Le Gall", "DE LA ROSA", "de la Rosa", "N'DIAYE",    "N\222DIAYE"};
    const char *firsts[] = {"Jean",        "JEAN", "Jan",        "Jean-Pierre", "JeanPierre", "Jean-Paul",
                            "jean-pierre", "Anne", "Anne Marie", "MARTIN",      "Ana",        "",
                            "Enio",        "Eniau"};
    std::vector<TPairRow> rows;
    for (int i = 0; i < count; ++i) {
        TPairRow row{lasts[random() % std::size(lasts)], firsts[random() % std::size(firsts)]};
        if (random() % 4 == 0)
            row.telephone = std::string("060102030").append(1, static_cast<char>('0' + random() % 3));
        if (random() % 5 == 0)
            row.email = std::string("a").append(1, static_cast<char>('0' + random() % 3)).append("@x.org");
        rows.push_back(row);
    }
    return rows;
}

using TCandidateTuple = std::tuple<int, int, pairs::TJoin, int>;

// The candidates as (row, row, join, blocking), sorted.
inline std::vector<TCandidateTuple> Sorted(const std::vector<pairs::TCandidate> &candidates) {
    std::vector<TCandidateTuple> out;
    for (const pairs::TCandidate &c : candidates)
        out.emplace_back(c.a, c.b, c.join, c.blocking);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace vimorel::test
