#pragma once

#include <atomic>
#include <string>

namespace veldmark {

// What a piece of work that runs off the window's thread tells the window, and how the window
// asks it to stop. Step() may be called from any thread; the work reads Cancelled() between its
// steps and returns early once it is set.
class WorkProgress {
public:
    virtual ~WorkProgress() = default;

    // The work has done `done` of its `total` steps and goes on with `what`.
    virtual void Step(int done, int total, const std::string& what) = 0;
    bool Cancelled() const { return cancelled_.load(); }
    void Cancel() { cancelled_.store(true); }

private:
    std::atomic<bool> cancelled_{false};
};

// The progress of work that runs where it is called, as without a desktop: it tells nobody.
class SilentProgress final : public WorkProgress {
public:
    void Step(int, int, const std::string&) override {}
};

}  // namespace veldmark
