// The default thread counts come from the cores this process may run on; InParallel shares work
// among such threads.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/available_cores.h"
#include "base/in_parallel.h"

namespace veldmark {
namespace {

TEST(AvailableCoresTest, AQuotaAllowsItsCoresRoundedUp) {
    struct Case {
        const char* cpuMax;
        std::optional<unsigned> cores;
    };
    const Case cases[] = {
        {"max 100000\n", std::nullopt}, {"100000 100000\n", 1u},     {"150000 100000\n", 2u},
        {"50000 100000", 1u},           {"-1 100000", std::nullopt}, {"", std::nullopt},
        {"800000 100000", 8u},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(CoresOfQuota(test.cpuMax), test.cores) << test.cpuMax;
    }
}

TEST(AvailableCoresTest, OnlyTheCoresOfTheAffinityCount) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_LE(AvailableCores(), static_cast<unsigned>(CPU_COUNT(&allowed)));
    // As under `taskset -c N`, in a process of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        _exit(sched_setaffinity(0, sizeof one, &one) == 0 && AvailableCores() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(InParallelTest, EachItemOnceOnNoMoreThreadsThanAskedOrItems) {
    struct Case {
        size_t count;
        unsigned threads;
    };
    const Case cases[] = {{0, 4}, {1, 4}, {5, 1}, {100, 3}, {3, 8}, {64, 0}};
    for (const Case& test : cases) {
        std::vector<std::atomic<int>> calls(test.count);
        std::mutex guard;
        std::set<std::thread::id> ran;
        InParallel(test.count, test.threads, [&](size_t i) {
            ++calls[i];
            const std::lock_guard lock(guard);
            ran.insert(std::this_thread::get_id());
        });
        for (size_t i = 0; i < test.count; ++i) {
            EXPECT_EQ(calls[i], 1) << test.count << " items on " << test.threads << ", item " << i;
        }
        EXPECT_LE(ran.size(), std::max<size_t>(std::min<size_t>(test.threads, test.count), 1))
            << test.count << " items on " << test.threads;
        if (test.threads <= 1 && test.count > 0) {
            EXPECT_EQ(ran, std::set{std::this_thread::get_id()});  // the caller's alone
        }
    }
}

TEST(InParallelTest, TheFirstFailureReachesTheCallerAndStopsTheRest) {
    for (const unsigned threads : {1u, 4u}) {
        std::atomic<size_t> calls{0};
        EXPECT_THROW(InParallel(1000, threads,
                                [&](size_t i) {
                                    ++calls;
                                    if (i == 3) {
                                        throw std::runtime_error("item 3");
                                    }
                                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                }),
                     std::runtime_error);
        // Item 3 is among the first taken; after it, each thread ends the item in its hands.
        EXPECT_LE(calls, 4u + threads) << threads << " threads";
    }
}

}  // namespace
}  // namespace veldmark
