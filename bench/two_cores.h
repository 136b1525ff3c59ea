#pragma once

#include <sched.h>

namespace veldmark::bench {

// The first two cores this process may run on: the cases "on two cores" run there.
inline cpu_set_t FirstTwoCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    return two;
}

}  // namespace veldmark::bench
