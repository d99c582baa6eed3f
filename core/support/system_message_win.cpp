#include "support/system_message_win.h"

#include "support/windows_api.h"

namespace vimorel {

namespace {

// FormatMessageW's text, with its buffer given back however this ends.
class TSystemText {
public:
    explicit TSystemText(DWORD error) {
        // Language 0: the thread's, then the user's, as the system itself chooses.
        length_ = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<LPWSTR>(&text_), 0, nullptr);
    }
    ~TSystemText() { LocalFree(text_); }
    TSystemText(const TSystemText &) = delete;
    TSystemText &operator=(const TSystemText &) = delete;
    const wchar_t *Text() const { return text_; }
    int Length() const { return text_ ? static_cast<int>(length_) : 0; }

private:
    wchar_t *text_ = nullptr;
    DWORD length_ = 0;
};

} // namespace

std::string WindowsSystemMessage(unsigned long error, std::string_view missing) {
    const auto none = [&] {
        return missing.empty() ? "Erreur système " + std::to_string(error) : std::string(missing);
    };
    const TSystemText message(error);
    int length = message.Length();
    // The system ends its texts with a line end (and sometimes a space).
    while (length > 0 && (message.Text()[length - 1] == L'\r' || message.Text()[length - 1] == L'\n' ||
                          message.Text()[length - 1] == L' '))
        --length;
    if (length == 0)
        return none();
    // UTF-16 to UTF-8 by the system, as the other conversions of the Windows build.
    const int size = WideCharToMultiByte(CP_UTF8, 0, message.Text(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, message.Text(), length, text.data(), size, nullptr, nullptr);
    return text.empty() ? none() : text;
}

} // namespace vimorel
