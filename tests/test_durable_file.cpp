// durable_file.h: a save replaces its file only once complete, whichever step
// fails (each made to fail in turn through the test hook, on every platform);
// every byte written at sizes around Qt's 16 KiB buffer and beyond a MiB,
// given in pieces, through short and interrupted writes; appends and removals
// for a journal; and, on Linux as root, a real full file system.
#include "support/durable_file.h"

#include "support/durable_file_steps.h"
#include "support/errors.h"
#include "support/guillemets.h"

#include "system_reason.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef __linux__
#include <cstring>     // strerror
#include <fcntl.h>     // open
#include <sys/mount.h> // mount, umount2
#include <unistd.h>    // geteuid, write, close
#endif

using namespace vimorel;
using detail::TFileStep;
using detail::TStepFault;

namespace {

#ifdef _WIN32
constexpr bool kSyncsFolders = false; // MOVEFILE_WRITE_THROUGH instead
#else
// Elsewhere the rename, creation or removal of a file is followed by a SyncFolder step of its own,
// which the expected step lists below add under this flag.
constexpr bool kSyncsFolders = true;
#endif

// The first text follows "Le disque est plein : " when space runs out, the second opens the
// message for other errors; Expected() adds the file's name and the reason to either.
const TFileWording kDecisions{"les décisions n'ont pas été enregistrées",
                              "Impossible d'enregistrer les décisions"};
const TFileWording kJournal{"les décisions en cours n'ont pas été notées",
                            "Impossible de noter les décisions en cours"};

// A system error as the platform gives it, with its reason as a French user reads it.
struct TError {
    const char *name;
    // The value the hook injects in place of a real failure: an errno on POSIX systems, a Windows
    // code there.
    unsigned long code;
    std::string reason;
    bool diskFull;
};

// Takes both codes so that a row of Errors() can name them side by side without an #ifdef; the
// platform decides which one is ignored.
unsigned long Code([[maybe_unused]] int posix, [[maybe_unused]] unsigned long windows) {
#ifdef _WIN32
    return windows;
#else
    return static_cast<unsigned long>(posix);
#endif
}

// Windows' codes (winerror.h), named here for every system.
constexpr unsigned long kWindowsHandleDiskFull = 39;
constexpr unsigned long kWindowsWriteFault = 29;
// Both this code and 39 stand for a full disk in Errors(), so either must lead to the "Le disque
// est plein" wording.
constexpr unsigned long kWindowsDiskFull = 112;

// The order counts: the RemoveDurably failure test takes entry 2, the device error, by its index.
// A quota reached is worded as a full disk, like the entry before it.
std::vector<TError> Errors() {
    return {
        {"disk full", Code(ENOSPC, kWindowsDiskFull),
         test::SystemReason("Aucun espace disponible sur le périphérique", kWindowsDiskFull), true},
#ifdef EDQUOT
        {"quota", Code(EDQUOT, kWindowsHandleDiskFull),
         test::SystemReason("Quota de disque dépassé", kWindowsHandleDiskFull), true},
#else
        {"quota", kWindowsHandleDiskFull, test::SystemReason("", kWindowsHandleDiskFull), true},
#endif
        {"device error", Code(EIO, kWindowsWriteFault),
         test::SystemReason("Erreur d'entrée/sortie", kWindowsWriteFault), false},
        {"access denied", Code(EACCES, test::kWindowsAccessDenied),
         test::SystemReason("Permission non accordée", test::kWindowsAccessDenied), false},
    };
}

// What the user reads when `error` stops the saving of `path`.
std::string Expected(const TFileWording &wording, const std::filesystem::path &path, const TError &error) {
    // The two forms differ in punctuation as well: a full disk gives its reason in brackets with a
    // closing full stop, other errors give it after a colon with none.
    if (error.diskFull)
        return "Le disque est plein : " + std::string(wording.notDone) + " dans le fichier " +
               FileNameInGuillemets(path) + " (" + error.reason + ").";
    return std::string(wording.cannot) + " dans le fichier " + FileNameInGuillemets(path) + " : " +
           error.reason;
}

// Lines of a decisions file, `size` bytes of them, each line numbered.
std::string Pattern(std::size_t size) {
    std::string bytes;
    for (std::size_t line = 0; bytes.size() < size; ++line)
        bytes += std::to_string(line) + ";ENT" + std::to_string(line * 7919 % 100000) + ";doublon\r\n";
    bytes.resize(size);
    return bytes;
}

// A producer giving `bytes` in `pieces` pieces of unequal sizes.
std::function<void(TDurableSink &)> InPieces(const std::string &bytes, std::size_t pieces) {
    // The string is held by reference, so it must outlive the producer. A temporary such as "new"
    // lasts to the end of the full expression, which is enough when the save runs inside it.
    return [&bytes, pieces](TDurableSink &sink) {
        std::string_view rest = bytes;
        for (std::size_t k = pieces; k > 1; --k) {
            // Sizes shrink in the ratio k : k-1 : ... : 1. For 40960 bytes in 5 pieces: 40960 * 2
            // / 6 = 13653, then 10922, 8192 and 5462, and the last call takes the 2731 left.
            const std::size_t size = std::min(rest.size(), rest.size() * 2 / (k + 1));
            sink.Write(rest.substr(0, size));
            rest.remove_prefix(size);
        }
        // With no bytes and one piece the loop is skipped and the sink still gets one call, with
        // an empty piece.
        sink.Write(rest);
    };
}

std::string Utf8(const std::filesystem::path &path) {
    // u8string() gives UTF-8 on every system, where string() on Windows would depend on the code
    // page and could change the accent of kName.
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

std::vector<std::string> Listing(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(Utf8(entry.path().filename()));
    // A directory iterator gives no particular order, so the names are sorted by their bytes to
    // compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadAll(const std::filesystem::path &path) {
    // Binary mode keeps "\r\n" as it is. A file that cannot be opened reads as an empty string, so
    // it takes Listing() to tell a missing file from an empty one.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path &path, const std::string &bytes) {
    // The stream is a temporary: it is closed at the end of the statement, so the bytes can be
    // read by the next one.
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::filesystem::path kName(u8"décisions.csv");

// The steps `run` takes, in order, one entry a call.
std::vector<TFileStep> StepsOf(const std::function<void()> &run) {
    std::vector<TFileStep> steps;
    // A default TStepFault lets the step go ahead, so `run` does its real work while it is
    // recorded. The hook is declared after `steps`, which it refers to, and so goes first.
    const detail::TFileStepHookScope hook([&](TFileStep step) {
        steps.push_back(step);
        return TStepFault{};
    });
    run();
    return steps;
}

// `steps` with each run of writes as one.
std::vector<TFileStep> Kinds(std::vector<TFileStep> steps) {
    // std::unique merges neighbours only: a kind of step that came back later, such as a write
    // after the sync, would still show in the list.
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    return steps;
}

// A hook that fails the `failing`-th step call (from 0) with `error`.
detail::TFileStepHook FailingCall(std::size_t failing, unsigned long error) {
    // The count lives in the lambda, hence `mutable`. One call fails and the later ones succeed,
    // so whatever the code does after the failure is not hindered by the hook.
    return [failing, error, calls = std::size_t{0}](TFileStep) mutable {
        return calls++ == failing ? TStepFault{error} : TStepFault{};
    };
}

// Exceptions other than TUserError pass through and fail the test; a run that throws nothing gives
// a text that matches no expected message.
std::string MessageOf(const std::function<void()> &run) {
    try {
        run();
    } catch (const TUserError &e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(SaveReplacing, TakesEveryStepInOrder) {
    test::TTempDir dir;
    const std::filesystem::path target = dir.Path() / kName;
    const std::string bytes = Pattern(40 * 1024);
    const auto steps = StepsOf([&] { SaveReplacing(target, kDecisions, InPieces(bytes, 5)); });
    // The sync must come before the rename: otherwise the name could point to a file whose bytes
    // had not reached the device.
    std::vector<TFileStep> expected{TFileStep::Create, TFileStep::Write, TFileStep::Sync, TFileStep::Close,
                                    TFileStep::Rename};
    if (kSyncsFolders)
        expected.push_back(TFileStep::SyncFolder);
    EXPECT_EQ(Kinds(steps), expected);
    // Counted on the raw list, before Kinds() merges the writes: each of the five pieces makes one
    // write step when none falls short.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), TFileStep::Write), 5);
    EXPECT_EQ(ReadAll(target), bytes);
}

TEST(SaveReplacing, AnyStepFailingLeavesTheOldFileAndNoTemporaryOne) {
    const std::string old = Pattern(2744), bytes = Pattern(40 * 1024);
    std::vector<TFileStep> steps;
    {
        test::TTempDir dir;
        // A save without faults gives the list of steps to fail. The loop below uses the same
        // bytes and pieces, so that call number `failing` is the same step in both: with five
        // writes, 0 is Create, 1 to 5 are writes, 6 is Sync.
        steps = StepsOf([&] { SaveReplacing(dir.Path() / kName, kDecisions, InPieces(bytes, 5)); });
    }
    for (std::size_t failing = 0; failing < steps.size(); ++failing) {
        for (const TError &error : Errors()) {
            SCOPED_TRACE("step " + std::to_string(failing) + " of " + std::to_string(steps.size()) + ", " +
                         error.name);
            // A fresh folder for each case, so that a temporary file found by Listing() can only
            // come from this save.
            test::TTempDir dir;
            const std::filesystem::path target = dir.Path() / kName;
            WriteFile(target, old);
            {
                const detail::TFileStepHookScope hook(FailingCall(failing, error.code));
                EXPECT_EQ(MessageOf([&] { SaveReplacing(target, kDecisions, InPieces(bytes, 5)); }),
                          Expected(kDecisions, target, error));
            }
            // A folder that failed to sync after the rename holds the new file,
            // whose place in it may not be on the device: reported all the same.
            EXPECT_EQ(ReadAll(target), steps[failing] == TFileStep::SyncFolder ? bytes : old);
            EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{Utf8(kName)});
        }
    }
}

TEST(SaveReplacing, AProducerThatThrowsLeavesTheOldFile) {
    test::TTempDir dir;
    const std::filesystem::path target = dir.Path() / kName;
    WriteFile(target, "old");
    EXPECT_THROW(SaveReplacing(target, kDecisions,
                               [](TDurableSink &sink) {
                                   // Bytes are handed over before the throw, so the save is
                                   // abandoned halfway. The exception must reach the caller as it
                                   // is, not turned into a TUserError.
                                   sink.Write(Pattern(100000));
                                   throw std::bad_alloc();
                               }),
                 std::bad_alloc);
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{Utf8(kName)});
}

TEST(SaveReplacing, WritesEveryByteThroughShortAndInterruptedWrites) {
    struct TCase {
        const char *name;
        std::size_t size, pieces;
    };
    const TCase cases[] = {
        {"empty", 0, 1},
        {"a decisions file", 2744, 1},
        {"just under Qt's buffer", 16 * 1024 - 1, 3},
        {"just over Qt's buffer", 16 * 1024 + 1, 3},
        {"over a MiB", (std::size_t{1} << 20) + 12345, 7},
    };
    for (const bool replacing : {true, false}) {
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (replacing ? ", over an old file" : ", a new file"));
            test::TTempDir dir;
            const std::filesystem::path target = dir.Path() / kName;
            // Without the shift the old file would begin with the same bytes as the new one, and
            // old bytes left in place could go unseen. Dropping "0;ENT0;" makes it start with
            // "doublon".
            if (replacing)
                WriteFile(target, Pattern(50000).substr(7));
            const std::string bytes = Pattern(c.size);
            // Every other write call writes at most 1000 bytes; on POSIX systems
            // every third is interrupted by a signal first.
            std::size_t calls = 0;
            const detail::TFileStepHookScope hook([&](TFileStep step) {
                if (step != TFileStep::Write)
                    return TStepFault{};
                ++calls;
#ifndef _WIN32
                // Tested before the short write, so call 6 is interrupted rather than shortened.
                // On POSIX the calls go: 1 whole, 2 short, 3 interrupted, 4 short, 5 whole, 6
                // interrupted. A retry counts as a call too.
                if (calls % 3 == 0)
                    return TStepFault{EINTR};
#endif
                return calls % 2 == 0 ? TStepFault{0, 1000} : TStepFault{};
            });
            SaveReplacing(target, kDecisions, InPieces(bytes, c.pieces));
            EXPECT_EQ(ReadAll(target), bytes);
            EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{Utf8(kName)});
        }
    }
}

