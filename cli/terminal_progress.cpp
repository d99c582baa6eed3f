#include "terminal_progress.h"

#include "write_all.h"

#include "support/text_codec.h" // Utf8CharacterCount

#include <algorithm>

namespace vimorel::cli {

namespace {

constexpr std::string_view kEraseLine = "\r\033[K";

// The first `columns` characters of UTF-8 text.
std::string_view FirstCharacters(std::string_view utf8, std::size_t columns) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < utf8.size(); ++at)
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80 && seen++ == columns)
            break;
    return utf8.substr(0, at);
}

} // namespace

TTerminalProgress::TTerminalProgress(int fd, std::function<TClock::time_point()> now, TTerminalLine line)
    : fd_(fd), now_(std::move(now)), line_(line) {}

TTerminalProgress::~TTerminalProgress() {
    Erase();
}

void TTerminalProgress::SetStage(std::string_view text) {
    stage_ = text;
    position_ = 0;
    Draw();
}

void TTerminalProgress::Interrupt() {
    Erase();
}

void TTerminalProgress::Finish() {
    stage_.clear();
    visible_ = false;
    Erase();
}

void TTerminalProgress::SetProgressVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    // With a stage set, hiding the bar redraws the line with the text alone.
    if (stage_.empty() && !visible)
        Erase();
    else
        Draw();
}

void TTerminalProgress::SetProgressMaximum(int maximum) {
    maximum_ = maximum;
}

void TTerminalProgress::SetProgressPosition(int position) {
    // Stored even while hidden, so that a bar shown later starts at the right place.
    position_ = position;
    if (!visible_)
        return;
    const int percent = Percent();
    // Tested before the clock is read, which keeps most calls cheap. After an erase drawnPercent_
    // is -1, so the next position draws at once.
    if (percent == drawnPercent_)
        return;
    // The last step is always drawn, so that the bar never seems to stop short.
    if (percent != 100 && drawnPercent_ >= 0 && now_() - lastDraw_ < kMinRedrawInterval)
        return;
    Draw();
}

int TTerminalProgress::Percent() const {
    if (maximum_ <= 0)
        return 100;
    // Widened first: a position of 30,000,000 times 100 would overflow an int.
    const long long percent = static_cast<long long>(position_) * 100 / maximum_;
    return static_cast<int>(std::clamp<long long>(percent, 0, 100));
}

void TTerminalProgress::Draw() {
    std::string bar;
    if (visible_) {
        const int percent = Percent();
        const int filled = percent * kBarWidth / 100;
        if (!stage_.empty())
            bar += ' ';
        bar += '[';
        bar.append(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
        bar += "] ";
        if (percent < 100)
            bar += ' ';
        if (percent < 10)
            bar += ' ';
        bar += std::to_string(percent);
        bar += " %";
        drawnPercent_ = percent;
    } else {
        drawnPercent_ = -1;
    }
    // Short of the last column (a full line puts the cursor on the next), the
    // stage text cut first so that the bar stays whole.
    std::string line;
    if (line_.columns > 0) {
        const std::size_t room = static_cast<std::size_t>(line_.columns - 1);
        const std::size_t barWidth = Utf8CharacterCount(bar);
        line = FirstCharacters(stage_, room > barWidth ? room - barWidth : 0);
        line += bar;
        line.resize(FirstCharacters(line, room).size());
    } else {
        line = stage_ + bar;
    }
    const std::size_t width = Utf8CharacterCount(line);
    std::string bytes;
    if (line_.eraseSequence) {
        bytes = kEraseLine;
        bytes += line;
    } else {
        bytes = '\r';
        bytes += line;
        if (drawnWidth_ > width)
            bytes.append(drawnWidth_ - width, ' '); // over the end of a longer line
    }
    Write(bytes);
    shown_ = true;
    drawnWidth_ = width; // what lies beyond is spaces
    lastDraw_ = now_();
}

void TTerminalProgress::Erase() {
    if (!shown_)
        return;
    if (line_.eraseSequence) {
        Write(kEraseLine);
    } else {
        std::string bytes = "\r";
        bytes.append(drawnWidth_, ' ');
        bytes += '\r';
        Write(bytes);
    }
    shown_ = false;
    drawnWidth_ = 0;
    drawnPercent_ = -1;
}

void TTerminalProgress::Write(std::string_view bytes) const {
    WriteAll(fd_, bytes); // a display that cannot be drawn is no reason to stop
}

} // namespace vimorel::cli
