#pragma once
// Drives a progress bar from the long steps (import, guardian step), which
// report once per row while the window processes no events.
//
// A visible bar repaints itself on every new value and costs microseconds a
// call even when nothing changes: positions are forwarded only when the shown
// percentage changes, and at most once per interval. What is forwarded is
// painted at once, with whatever else of the window waits to be painted, so
// the bar advances on screen during a blocking load.

#include "support/progress.h"

#include <QElapsedTimer>

#include <chrono>

class QProgressBar;

namespace vimorel {

// Paints what waits to be painted (where a closed dialog was, a changed
// stage or bar) while a handler blocks the window: the window system's other
// events are let through, the user's input waits until the handler returns
// (which then drops it, DiscardPendingInput).
void PaintPendingChanges();

// Drops the user's input that waits (mouse, keys, wheel, touch), after a
// handler that blocked the window or before a box it shows; the other
// events are handled as usual.
void DiscardPendingInput();

class TProgressBarDriver final : public TProgress {
public:
    explicit TProgressBarDriver(QProgressBar &bar,
                                std::chrono::milliseconds interval = std::chrono::milliseconds(40));

    void SetProgressVisible(bool visible) override;
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override {
        // The cheap test first: most positions leave the shown percentage as it is.
        if (position < low_ || position >= high_)
            Forward(position);
    }

private:
    void Forward(int position);

    QProgressBar &bar_;
    std::chrono::milliseconds interval_;
    QElapsedTimer sinceForward_;
    int maximum_ = 100;
    // Positions in [low_, high_) show the percentage last considered.
    int low_ = 0;
    int high_ = 0;
};

} // namespace vimorel
