// The batch companion's progress line on a terminal, in-process.
#include "terminal_progress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include "support/windows_api.h" // PeekNamedPipe
#include <io.h>                  // _pipe, _get_osfhandle
#endif

#include <stdexcept>
#include <string>
#include <vector>

using namespace vimorel;
using namespace vimorel::cli;

namespace {

// Captures what a TTerminalProgress writes, with a clock the test moves.
class TProgressCapture {
public:
    TProgressCapture() {
        int fds[2];
#ifdef _WIN32
        // Room for everything a test draws, since nothing reads while it does.
        if (::_pipe(fds, 1 << 20, _O_BINARY) != 0)
            throw std::runtime_error("_pipe");
#else
        // The flag makes an empty pipe return an error at once instead of blocking, which is what
        // ends the loop in Take.
        if (::pipe2(fds, O_NONBLOCK) != 0)
            throw std::runtime_error("pipe2");
#endif
        read_ = fds[0];
        write_ = fds[1];
    }
    // Tests declare the capture before the TTerminalProgress, so the progress is destroyed first,
    // while the descriptor it writes to is still open.
    ~TProgressCapture() {
        ::close(read_);
        ::close(write_);
    }
    int Fd() const {
        return write_;
    }
    TTerminalProgress::TClock::time_point Now() const {
        return now_;
    }
    void Advance(std::chrono::milliseconds by) {
        now_ += by;
    }
    // Empties the pipe, so each call returns just what was drawn since the one before. Tests also
    // call it to discard drawings they do not check.
    std::string Take() {
        std::string text;
        char buffer[4096];
        ssize_t got;
        // Waiting has to come first: on Windows a read from the empty pipe would block the test.
        while (Waiting() && (got = ::read(read_, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

private:
    // Whether a read would find something (on Windows, where a pipe cannot
    // be made non-blocking); elsewhere the read itself says so.
    bool Waiting() const {
#ifdef _WIN32
        // A failed peek counts as nothing waiting.
        DWORD available = 0;
        return PeekNamedPipe(reinterpret_cast<HANDLE>(_get_osfhandle(read_)), nullptr, 0, nullptr, &available,
                             nullptr) &&
               available > 0;
#else
        return true;
#endif
    }

    int read_ = -1;
    int write_ = -1;
    // Starts at the clock's epoch and moves through Advance alone, so redraw intervals do not
    // depend on the speed of the machine.
    TTerminalProgress::TClock::time_point now_{};
};

// The percentages drawn, in order.
std::vector<int> DrawnPercents(const std::string &text) {
    std::vector<int> percents;
    // Finds each " %" and walks back over the digits before it: "]  50 %" gives 50. A " %" without
    // a digit in front would make std::stoi throw.
    for (std::size_t end = text.find(" %"); end != std::string::npos; end = text.find(" %", end + 1)) {
        std::size_t begin = end;
        while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9')
            --begin;
        percents.push_back(std::stoi(text.substr(begin, end - begin)));
    }
    return percents;
}

} // namespace

// The stage is drawn alone until the bar becomes visible, and setting the maximum draws nothing.
// Position 2 of 4 is 50 %, so 15 of the 30 marks are filled.
TEST(CliTerminalProgress, DrawsStageBarAndPercentThenErases) {
    TProgressCapture capture;
    {
        TTerminalProgress progress(capture.Fd(), [&capture] { return capture.Now(); });
        progress.SetStage("Chargement du fichier, ...");
        progress.SetProgressVisible(true);
        progress.SetProgressMaximum(4);
        // The bar has just been drawn at 0 %; without this step the 50 % would come too soon to be
        // shown.
        capture.Advance(TTerminalProgress::kMinRedrawInterval);
        progress.SetProgressPosition(2);
        EXPECT_EQ(capture.Take(),
                  "\r\033[KChargement du fichier, ..."
                  "\r\033[KChargement du fichier, ... [..............................]   0 %"
                  "\r\033[KChargement du fichier, ... [###############...............]  50 %");
        progress.Finish();
        EXPECT_EQ(capture.Take(), "\r\033[K");
    }
    EXPECT_EQ(capture.Take(), "") << "nothing left to erase";
}

// A line of `width` characters erased with spaces.
static std::string Blank(std::size_t width) {
    // A carriage return, `width` spaces over the old text, then a second return to leave the
    // cursor at the start.
    std::string bytes(width + 2, ' ');
    bytes.front() = bytes.back() = '\r';
    return bytes;
}

TEST(CliTerminalProgress, WithoutTheEraseSequenceSpacesCoverWhatWasDrawn) {
    // A console that shows the sequences as text: carriage returns and spaces only.
    const std::string bar0 = " [..............................]   0 %";
    const std::string bar50 = " [###############...............]  50 %";
    TProgressCapture capture;
    {
        TTerminalProgress progress(
            capture.Fd(), [&capture] { return capture.Now(); }, TTerminalLine{false, 0});
        progress.SetStage("Chargement du fichier, ...");
        progress.SetProgressVisible(true);
        progress.SetProgressMaximum(4);
        capture.Advance(TTerminalProgress::kMinRedrawInterval);
        progress.SetProgressPosition(2);
        EXPECT_EQ(capture.Take(), "\rChargement du fichier, ...\rChargement du fichier, ..." + bar0 +
                                      "\rChargement du fichier, ..." + bar50);
        // A new stage shows at once, with the clock unmoved, and takes the bar back to 0 %. The
        // old stage had 26 characters and "Tri" has 3, hence 23 spaces.
        progress.SetStage("Tri");
        EXPECT_EQ(capture.Take(), "\rTri" + bar0 + std::string(23, ' ')) << "the longer line's end covered";
        progress.Interrupt(); // a message follows on a clean line
        // The width is 3 + 39, without the 23 spaces, as these had already covered the older text.
        EXPECT_EQ(capture.Take(), Blank(3 + bar0.size()));
        progress.SetStage("Épuration");
        EXPECT_EQ(capture.Take(), "\r\xc3\x89puration" + bar0);
        progress.Finish();
        // "Épuration" takes 10 bytes in UTF-8 but 9 places on screen, so the width has to be
        // counted in characters.
        EXPECT_EQ(capture.Take(), Blank(9 + bar0.size())) << "one space a character";
    }
    EXPECT_EQ(capture.Take(), "") << "nothing left to erase";
}

// The line holds at most one character less than the console's width. At 49 columns that leaves
// 48: 39 for the bar and 9 for the stage, cut to "Épuration". At 40 the stage is gone, and at 20
// the bar itself is cut to 19. An empty stage also drops the space before the bar.
TEST(CliTerminalProgress, LineStaysShortOfTheConsolesWidthTheStageCutFirst) {
    const std::string bar0 = " [..............................]   0 %"; // 39 characters
    struct TCase {
        int columns;
        std::string stage, shown;
    };
    const TCase cases[] = {
        {80, "Épuration des doublons", "Épuration des doublons" + bar0},
        {49, "Épuration des doublons", "Épuration" + bar0},
        {40, "Épuration des doublons", bar0},
        {20, "Épuration des doublons", bar0.substr(0, 19)},
        {20, "", "[.................."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns, " + c.stage);
        TProgressCapture capture;
        TTerminalProgress progress(
            capture.Fd(), [&capture] { return capture.Now(); }, TTerminalLine{true, c.columns});
        progress.SetStage(c.stage);
        // Discards the stage drawn alone, so that the check sees the line with its bar.
        capture.Take();
        progress.SetProgressVisible(true);
        EXPECT_EQ(capture.Take(), "\r\033[K" + c.shown);
    }
}

// The 0 % comes from making the bar visible. The 100 % is drawn although the clock has not moved,
// so the last percentage does not wait for the interval.
TEST(CliTerminalProgress, RedrawsOnlyOnANewPercentageAndNotTooOften) {
    TProgressCapture capture;
    TTerminalProgress progress(capture.Fd(), [&capture] { return capture.Now(); });
    progress.SetProgressMaximum(1000);
    progress.SetProgressVisible(true);
    // A fast step: the clock hardly moves; only the first and the last percentage show.
    for (int p = 0; p <= 1000; ++p)
        progress.SetProgressPosition(p);
    EXPECT_EQ(DrawnPercents(capture.Take()), (std::vector<int>{0, 100}));

    // A slow step: every new percentage shows, once.
    progress.SetStage("suppression des profs, ...");
    capture.Take();
    // Ten positions make one percentage, so 100 ms pass between two of them. A redraw interval
    // longer than that would make some percentages go missing.
    for (int p = 0; p <= 1000; ++p) {
        capture.Advance(std::chrono::milliseconds(10));
        progress.SetProgressPosition(p);
    }
    std::vector<int> every; // 0 % was drawn by the stage itself
    for (int i = 1; i <= 100; ++i)
        every.push_back(i);
    EXPECT_EQ(DrawnPercents(capture.Take()), every);
}

// Neither a stage nor a visible bar is set, so even the last position leaves the terminal
// untouched.
TEST(CliTerminalProgress, HiddenBarDrawsNothingOnPositions) {
    TProgressCapture capture;
    TTerminalProgress progress(capture.Fd(), [&capture] { return capture.Now(); });
    progress.SetProgressMaximum(10);
    for (int p = 0; p <= 10; ++p)
        progress.SetProgressPosition(p);
    EXPECT_EQ(capture.Take(), "");
}

// No share can be worked out from a maximum of 0 or less, so position 0 already counts as 100 %.
// It shows without moving the clock, as the last percentage does.
TEST(CliTerminalProgress, EmptyOrNegativeRangeShowsFull) {
    for (int maximum : {0, -1}) {
        SCOPED_TRACE(maximum);
        TProgressCapture capture;
        TTerminalProgress progress(capture.Fd(), [&capture] { return capture.Now(); });
        progress.SetProgressVisible(true);
        progress.SetProgressMaximum(maximum);
        // Drops what was drawn while the bar appeared, leaving the one redraw that the position
        // causes.
        capture.Take();
        progress.SetProgressPosition(0);
        EXPECT_EQ(DrawnPercents(capture.Take()), (std::vector<int>{100}));
    }
}
