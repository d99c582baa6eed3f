// What only Windows has: the user's locale the sort order comes from, and
// files that another program holds.
#include "support/errors.h"
#include "load/file_import.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

#include "support/windows_api.h"

using namespace vimorel;

TEST(Windows, UserLocaleIsFrench) {
    // The collation tests hold the order of a French user, whose ANSI code page
    // is the one the core's text is in (under Wine: LANG=fr_FR.UTF-8).
    EXPECT_EQ(GetUserDefaultLCID(), 0x040Cu) << "French (France)";
    EXPECT_EQ(GetACP(), 1252u);
}

TEST(Windows, FileHeldWithoutSharingIsBusy) {
    test::TTempDir dir;
    const auto path = dir.Write("ENT-Identifiants.csv", "a;b\r\n");
    const HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    TCellTable table;
    TNullProgress progress;
    TNullMessages messages;
    try {
        LoadDelimitedFile(path, table, progress, messages);
        ADD_FAILURE() << "no error";
    } catch (const TUserError &e) {
        EXPECT_EQ(std::string(e.what()), "Impossible d'ouvrir le fichier « " + path.string() +
                                             " » : Périphérique ou ressource occupé");
    }
    CloseHandle(held);
    LoadDelimitedFile(path, table, progress, messages);
    EXPECT_EQ(table.Cells(2, 0), "b") << "readable once let go";
}
