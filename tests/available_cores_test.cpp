// The default thread counts come from the cores this process may run on.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/available_cores.h"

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

}  // namespace
}  // namespace veldmark