#ifndef _WIN32
TEST(SaveReplacing, KeepsPermissionsAndFollowsASymbolicLink) {
    test::TTempDir dir;
    const std::filesystem::path target = dir.Path() / kName, link = dir.Path() / "lien.csv";
    WriteFile(target, "old");
    // Mode 0640, which differs from both the usual 0644 and a private 0600, so a new file's
    // default mode is unlikely to pass for the kept one.
    const auto mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read;
    std::filesystem::permissions(target, mode);
    std::filesystem::create_symlink(kName, link);
    SaveReplacing(link, kDecisions, InPieces("new", 1));
    // A rename onto the link's own path would have put a plain file in its place and left the
    // target with its old bytes.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(std::filesystem::status(target).permissions(), mode);
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{Utf8(kName), "lien.csv"}));
}
#endif

TEST(SaveReplacing, AMissingFolderIsNamed) {
    test::TTempDir dir;
    const std::filesystem::path target = dir.Path() / "absent" / kName;
    // The code stays 0 because no hook injects it: the folder really is absent, and Expected()
    // reads only the reason and diskFull.
    const TError missing{"missing", 0, test::SystemReason("Aucun fichier ou dossier de ce nom", 3), false};
    EXPECT_EQ(MessageOf([&] { SaveReplacing(target, kDecisions, InPieces("new", 1)); }),
              Expected(kDecisions, target, missing));
}

