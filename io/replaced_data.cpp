#include "io/replaced_data.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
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
        std::vector<int> fds;
        {
            std::unique_lock lock(mutex_);
            for (FileHandle& file : held_) {
                fds.push_back(file.get());
            }
        }
        if (fds.empty()) {
            return;
        }
        std::sort(fds.begin(), fds.end());
        const pid_t child = fork();
        if (child == 0) {
            // Only what is async-signal-safe here. Everything but the held files is closed
            // first, so that nobody waits for the pipes or terminals that this process had.
            unsigned below = 0;
            for (const int fd : fds) {
                if (static_cast<unsigned>(fd) > below) {
                    close_range(below, static_cast<unsigned>(fd) - 1, 0);
                }
                below = static_cast<unsigned>(fd) + 1;
            }
            close_range(below, ~0u, 0);
            _exit(0);  // closes the held files, which frees their data
        }
        // With a child, closing this process's descriptors frees nothing: the child holds the
        // files. Without one, this frees them here.
        std::unique_lock lock(mutex_);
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
