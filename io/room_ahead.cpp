#include "io/room_ahead.h"

#include <pthread.h>
#include <sched.h>

#include <system_error>
#include <utility>

namespace veldmark {
namespace {

// A thread that a real-time caller starts runs at its priority and keeps a core until it
// ends; at the ordinary one it runs where the caller's threads leave a core idle.
void LeaveRealTime() {
    int policy = 0;
    sched_param priority{};
    if (::pthread_getschedparam(::pthread_self(), &policy, &priority) == 0 &&
        (policy == SCHED_FIFO || policy == SCHED_RR)) {
        priority.sched_priority = 0;
        ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &priority);
    }
}

}  // namespace

void RoomAhead::Start(ReplacementFile& file, uint64_t about) {
    Wait();
    whole_ = {};
    told_ = false;
    std::future<uint64_t> whole = whole_.get_future();
    try {
        thread_ = std::thread([&file, about, whole = std::move(whole)]() mutable {
            LeaveRealTime();
            file.Reserve(about);
            file.Reserve(whole.get());
        });
    } catch (const std::system_error&) {
        // Written without room made ahead.
    }
}

void RoomAhead::Whole(uint64_t bytes) {
    if (thread_.joinable() && !told_) {
        whole_.set_value(bytes);
        told_ = true;
    }
}

void RoomAhead::Wait() {
    if (thread_.joinable()) {
        Whole(0);  // nothing more, when the size was never told
        thread_.join();
    }
}

OutputResult OpenedOutput::Open(const std::filesystem::path& target, uint64_t about) {
    room.Wait();
    file = std::make_unique<ReplacementFile>();
    if (OutputResult opened = file->Open(target); !opened.ok()) {
        file.reset();
        return opened;
    }
    room.Start(*file, about);
    return {};
}

}  // namespace veldmark
