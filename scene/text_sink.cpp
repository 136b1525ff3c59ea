#include "scene/text_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "io/write_all.h"

namespace veldmark {

TextSink::TextSink(std::FILE* file) : file_(file) {
    // Only the first buffer gets its memory here; Flush makes the others once a file needs the
    // ring.
    buffers_[0].resize(kBufferBytes);
}

TextSink::TextSink(std::string* memory) : memory_(memory) {
    buffers_[0].resize(kBufferBytes);
}

TextSink::~TextSink() {
    // A std::thread destroyed while still joinable ends the program.
    StopWriter();
}

void TextSink::Write(std::string_view text) {
    while (!text.empty()) {
        // Asking for one byte flushes only a full buffer, so text may be split anywhere: 600 KiB
        // into an empty sink goes in parts of 256, 256 and 88 KiB, the last one staying buffered.
        char* at = Reserve(1);
        const size_t room = kBufferBytes - used_;
        const size_t part = text.size() < room ? text.size() : room;
        std::memcpy(at, text.data(), part);
        used_ += part;
        text.remove_prefix(part);
    }
}

void TextSink::WriteWhole(std::span<const std::string_view> texts) {
    if (memory_ != nullptr) {
        Flush();
        for (const std::string_view text : texts) {
            memory_->append(text);
        }
        return;
    }
    // What was buffered goes first, and nothing stays in the stream's own buffer.
    if (writer_.joinable()) {
        Flush();
        StopWriter();
    } else if (used_ != 0) {
        WriteBlock(buffers_[filling_].data(), used_);
        used_ = 0;
    }
    if (failed_) {
        return;
    }
    if (std::fflush(file_) != 0) {
        error_ = errno != 0 ? errno : EIO;
        failed_ = true;
        return;
    }
    if (const int error = WriteAll(fileno(file_), texts); error != 0) {
        error_ = error;
        failed_ = true;
    }
}

void TextSink::WriteBlock(const char* bytes, size_t count) {
    if (failed_) {
        return;
    }
    // A short fwrite need not set errno; clearing it keeps an older error from being reported, and
    // EIO stands in.
    errno = 0;
    if (std::fwrite(bytes, 1, count, file_) != count) {
        // errno belongs to this thread: keep it with the failure for whoever reports it.
        error_ = errno != 0 ? errno : EIO;
        failed_ = true;
    }
}

void TextSink::Flush() {
    if (used_ == 0) {
        return;
    }
    if (memory_ != nullptr) {
        memory_->append(buffers_[filling_].data(), used_);
        used_ = 0;
        return;
    }
    if (!writer_.joinable()) {
        try {
            for (std::vector<char>& buffer : buffers_) {
                buffer.resize(kBufferBytes);
            }
            writer_ = std::thread(&TextSink::WriterLoop, this);
        } catch (const std::exception&) {
            // No more buffers or no thread: write in place of the helper.
            WriteBlock(buffers_[filling_].data(), used_);
            used_ = 0;
            return;
        }
    }
    {
        // The buffer after this one is free unless every other one is still to be written.
        std::unique_lock lock(mutex_);
        // With 4 buffers, 2 pending let this one in as the third, and the fourth is free to fill;
        // with 3 pending, the next would still be waiting for the file.
        changed_.wait(lock, [this] { return pending_ < kBuffers - 1; });
        lengths_[filling_] = used_;
        ++pending_;
    }
    changed_.notify_all();
    filling_ = (filling_ + 1) % kBuffers;
    used_ = 0;
}

void TextSink::WriterLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ > 0 || stopping_; });
        if (pending_ == 0) {
            return;
        }
        const int buffer = writing_;
        // The file is written without the lock, so that Flush can queue more meanwhile. The buffer
        // counts as pending until its write is over, which keeps it from being refilled too early.
        lock.unlock();
        WriteBlock(buffers_[buffer].data(), lengths_[buffer]);
        lock.lock();
        writing_ = (writing_ + 1) % kBuffers;
        --pending_;
        changed_.notify_all();
    }
}

void TextSink::StopWriter() {
    if (!writer_.joinable()) {
        return;
    }
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return pending_ == 0; });
        stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
    stopping_ = false;  // a later Flush may start it again
}

bool TextSink::Finish() {
    if (memory_ == nullptr && !writer_.joinable()) {
        // Everything fitted in one buffer: no helper needed.
        WriteBlock(buffers_[filling_].data(), used_);
        // With nothing left in the buffer, the Flush below returns at once and starts no thread.
        used_ = 0;
    }
    Flush();
    StopWriter();
    // The stream may still hold bytes that fwrite accepted, so a full disk may show only here. An
    // earlier error is kept.
    if (file_ != nullptr && std::fflush(file_) != 0 && !failed_) {
        error_ = errno != 0 ? errno : EIO;
        failed_ = true;
    }
    return !failed_;
}

}  // namespace veldmark
