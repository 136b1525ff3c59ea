#include "scene/ordered_text.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace veldmark {

void MakeInOrder(size_t pieces, unsigned threads,
                 const std::function<void(size_t piece, unsigned worker, TextPiece& out)>& make,
                 const std::function<void(std::span<const std::string_view> texts)>& deliver) {
    threads = std::max(threads, 1u);
    // Piece p waits in slot p % window; it is made only once piece p - window is delivered.
    // Two pieces more than threads keep every thread busy while one is delivered; with few
    // threads, a few more keep them from waiting for a long write.
    const size_t window = std::max<size_t>(threads + 2, 6);
    std::vector<TextPiece> slots(window);
    std::vector<bool> ready(window, false);
    std::mutex mutex;
    std::condition_variable changed;
    size_t claimed = 0;
    size_t delivered = 0;
    bool delivering = false;
    std::vector<std::string_view> texts;  // of the pieces being delivered
    texts.reserve(window);
    std::exception_ptr failure;

    auto fail = [&](std::unique_lock<std::mutex>&) {
        if (!failure) {
            failure = std::current_exception();
        }
        changed.notify_all();
    };
    auto work = [&](unsigned worker) {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(
                lock, [&] { return failure || claimed >= pieces || claimed < delivered + window; });
            if (failure || claimed >= pieces) {
                return;
            }
            const size_t piece = claimed++;
            TextPiece out = std::move(slots[piece % window]);
            lock.unlock();
            try {
                make(piece, worker, out);
            } catch (...) {
                lock.lock();
                fail(lock);
                return;
            }
            lock.lock();
            slots[piece % window] = std::move(out);
            ready[piece % window] = true;
            if (delivering) {
                continue;  // the thread that delivers takes it in turn
            }
            delivering = true;
            while (!failure && delivered < pieces && ready[delivered % window]) {
                texts.clear();
                const size_t end = std::min(pieces, delivered + window);  // the slots in use
                for (size_t next = delivered; next < end && ready[next % window]; ++next) {
                    texts.push_back(slots[next % window].text());
                }
                lock.unlock();
                try {
                    deliver(texts);
                } catch (...) {
                    lock.lock();
                    delivering = false;
                    fail(lock);
                    return;
                }
                lock.lock();
                for (size_t done = 0; done < texts.size(); ++done) {
                    ready[delivered % window] = false;
                    ++delivered;
                }
                changed.notify_all();
            }
            delivering = false;
        }
    };

    std::vector<std::thread> helpers;
    for (unsigned worker = 1; worker < threads; ++worker) {
        try {
            helpers.emplace_back(work, worker);
        } catch (const std::system_error&) {
            break;  // fewer threads do the same work
        }
    }
    work(0);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace veldmark
