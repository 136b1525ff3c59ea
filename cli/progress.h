#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace veldmark::cli {

// How far a batch is, on one line of a terminal: files done of files, the current name and the
// time left ("[3/8] zones/c.s3d, about 4 s left"). Each Show() replaces the line; Clear()
// takes it away before the batch prints its usual lines, so that the screen ends as it would
// without it. Without a terminal it shows nothing.
class Progress {
public:
    // `terminal`: the stream on a terminal to draw on, or null.
    Progress(std::ostream* terminal, size_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Show(size_t done, const std::string& current);
    void Clear();

private:
    std::ostream* terminal_;
    size_t total_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The line itself: `elapsed` seconds for `done` files of `total` give the time left.
std::string ProgressLine(size_t done, size_t total, const std::string& current, double elapsed);

}  // namespace veldmark::cli
