#pragma once
// The one message the table processing shows of its own (the import's
// separator warning). It informs and must not interrupt the step that shows it.

#include <string_view>

namespace vimorel {

class TMessages {
public:
    virtual ~TMessages() = default;
    // text is Windows-1252.
    virtual void ShowMessage(std::string_view text) = 0;
};

class TNullMessages final : public TMessages {
public:
    void ShowMessage(std::string_view) override {}
};

// Errors: an implementation should not throw; what it throws passes through
// the step that shows the message.
// Threads: called on the thread that runs the step.

} // namespace vimorel
