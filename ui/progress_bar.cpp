/*
 * Moves a progress bar and keeps the window painted while a long handler blocks it.
 * SetProgressMaximum empties the range of positions that need no update. Forward then works out
 * which positions share the new one's percentage, and passes the value on if the interval allows.
 * PaintPendingChanges leaves the user's input queued, and DiscardPendingInput later throws it
 * away.
 */
#include "progress_bar.h"

#include <QCoreApplication>
#include <QProgressBar>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace vimorel {

namespace {

// The first position at which the bar shows `percent` of `maximum`.
int FirstPositionOf(std::int64_t percent, int maximum) {
    // Rounds up, to match the truncating division in Forward: for 3 percent of 250, (750 + 99) /
    // 100 gives 8, and 8 * 100 / 250 is 3 where 7 still gives 2.
    return static_cast<int>((percent * maximum + 99) / 100);
}

} // namespace

void PaintPendingChanges() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

namespace {

class TInputDiscarder final : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void DiscardPendingInput() {
    // What PaintPendingChanges held back, and what came in since, is
    // delivered now, and stopped before it reaches any window.
    TInputDiscarder discarder;
    // A filter on the application object sees events before their target does, so this one covers
    // all the windows.
    QCoreApplication::instance()->installEventFilter(&discarder);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(&discarder);
}

TProgressBarDriver::TProgressBarDriver(QProgressBar &bar, std::chrono::milliseconds interval)
    : bar_(bar), interval_(interval) {}

void TProgressBarDriver::SetProgressVisible(bool visible) {
    bar_.setVisible(visible);
    if (visible)
        bar_.repaint();
    PaintPendingChanges();
}

void TProgressBarDriver::SetProgressMaximum(int maximum) {
    maximum_ = std::max(maximum, 0);
    bar_.setMaximum(maximum_);
    low_ = high_ = 0; // the next position is forwarded, whatever it is
}

void TProgressBarDriver::Forward(int position) {
    position = std::clamp(position, 0, maximum_);
    const std::int64_t percent = maximum_ > 0 ? std::int64_t{position} * 100 / maximum_ : 100;
    // The range moves even when the interval holds the value back, so the inline test turns away
    // the rest of this percentage without reading the clock.
    low_ = FirstPositionOf(percent, maximum_);
    high_ = percent >= 100 ? INT_MAX : FirstPositionOf(percent + 1, maximum_);
    if (sinceForward_.isValid() && sinceForward_.elapsed() < interval_.count())
        return;
    sinceForward_.start();
    bar_.setValue(position);
    PaintPendingChanges();
}

} // namespace vimorel
