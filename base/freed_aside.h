#pragma once

#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

namespace veldmark {

// Destroys what it is given on a thread of its own while the caller goes on: freeing thousands
// of blocks then costs the caller nothing where another core is idle. The destructor waits for
// that thread, so nothing outlives the scope that holds this. When no thread can be started,
// the value is destroyed at once on the caller's.
class FreedAside {
public:
    FreedAside() = default;
    FreedAside(const FreedAside&) = delete;
    FreedAside& operator=(const FreedAside&) = delete;
    ~FreedAside() { Wait(); }

    // Takes the values (moved from) and destroys them on the thread; waits first for what it
    // was given before.
    template <typename... T>
    void Free(T&&... values) {
        static_assert((!std::is_lvalue_reference_v<T> && ...), "give the values with std::move");
        Wait();
        try {
            thread_ = std::thread([gone = std::tuple<T...>(std::move(values)...)]() mutable {
                const std::tuple<T...> destroyed = std::move(gone);
            });
        } catch (const std::system_error&) {
            // The values went with the lambda that the failed start destroyed, on this thread.
        }
    }

    // Waits until what was given is destroyed.
    void Wait() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::thread thread_;
};

}  // namespace veldmark
