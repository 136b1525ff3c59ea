#pragma once

#include <optional>
#include <string>

namespace veldmark {

// The cores this process may run on, for every default count of threads: those of its
// affinity mask (sched_getaffinity: taskset, a container's cpuset), and no more than its
// cgroup's CPU quota allows (cpu.max of the cgroup and its parents, or cgroup v1's CFS quota),
// rounded up; at least 1. The mask is asked each time, the quota read at the first call.
unsigned AvailableCores();

// The cores that a cgroup CPU quota allows: `cpuMax` is the text of a cgroup v2 cpu.max file
// ("max 100000", "150000 100000"); none when it sets no limit or cannot be read.
std::optional<unsigned> CoresOfQuota(const std::string& cpuMax);

}  // namespace veldmark
