#include "base/in_parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace veldmark {

void InParallel(size_t count, unsigned threads, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    std::mutex guard;
    std::exception_ptr failure;
    auto take = [&] {
        for (size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(guard);
                if (!failure) {
                    failure = std::current_exception();
                }
                next = count;  // the others stop after the item in hand
            }
        }
    };
    {
        const size_t helpers = count == 0 ? 0 : std::min<size_t>(std::max(threads, 1u), count) - 1;
        std::vector<std::jthread> pool;
        for (size_t helper = 0; helper < helpers; ++helper) {
            try {
                pool.emplace_back(take);
            } catch (const std::system_error&) {
                break;  // fewer threads do the same work
            }
        }
        take();
    }  // joins the pool's threads
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace veldmark