TEST(AppendDurably, CreatesThenAppendsSyncingTheFolderOnCreationOnly) {
    test::TTempDir dir;
    const std::filesystem::path journal = dir.Path() / "journal";
    std::vector<TFileStep> created{TFileStep::Create, TFileStep::Write, TFileStep::Sync, TFileStep::Close};
    // Copied before SyncFolder is added: appending to an existing journal leaves its folder entry
    // alone.
    const std::vector<TFileStep> appended = created;
    if (kSyncsFolders)
        created.push_back(TFileStep::SyncFolder);
    EXPECT_EQ(StepsOf([&] { AppendDurably(journal, "un\n", kJournal); }), created);
    EXPECT_EQ(StepsOf([&] { AppendDurably(journal, Pattern(100000), kJournal); }), appended);
    EXPECT_EQ(ReadAll(journal), "un\n" + Pattern(100000));
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(journal).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
}

TEST(AppendDurably, AFailureCutsOffWhatWasWrittenAndSaysWhy) {
    const std::string bytes = Pattern(100000);
    struct TCase {
        const char *name;
        std::vector<TStepFault> faults; // the step calls in turn, the last failing
        bool cutOff;                    // the file back to its old bytes
    };
    for (const TError &error : Errors()) {
        // The faults follow the order Create, Write, Sync, Close. In the second case one write
        // puts down at most 1000 bytes and the next one fails, so there is a partial append to cut
        // off.
        const TCase cases[] = {
            {"opening", {{error.code}}, true},
            {"a write after a short one", {{}, {0, 1000}, {error.code}}, true},
            {"syncing", {{}, {}, {error.code}}, true},
            {"closing", {{}, {}, {}, {error.code}}, false}, // synced already: what is written stays
        };
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + error.name);
            test::TTempDir dir;
            const std::filesystem::path journal = dir.Path() / "journal";
            WriteFile(journal, "un\n");
            std::size_t call = 0;
            // Steps beyond the listed faults succeed, so the cutting off itself is not made to
            // fail.
            const detail::TFileStepHookScope hook(
                [&](TFileStep) { return call < c.faults.size() ? c.faults[call++] : TStepFault{}; });
            EXPECT_EQ(MessageOf([&] { AppendDurably(journal, bytes, kJournal); }),
                      Expected(kJournal, journal, error));
            EXPECT_EQ(ReadAll(journal), c.cutOff ? "un\n" : "un\n" + bytes);
        }
    }
}

