#include "io/temporary_files.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace veldmark {
namespace {

constexpr size_t kSlots = 256;

// A slot is free, being filled or emptied by its owner, or holds a path for the handler.
enum SlotState : int { kFree, kBusy, kHeld };

// Constant-initialised, so that the megabyte of slots lies in zeroed memory that no start-up
// code touches: only the slots taken are ever faulted in.
struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX] = {};
};
constinit std::array<Slot, kSlots> theSlots;

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

void RemoveAndEnd(int signal) {
    for (Slot& slot : theSlots) {
        int held = kHeld;
        if (slot.state.compare_exchange_strong(held, kBusy)) {
            ::unlink(slot.path);
        }
    }
    // The usual end: the signal again, now with its default action.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
}

}  // namespace

int RecordTemporaryFile(const char* path) {
    if (std::strlen(path) >= PATH_MAX) {
        return -1;
    }
    for (size_t i = 0; i < kSlots; ++i) {
        int free = kFree;
        if (theSlots[i].state.compare_exchange_strong(free, kBusy)) {
            std::strcpy(theSlots[i].path, path);
            theSlots[i].state.store(kHeld);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ForgetTemporaryFile(int slot) {
    if (slot < 0) {
        return;
    }
    // Taken from the handler first; should a signal's handler hold it, it is being removed and
    // the process ends.
    int held = kHeld;
    if (theSlots[static_cast<size_t>(slot)].state.compare_exchange_strong(held, kBusy)) {
        theSlots[static_cast<size_t>(slot)].state.store(kFree);
    }
}

void RemoveTemporaryFilesOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : kSignals) {
        // A signal that the process was started to ignore (nohup) stays ignored.
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace veldmark
