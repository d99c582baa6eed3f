#include "file_import.h"

#include "errors.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>    // open
#include <sys/stat.h> // fstat
#include <unistd.h>   // read, close

namespace vimorel {

namespace {

constexpr char kEndMark = 26; // Ctrl-Z ends the first line read for separator detection

std::string Quoted(const std::filesystem::path &path) {
    const std::u8string name = path.u8string();
    return "« " + std::string(name.begin(), name.end()) + " »";
}

[[noreturn]] void Fail(const char *what, const std::filesystem::path &path, int err) {
    throw TUserError(std::string(what) + " le fichier " + Quoted(path) + " : " + FrenchSystemReason(err));
}

class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    ~TFileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFileDescriptor(const TFileDescriptor &) = delete;
    TFileDescriptor &operator=(const TFileDescriptor &) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Removes every NUL byte in place; they end no line and belong to no field.
void DropNulBytes(TByteBuffer &text) {
    char *begin = text.data.get();
    char *end = begin + text.size;
    char *first = static_cast<char *>(std::memchr(begin, '\0', text.size));
    if (!first)
        return;
    text.size = static_cast<std::size_t>(std::remove(first, end, '\0') - begin);
}

// Decodes the file's bytes to the core's Windows-1252: UTF-16 LE by its full
// byte-order mark, UTF-8 by its mark or by being valid UTF-8 with at least one
// multi-byte sequence; anything else is Windows-1252 already.
TByteBuffer DecodeToCp1252(TByteBuffer bytes) {
    const std::string_view all = bytes.View();
    if (all.starts_with("\xFF\xFE"))
        return Utf16LeBytesToCp1252(all.substr(2));
    if (all.starts_with("\xEF\xBB\xBF"))
        return Utf8BytesToCp1252(all.substr(3));
    if (IsUtf8WithMultibyte(all))
        return Utf8BytesToCp1252(all);
    return bytes;
}

// Number of lines: every CR LF, lone CR and lone LF ends one; a line break at
// the very end starts no further line.
std::size_t CountLines(std::string_view text) {
    std::size_t breaks = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        breaks += (c == '\n') | ((c == '\r') & (i + 1 == n || text[i + 1] != '\n'));
    }
    const bool endsWithBreak = n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r');
    return breaks + (n > 0 && !endsWithBreak ? 1 : 0);
}

// The separator: the first of ";", ",", ":", TAB found in the first line,
// which ends at the first CR or Ctrl-Z (a lone LF does not end it).
int DetectSeparator(std::string_view text) {
    const std::size_t end = std::min(text.find('\r'), text.find(kEndMark));
    const std::string_view first = text.substr(0, end);
    for (char sep : {';', ',', ':', '\t'})
        if (first.find(sep) != std::string_view::npos)
            return static_cast<unsigned char>(sep);
    return -1;
}

} // namespace

TByteBuffer ReadWholeFile(const std::filesystem::path &path) {
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        Fail("Impossible d'ouvrir", path, errno);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        Fail("Impossible de lire", path, errno);
    if (S_ISDIR(info.st_mode))
        Fail("Impossible d'ouvrir", path, EISDIR);

    // Regular files are read in one piece; pipes and devices grow as needed.
    std::size_t capacity = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 1 << 16;
    TByteBuffer buffer{std::make_unique_for_overwrite<char[]>(capacity), 0};
    for (;;) {
        if (buffer.size == capacity) {
            const std::size_t bigger = capacity * 2;
            auto grown = std::make_unique_for_overwrite<char[]>(bigger);
            std::memcpy(grown.get(), buffer.data.get(), buffer.size);
            buffer.data = std::move(grown);
            capacity = bigger;
        }
        const ssize_t got = ::read(fd.Get(), buffer.data.get() + buffer.size, capacity - buffer.size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            Fail("Impossible de lire", path, errno);
        }
        if (got == 0)
            break;
        buffer.size += static_cast<std::size_t>(got);
    }
    return buffer;
}

void LoadDelimitedFile(const std::filesystem::path &path, TCellTable &table, TProgress &progress,
                       TMessages &messages) {
    TByteBuffer bytes = ReadWholeFile(path);
    try {
        LoadDelimitedBytes(std::move(bytes), table, progress, messages);
    } catch (const TUserError &e) {
        throw TUserError("Impossible de charger le fichier " + Quoted(path) + " : " + e.what());
    }
}

void LoadDelimitedBytes(TByteBuffer bytes, TCellTable &table, TProgress &progress, TMessages &messages) {
    TByteBuffer decoded = DecodeToCp1252(std::move(bytes));
    DropNulBytes(decoded);
    if (decoded.size > std::size_t{UINT32_MAX})
        throw TUserError("il dépasse la taille que l'outil peut traiter (4 Go de texte)");

    const std::string_view text = decoded.View();
    const int separator = DetectSeparator(text);
    if (separator < 0)
        messages.ShowMessage(kSeparatorWarning);

    const std::size_t lines = CountLines(text);
    if (lines > static_cast<std::size_t>(INT_MAX))
        throw TUserError("il a plus de lignes que l'outil ne peut en traiter");
    // A file without any line still gives its row 0, as an empty first line would.
    const int rowCount = std::max<int>(static_cast<int>(lines), 1);

    progress.SetProgressVisible(true);
    progress.SetProgressMaximum(rowCount - 1);

    const TCellTable::TAdopted adopted = table.AdoptText(std::move(decoded.data), decoded.size);
    // Size the cell store from the first line's field count.
    std::size_t fieldsOfFirstLine = 2;
    if (separator >= 0) {
        const std::string_view firstLine = text.substr(0, text.find_first_of("\r\n"));
        fieldsOfFirstLine += static_cast<std::size_t>(std::count(firstLine.begin(), firstLine.end(), separator));
    }
    table.Reserve(static_cast<std::size_t>(rowCount), static_cast<std::size_t>(rowCount) * fieldsOfFirstLine);

    int colCount = table.ColCount();
    const char sep = separator >= 0 ? static_cast<char>(separator) : '\0'; // NUL never occurs now
    std::size_t pos = 0;
    char digits[16];
    for (int r = 0; r < rowCount; ++r) {
        progress.SetProgressPosition(r);
        table.SetRowCount(r + 1);
        const auto number = std::to_chars(digits, digits + sizeof digits, r);
        table.SetCellRef(0, r, table.StoreText(std::string_view(digits, number.ptr - digits)));

        // The line runs to the next CR or LF; only its first kMaxLineLength bytes count.
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const std::size_t stop = std::min(end, pos + kMaxLineLength);

        int column = 1;
        std::size_t fieldStart = pos;
        for (std::size_t i = pos; i < stop; ++i) {
            if (text[i] != sep)
                continue;
            table.AppendCellToLastRow(TCellTable::RefInto(adopted, fieldStart, i - fieldStart));
            ++column;
            colCount = std::max(colCount, column + 1);
            fieldStart = i + 1;
        }
        if (stop > fieldStart)
            table.AppendCellToLastRow(TCellTable::RefInto(adopted, fieldStart, stop - fieldStart));

        pos = end;
        if (pos < text.size() && text[pos++] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    table.SetColCount(colCount);
    progress.SetProgressVisible(false);
}

} // namespace vimorel
