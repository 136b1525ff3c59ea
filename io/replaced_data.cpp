#include "io/replaced_data.h"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace veldmark {
namespace {

// The files to free, and the thread that frees them, for the whole process.
class Releaser {
public:
    ~Releaser() { Stop(); }

    void Add(FileHandle file) {
        std::unique_lock lock(mutex_);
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
    std::thread thread_;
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

}  // namespace veldmark