TEST(RemoveDurably, RemovesSyncsTheFolderAndTakesAMissingFileForDone) {
    test::TTempDir dir;
    const std::filesystem::path journal = dir.Path() / "journal";
    WriteFile(journal, "un\n");
    std::vector<TFileStep> removed{TFileStep::Remove};
    if (kSyncsFolders)
        removed.push_back(TFileStep::SyncFolder);
    EXPECT_EQ(StepsOf([&] { RemoveDurably(journal, kJournal); }), removed);
    EXPECT_FALSE(std::filesystem::exists(journal));
    // The missing file is found out by trying the removal, so the Remove step still shows; nothing
    // changed in the folder, so no sync follows.
    EXPECT_EQ(StepsOf([&] { RemoveDurably(journal, kJournal); }), std::vector<TFileStep>{TFileStep::Remove});
    EXPECT_NO_THROW(RemoveDurably(dir.Path() / "absent" / "journal", kJournal));
}

TEST(RemoveDurably, AFailureSaysWhy) {
    // Call 0 is the removal and call 1 the folder sync, which exists only where folders are
    // synced.
    for (std::size_t failing = 0; failing < (kSyncsFolders ? 2u : 1u); ++failing) {
        const TError error = Errors()[2];
        SCOPED_TRACE(failing == 0 ? "removing" : "syncing the folder");
        test::TTempDir dir;
        const std::filesystem::path journal = dir.Path() / "journal";
        WriteFile(journal, "un\n");
        const detail::TFileStepHookScope hook(FailingCall(failing, error.code));
        EXPECT_EQ(MessageOf([&] { RemoveDurably(journal, kJournal); }), Expected(kJournal, journal, error));
        // When the folder sync fails the file is already gone, yet the error is still reported.
        EXPECT_EQ(std::filesystem::exists(journal), failing == 0);
    }
}

