#pragma once
// Progress reporting of the long steps (import, guardian step). The window
// drives its progress bar with it, the batch companion a bar on its terminal;
// TNullProgress serves where nobody watches. Implementations must be cheap per
// call or throttle themselves: a step may report once per row.

namespace vimorel {

class TProgress {
public:
    virtual ~TProgress() = default;
    virtual void SetProgressVisible(bool visible) = 0;
    virtual void SetProgressMaximum(int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
};

class TNullProgress final : public TProgress {
public:
    void SetProgressVisible(bool) override {}
    void SetProgressMaximum(int) override {}
    void SetProgressPosition(int) override {}
};

// Errors: an implementation should not throw; what it throws passes through
// the step that reports.
// Threads: called on the thread that runs the step.

} // namespace vimorel
