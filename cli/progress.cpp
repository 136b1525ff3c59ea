#include "cli/progress.h"

#include <cmath>

#include "base/text.h"

namespace veldmark::cli {
namespace {

// Past the width of the narrowest terminal a line wraps, and "\r" would not take it all away.
constexpr size_t kWidth = 79;

std::string TimeText(double seconds) {
    const auto whole = static_cast<long long>(std::ceil(seconds));
    if (whole < 60) {
        return Format("%lld s", whole);
    }
    return Format("%lld min %02lld s", whole / 60, whole % 60);
}

}  // namespace

std::string ProgressLine(size_t done, size_t total, const std::string& current, double elapsed) {
    std::string tail;
    if (done > 0 && done < total) {
        tail = ", about " +
               TimeText(elapsed / static_cast<double>(done) * static_cast<double>(total - done)) +
               " left";
    }
    const std::string head = Format("[%zu/%zu] ", done, total);
    std::string name = current;
    const size_t room = kWidth - std::min(kWidth, head.size() + tail.size());
    if (name.size() > room) {
        // The end of a path names the file.
        name = room > 3 ? "..." + name.substr(name.size() - (room - 3)) : "";
    }
    return head + name + tail;
}

Progress::Progress(std::ostream* terminal, size_t total) : terminal_(terminal), total_(total) {}

Progress::~Progress() {
    Clear();
}

void Progress::Show(size_t done, const std::string& current) {
    if (terminal_ == nullptr) {
        return;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    // Back to the line's start, the line, and the rest of the old line cleared.
    *terminal_ << '\r' << ProgressLine(done, total_, current, elapsed.count()) << "\x1b[K"
               << std::flush;
    shown_ = true;
}

void Progress::Clear() {
    if (terminal_ == nullptr || !shown_) {
        return;
    }
    *terminal_ << "\r\x1b[K" << std::flush;
    shown_ = false;
}

}  // namespace veldmark::cli
