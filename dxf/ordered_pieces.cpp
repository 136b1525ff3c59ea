/*
 * Worker threads claim piece numbers in turn and make their texts side by side in a ring of reused
 * buffers, while the calling thread delivers them in number order. One mutex guards the counters,
 * the ready flags and the failure, and one condition variable tells of pieces finished, delivered
 * or failed. Making and delivering run outside the lock: a claimed slot is its worker's until
 * marked ready, then the calling thread's until delivered.
 */
#include "dxf/ordered_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace veldmark {

void MakePiecesInOrder(
    size_t pieces, unsigned threads,
    const std::function<void(size_t piece, unsigned worker, PieceBuffer& out)>& make,
    const std::function<void(std::string_view text)>& deliver) {
    auto alone = [&] {
        PieceBuffer text;
        for (size_t piece = 0; piece < pieces; ++piece) {
            make(piece, 0, text);
            deliver(text.text());
        }
    };
    if (threads <= 1 || pieces <= 1) {
        alone();
        return;
    }
    // Piece p is made into slot p % window once piece p - window has been delivered.
    const size_t window = threads + 2;
    std::vector<PieceBuffer> slots(window);
    std::vector<bool> ready(window, false);
    std::mutex mutex;
    std::condition_variable changed;
    size_t claimed = 0;
    size_t delivered = 0;
    std::exception_ptr failure;

    auto work = [&](unsigned worker) {
        std::unique_lock lock(mutex);
        for (;;) {
            // With 4 threads the window is 6: while 3 pieces are delivered, pieces 3 to 8 can be
            // claimed, and piece 9 waits because its slot, 9 % 6 = 3, still belongs to piece 3.
            changed.wait(
                lock, [&] { return failure || claimed == pieces || claimed < delivered + window; });
            if (failure || claimed == pieces) {
                return;
            }
            const size_t piece = claimed++;
            PieceBuffer& text = slots[piece % window];
            lock.unlock();
            try {
                make(piece, worker, text);
            } catch (...) {
                lock.lock();
                // The first failure is kept; workers still making a piece finish it and stop when
                // they next come to claim.
                failure = failure ? failure : std::current_exception();
                changed.notify_all();
                return;
            }
            lock.lock();
            ready[piece % window] = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned worker = 0; worker < threads; ++worker) {
        try {
            workers.emplace_back(work, worker);
        } catch (const std::system_error&) {
            break;  // fewer threads do the same work
        }
    }
    if (workers.empty()) {
        alone();
        return;
    }
    // The calling thread delivers.
    std::unique_lock lock(mutex);
    while (delivered < pieces) {
        changed.wait(lock, [&] { return failure || ready[delivered % window]; });
        if (failure) {
            break;
        }
        lock.unlock();
        try {
            deliver(slots[delivered % window].text());
        } catch (...) {
            lock.lock();
            failure = std::current_exception();
            changed.notify_all();
            break;
        }
        lock.lock();
        ready[delivered % window] = false;
        ++delivered;
        changed.notify_all();
    }
    // Workers need the mutex to see the failure or the end, so joining them with it held would
    // deadlock.
    lock.unlock();
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace veldmark
