#pragma once
// Files written so that a full disk, a failing device or a crash never leaves
// a half-written file, nor a loss counted as a save: every system step is
// checked, the data are synced to the device, and a file is replaced only
// once its new bytes are complete (one source per platform:
// durable_file_posix.cpp, durable_file_win.cpp).
//
// Errors: every function throws TUserError when a step fails, its message
// built by FileFailureMessage from the caller's wording, the file's name and
// the system's own reason (errno in French on POSIX systems, Windows' own text
// on Windows); std::bad_alloc for want of memory; and whatever the caller's
// producer throws, passed on after the same clean-up.

#include <filesystem> // the paths
#include <functional> // the producer of a file's bytes
#include <string>
#include <string_view>

namespace vimorel {

// What the caller's messages say of a failure, so that the layer can word it
// for any kind of file: with notDone = "les décisions n'ont pas été
// enregistrées" and cannot = "Impossible d'enregistrer les décisions",
// - a full disk (or quota): « Le disque est plein : les décisions n'ont pas été
//   enregistrées dans le fichier « … » (<reason>). »
// - anything else: « Impossible d'enregistrer les décisions dans le fichier
//   « … » : <reason> »
struct TFileWording {
    std::string_view notDone;
    std::string_view cannot;
};

// The message above for the file at `path`: the full-disk sentence when
// `diskFull`, the other otherwise; `reason` is the system's own text.
std::string FileFailureMessage(const TFileWording &wording, const std::filesystem::path &path,
                               std::string_view reason, bool diskFull);

// Where a producer puts the bytes of a file, in successive pieces. Each piece
// goes to the system as it comes (give large pieces, a few hundred KiB, rather
// than many small ones); a failing write throws out of Write.
class TDurableSink {
public:
    virtual void Write(std::string_view bytes) = 0;

protected:
    ~TDurableSink() = default;
};

// Replaces the file at `path` (or creates it) with the bytes that `produce`
// writes to its sink: they go to a new temporary file of the same folder,
// which is synced to the device and closed, then renamed over `path`, and the
// folder is synced where the system allows. A symbolic link is followed: the
// file it names is replaced. An existing file's permissions are kept.
// On any failure before the rename (including an exception from `produce`)
// the file at `path` is untouched and the temporary file is removed. A failure
// of the folder's sync, after the rename, is thrown too: the file then holds
// the new bytes, but their place in the folder might not survive a power cut.
void SaveReplacing(const std::filesystem::path &path, const TFileWording &wording,
                   const std::function<void(TDurableSink &)> &produce);

// Adds `bytes` at the end of the file at `path`, creating it when missing
// (on POSIX systems readable by its owner only; on Windows as its folder
// says), then syncs the file, and the folder when the file was created (on
// Windows the file's flush covers its entry). On a failure the bytes already
// written are cut off again where the system lets it; a reader should still
// allow for a torn end after a crash.
void AppendDurably(const std::filesystem::path &path, std::string_view bytes, const TFileWording &wording);

// Removes the file at `path` and syncs its folder; a missing file is no error.
void RemoveDurably(const std::filesystem::path &path, const TFileWording &wording);

} // namespace vimorel
