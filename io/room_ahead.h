#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "io/replacement_file.h"

namespace veldmark {

// Makes room in a new file on a thread of its own while the caller makes the file's bytes
// (ReplacementFile::Reserve): first for about the size they will take, then, once the caller
// knows it better, up to that. The write then only copies. The thread runs at the ordinary
// priority even when its caller has a real-time one, so that it takes the time the caller's
// threads leave idle rather than a core from them. Nothing is done when no thread can be
// started. The file must outlive this, and the caller touches it only once Wait returns.
class RoomAhead {
public:
    RoomAhead() = default;
    RoomAhead(const RoomAhead&) = delete;
    RoomAhead& operator=(const RoomAhead&) = delete;
    ~RoomAhead() { Wait(); }

    void Start(ReplacementFile& file, uint64_t about);
    // The file's size, now better known: the thread makes room up to it too (nothing more when
    // it is not more than `about`). Returns at once; only the first call counts.
    void Whole(uint64_t bytes);
    // Waits until the room is made; the file is the caller's again.
    void Wait();

private:
    std::promise<uint64_t> whole_;
    bool told_ = false;
    std::thread thread_;
};

// A new file opened before its bytes are made, with room being made in it.
struct OpenedOutput {
    std::unique_ptr<ReplacementFile> file;
    RoomAhead room;  // after the file: done with it before the file goes

    // Opens the new file for `target` and starts making room for `about` bytes in it.
    OutputResult Open(const std::filesystem::path& target, uint64_t about);
};

}  // namespace veldmark