#ifdef __linux__
namespace {

// A 64 KiB file system mounted under a folder of the test's own, unmounted
// and removed however the test ends; Refusal() says why there is none.
class TSmallFileSystem {
public:
    TSmallFileSystem() {
        // A writable array, since mkdtemp replaces the X's in place.
        char name[] = "/tmp/vimorel-full-XXXXXX";
        if (!::mkdtemp(name)) {
            refusal_ = std::string("no temporary folder: ") + std::strerror(errno);
            return;
        }
        folder_ = name;
        // The folder exists by now, so the destructor still has to remove it when the mount is
        // refused.
        if (::geteuid() != 0)
            refusal_ = "not running as root, who alone may mount a file system";
        else if (::mount("tmpfs", name, "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
            refusal_ = std::string("the system refused to mount a tmpfs: ") + std::strerror(errno);
        else
            mounted_ = true;
    }
    // Unmounting comes first: rmdir fails on a mount point, and the files inside go with the
    // tmpfs. MNT_DETACH lets it succeed even if something there is still in use.
    ~TSmallFileSystem() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
        if (!folder_.empty())
            ::rmdir(folder_.c_str());
    }
    // A copy would unmount and remove the same folder a second time.
    TSmallFileSystem(const TSmallFileSystem &) = delete;
    TSmallFileSystem &operator=(const TSmallFileSystem &) = delete;

    const std::string &Refusal() const { return refusal_; }
    const std::filesystem::path &Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::string refusal_;
    bool mounted_ = false;
};

// Writes `path` until the file system is full; the system's last error.
int FillUp(const std::filesystem::path &path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    const std::string block(512, 'x');
    // A short write still counts as progress; the loop ends once a call writes nothing.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Saved before close(), which may change errno.
    const int err = errno;
    ::close(fd);
    return err;
}

} // namespace

TEST(SaveReplacing, OnAFullFileSystemKeepsTheOldFile) {
    const TSmallFileSystem disk;
    if (!disk.Refusal().empty())
        GTEST_SKIP() << disk.Refusal();
    const std::filesystem::path target = disk.Folder() / kName;
    const std::string old = Pattern(2744);
    WriteFile(target, old);
    ASSERT_EQ(ReadAll(target), old);
    // Unless the file system is truly full, the saves below would succeed and the test would show
    // nothing.
    ASSERT_EQ(FillUp(disk.Folder() / "plein"), ENOSPC);
    // No hook is set in this test: the error comes from the tmpfs itself, and only the message is
    // compared.
    const TError full{"full", ENOSPC, "Aucun espace disponible sur le périphérique", true};
    // One decision more, then sizes on both sides of Qt's buffer.
    for (const std::size_t size : {std::size_t{2744 + 40}, std::size_t{16 * 1024 - 1}, std::size_t{22 * 1024},
                                   std::size_t{40 * 1024}}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size);
        EXPECT_EQ(MessageOf([&] { SaveReplacing(target, kDecisions, InPieces(bytes, 3)); }),
                  Expected(kDecisions, target, full));
        EXPECT_EQ(ReadAll(target), old);
        EXPECT_EQ(Listing(disk.Folder()), (std::vector<std::string>{Utf8(kName), "plein"}));
    }
    // With room again, the same save goes through: the disk was the only fault.
    std::filesystem::remove(disk.Folder() / "plein");
    // The old file and the new one must fit side by side until the rename: 2744 + 40960 = 43704
    // bytes, within the 65536 of the file system.
    const std::string bytes = Pattern(40 * 1024);
    SaveReplacing(target, kDecisions, InPieces(bytes, 3));
    EXPECT_EQ(ReadAll(target), bytes);
}
#endif
