#include "io/replaced_data.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace veldmark {
namespace {

// Files held for after the exit beyond this many are freed on the thread: each holds its
// data on the disk, and a descriptor.
constexpr size_t kMostHeld = 32;

// What the child that frees the held files needs: their descriptors in rising order, and a
// stack. It shares this process's memory, so that it needs no copy of its page tables, and
// as this process ends, the memory stays the child's until it has ended too. So all of it has
// static storage, which nothing frees before then.
struct HeldFiles {
    std::array<int, kMostHeld> fds;
    size_t count;
    alignas(64) std::array<std::byte, 64 << 10> stack;
};
HeldFiles theHeldFiles;

// The child: only system calls here. Everything but the held files is closed first, so that
// nobody waits for the pipes or terminals that this process had; its end closes the held
// files, which frees their data.
int FreeHeldFiles(void* argument) {
    const auto& held = *static_cast<const HeldFiles*>(argument);
    unsigned below = 0;
    for (size_t i = 0; i < held.count; ++i) {
        const auto fd = static_cast<unsigned>(held.fds[i]);
        if (fd > below) {
            close_range(below, fd - 1, 0);
        }
        below = fd + 1;
    }
    close_range(below, ~0u, 0);
    _exit(0);
}

// The files to free, and the thread that frees them, for the whole process.
class Releaser {
public:
    ~Releaser() { Stop(); }

    void Add(FileHandle file) {
        std::unique_lock lock(mutex_);
        if (keepUntilExit_ && held_.size() < kMostHeld) {
            held_.push_back(std::move(file));
            return;
        }
        queue_.push_back(std::move(file));
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread(&Releaser::Run, this);
            } catch (const std::system_error&) {
                queue_.clear();  // no thread: freed here
                return;
            }
        }
        changed_.notify_all();
    }

    void KeepUntilExit() {
        std::unique_lock lock(mutex_);
        keepUntilExit_ = true;
    }

    void ReleaseAfterExit() {
        Stop();
        std::unique_lock lock(mutex_);
        if (held_.empty() || childStarted_) {
            return;
        }
        HeldFiles& files = theHeldFiles;
        files.count = held_.size();
        for (size_t i = 0; i < held_.size(); ++i) {
            files.fds[i] = held_[i].get();
        }
        std::sort(files.fds.begin(), files.fds.begin() + static_cast<std::ptrdiff_t>(files.count));
        childStarted_ =
            clone(&FreeHeldFiles, files.stack.data() + files.stack.size(), CLONE_VM, &files) > 0;
        // With a child, closing this process's descriptors frees nothing: the child holds the
        // files. Without one, this frees them here.
        held_.clear();
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
            if (queue_.empty()) {
                return;
            }
            FileHandle file = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            file.Close();
            lock.lock();
        }
    }

    void Stop() {
        {
            std::unique_lock lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        std::unique_lock lock(mutex_);
        stopping_ = false;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FileHandle> queue_;
    std::vector<FileHandle> held_;
    std::thread thread_;
    bool keepUntilExit_ = false;
    bool stopping_ = false;
    bool childStarted_ = false;
};

Releaser& TheReleaser() {
    static Releaser releaser;
    return releaser;
}

}  // namespace

void FileHandle::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void ReleaseReplacedData(FileHandle replaced) {
    if (replaced) {
        TheReleaser().Add(std::move(replaced));
    }
}

void KeepReplacedDataUntilExit() {
    TheReleaser().KeepUntilExit();
}

void ReleaseReplacedDataAfterExit() {
    TheReleaser().ReleaseAfterExit();
}

}  // namespace veldmark
