/*
 * Keeps one terminal line in step with a stage text and a position. Setters change the state and
 * redraw the whole line through Draw, while Erase blanks it only if something is shown. Both
 * maintain drawnPercent_, the percentage on screen or -1 for none, which SetProgressPosition uses
 * to skip needless redraws.
 */
#include "terminal_progress.h"

#include "write_all.h"

#include <algorithm>

namespace vimorel::cli {

namespace {
constexpr std::string_view kEraseLine = "\r\033[K";
}

TTerminalProgress::TTerminalProgress(int fd, std::function<TClock::time_point()> now)
    : fd_(fd), now_(std::move(now)) {}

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
    std::string line(kEraseLine);
    line += stage_;
    if (visible_) {
        const int percent = Percent();
        // Rounds down: 50 % fills 15 of 30 cells, 99 % fills 29, and only 100 % fills the bar.
        const int filled = percent * kBarWidth / 100;
        if (!stage_.empty())
            line += ' ';
        line += '[';
        line.append(static_cast<std::size_t>(filled), '#');
        line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
        line += "] ";
        if (percent < 100)
            line += ' ';
        if (percent < 10)
            line += ' ';
        line += std::to_string(percent);
        line += " %";
        drawnPercent_ = percent;
    } else {
        drawnPercent_ = -1;
    }
    Write(line);
    shown_ = true;
    lastDraw_ = now_();
}

void TTerminalProgress::Erase() {
    if (!shown_)
        return;
    Write(kEraseLine);
    shown_ = false;
    drawnPercent_ = -1;
}

void TTerminalProgress::Write(std::string_view bytes) const {
    WriteAll(fd_, bytes); // a display that cannot be drawn is no reason to stop
}

} // namespace vimorel::cli
