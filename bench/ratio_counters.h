#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace veldmark::bench {

// The mean milliseconds an iteration spent on the yardstick and on the work it measures, as the
// counters NAME_ms of each, and the work's time over the yardstick's as "ratio".
template <typename Duration>
void SetRatioCounters(benchmark::State& state, const std::string& yardstickName, Duration yardstick,
                      const std::string& workName, Duration work) {
    const double iterations = static_cast<double>(state.iterations());
    const double yardstickMs = std::chrono::duration<double, std::milli>(yardstick).count();
    const double workMs = std::chrono::duration<double, std::milli>(work).count();
    state.counters[yardstickName + "_ms"] = yardstickMs / iterations;
    state.counters[workName + "_ms"] = workMs / iterations;
    state.counters["ratio"] = yardstickMs > 0 ? workMs / yardstickMs : 0;
}

}  // namespace veldmark::bench
