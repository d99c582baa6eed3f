#pragma once
// The identifiers export as the program reads it: which column holds what,
// the columns the guardian step appends, the column the load sorts by, the
// parts of a report line, and the texts the load and the search show. Every
// step, front end and benchmark names its columns and texts from here.
//
// Column numbers count from 0, which is the row number the load writes. Cell
// texts (the profiles, the appended headers) are Windows-1252 bytes, as inside
// the table; the stage texts and the caption are UTF-8, as shown to the user.

#include <string_view>

namespace vimorel {

// ---- Columns of the export ----------------------------------------------------
namespace column {
inline constexpr int kIdentifier = 2;
inline constexpr int kActivationCode = 3;
inline constexpr int kProfile = 4;
inline constexpr int kFirstName = 5;
inline constexpr int kLastName = 6;
inline constexpr int kGuardian1 = 10;
inline constexpr int kGuardian2 = 11;
inline constexpr int kEmail = 12;
inline constexpr int kTelephone = 13;
inline constexpr int kAddress = 14;
inline constexpr int kTown = 15;
// Appended by the guardian step to the export's own columns (0 .. 15), in
// this order: the pupil's last name, first name and identifier.
inline constexpr int kPupilLastName = 16;
inline constexpr int kPupilFirstName = 17;
inline constexpr int kPupilIdentifier = 18;
} // namespace column

// The profiles the guardian step tells apart (column::kProfile).
inline constexpr std::string_view kGuardianProfile = "Tuteur";
inline constexpr std::string_view kPupilProfile = "Eleve";

// The headers of the three appended columns, in the order they are appended.
inline constexpr std::string_view kPupilLastNameHeader = "Nom eleve";
inline constexpr std::string_view kPupilFirstNameHeader = "Pr\xE9nom eleve";
inline constexpr std::string_view kPupilIdentifierHeader = "UID eleve";
inline constexpr int kAppendedColumnCount = 3;

// The column the load sorts by.
inline constexpr int kSortColumn = column::kLastName;

// Paths containing this (case-sensitive, anywhere) are identifiers exports,
// whose guardian rows the load keeps.
inline constexpr std::string_view kIdentifiersExportMark = "ENT-Identifiants";
inline bool IsIdentifiersExportPath(std::string_view path) {
    return path.find(kIdentifiersExportMark) != std::string_view::npos;
}

// ---- The report line --------------------------------------------------------------
// A report line is these cells in this order, each followed by its separator.
struct TLinePart {
    int column;
    std::string_view separatorAfter;
};
inline constexpr TLinePart kReportLineParts[] = {
    {column::kLastName, " --- "},
    {column::kFirstName, "--- "},
    {column::kPupilLastName, "--- "},
    {column::kPupilFirstName, "--- "},
    {column::kPupilIdentifier, "--- "},
    {column::kActivationCode, "--- "},
    {column::kTown, "--- "},
    {column::kAddress, ""},
};

// ---- Texts shown while the load runs, and the count's caption ---------------------
inline constexpr char kStageLoading[] = "Chargement du fichier, ...";
inline constexpr char kStageGuardians[] = "suppression des profs, ...";
inline constexpr char kStageSorting[] = "Tri aplhabétique pour les noms";
inline constexpr char kStageSearching[] = "Recherche des doublons";

inline constexpr char kDuplicateCountCaption[] = "Nombre de doublons possibles :";

// Errors: none (constants and one test of a path).

} // namespace vimorel
