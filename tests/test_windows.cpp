// What only Windows has: the user's locale the sort order comes from, and
// Windows' own words for a file that is missing, held by another program, or
// a folder.
#include "load/file_import.h"
#include "support/errors.h"

#include "system_reason.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/windows_api.h"

using namespace vimorel;

TEST(Windows, UserLocaleIsFrench) {
    // The collation tests hold the order of a French user, whose ANSI code page
    // is the one the core's text is in (under Wine: LANG=fr_FR.UTF-8).
    EXPECT_EQ(GetUserDefaultLCID(), 0x040Cu) << "French (France)";
    EXPECT_EQ(GetACP(), 1252u);
}

TEST(Windows, FileErrorsGiveWindowsOwnTextAndPath) {
    // Paths given with "/", as Qt's file dialog gives them; the message
    // writes them as Windows does, and gives Windows' French text for the
    // error, not the C library's, nor Windows' English one.
    test::TTempDir dir;
    const auto locked = dir.Write("ENT-Identifiants-verrou.csv", "a;b\r\n");
    const HANDLE held = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    struct TCase {
        const char *name;
        std::filesystem::path path;
        unsigned long error;
    };
    const TCase cases[] = {
        {"missing", dir.Path() / "absent.csv", test::kWindowsFileNotFound},
        {"held by another program", locked, test::kWindowsSharingViolation},
        {"a folder", dir.Path(), test::kWindowsAccessDenied},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reason = test::FrenchWindowsMessage(c.error);
        ASSERT_FALSE(reason.empty());
        EXPECT_NE(reason, test::WindowsMessage(c.error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)));
        TCellTable table;
        TNullProgress progress;
        TNullMessages messages;
        try {
            LoadDelimitedFile(c.path.generic_string(), table, progress, messages);
            ADD_FAILURE() << "no error";
        } catch (const TUserError &e) {
            std::wstring shown = c.path.wstring();
            std::replace(shown.begin(), shown.end(), L'/', L'\\');
            const std::u8string name = std::filesystem::path(shown).u8string();
            EXPECT_EQ(std::string(e.what()), "Impossible d'ouvrir le fichier « " +
                                                 std::string(name.begin(), name.end()) + " » : " + reason);
        }
    }
    CloseHandle(held);
    TCellTable table;
    TNullProgress progress;
    TNullMessages messages;
    LoadDelimitedFile(locked, table, progress, messages);
    EXPECT_EQ(table.Cells(2, 0), "b") << "readable once let go";
}
