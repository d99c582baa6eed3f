#pragma once
// A one-line progress display on a terminal: the stage text, a bar and a
// percentage, redrawn in place with CR and erased at the end and before any
// other output (Interrupt, Finish), with the erase-line sequence or, where a
// console shows it as text, with spaces over what was drawn. The load steps
// report once per row, so a position costs an integer division unless the
// percentage changes, and redraws come at most every kMinRedrawInterval.

#include "support/progress.h"
#include "terminal.h"

#include <chrono>     // redraw throttling
#include <functional> // the clock, replaceable for tests
#include <string>
#include <string_view>

namespace vimorel::cli {

class TTerminalProgress final : public vimorel::TProgress {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kMinRedrawInterval{50};
    static constexpr int kBarWidth = 30;

    // Draws on the file descriptor fd, which should be a terminal whose line
    // is `line`. Write errors are ignored: the display is a courtesy and must
    // not end the run.
    explicit TTerminalProgress(int fd, std::function<TClock::time_point()> now = TClock::now,
                               TTerminalLine line = {});
    // Erases the line if anything is still shown.
    ~TTerminalProgress() override;
    TTerminalProgress(const TTerminalProgress &) = delete;
    TTerminalProgress &operator=(const TTerminalProgress &) = delete;

    // Starts a stage: shows its text (UTF-8) at once, with the bar if visible,
    // and restarts the position at 0.
    void SetStage(std::string_view text);
    // Erases the line so that a message can be written; the next position or
    // stage draws it again.
    void Interrupt();
    // Ends the display: hides the bar, forgets the stage, erases the line.
    void Finish();

    void SetProgressVisible(bool visible) override;
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;

private:
    int Percent() const;
    void Draw();
    void Erase();
    void Write(std::string_view bytes) const;

    int fd_;
    std::function<TClock::time_point()> now_;
    TTerminalLine line_;
    std::size_t drawnWidth_ = 0; // characters on the line, for the spaces that erase it
    std::string stage_;
    bool visible_ = false;
    bool shown_ = false; // something is on the line
    int maximum_ = 100;
    int position_ = 0;
    int drawnPercent_ = -1;
    TClock::time_point lastDraw_{};
};

} // namespace vimorel::cli
