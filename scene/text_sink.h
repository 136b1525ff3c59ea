#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace veldmark {

// The writers' output: large buffers that go to a file, or to memory, a block at a time.
//
// A file gets a ring of buffers: while a helper thread hands the full ones to the file, in
// order, the writer fills the next, so formatting and writing overlap, and a slow write now
// and then does not hold the formatting up. A write error is remembered and later blocks are
// dropped; Finish tells whether every byte arrived, and error() why not.
class TextSink {
public:
    static constexpr size_t kBufferBytes = size_t{256} << 10;

    explicit TextSink(std::FILE* file);
    explicit TextSink(std::string* memory);
    ~TextSink();
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    // Room for `count` (at most kBufferBytes) more bytes at the returned pointer; Commit tells
    // where the text ends.
    char* Reserve(size_t count) {
        if (kBufferBytes - used_ < count) {
            Flush();
        }
        return buffers_[filling_].data() + used_;
    }
    void Commit(char* end) { used_ = static_cast<size_t>(end - buffers_[filling_].data()); }
    // The bytes left in the buffer being filled.
    size_t Room() const { return kBufferBytes - used_; }
    void Write(std::string_view text);
    // Hands on `texts` after everything before it, without copying them into a buffer, in one
    // write as far as the system takes it: for text made in large pieces elsewhere. From one
    // thread at a time.
    void WriteWhole(std::span<const std::string_view> texts);

    // Hands on what is buffered, waits for it and flushes the file; true when every byte was
    // written.
    bool Finish();
    // The system's error number of the first write that failed (taken on the thread that
    // wrote), or 0.
    int error() const { return error_; }

private:
    static constexpr int kBuffers = 4;

    void Flush();
    void WriteBlock(const char* bytes, size_t count);
    void WriterLoop();
    void StopWriter();

    std::vector<char> buffers_[kBuffers];
    int filling_ = 0;
    size_t used_ = 0;
    std::FILE* file_ = nullptr;
    std::string* memory_ = nullptr;

    // The helper thread, and the full buffers it has still to write: `pending_` of them, the
    // oldest first from `writing_` on, each with its length.
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t lengths_[kBuffers] = {};
    int writing_ = 0;
    int pending_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace veldmark
