#include "base/available_cores.h"

#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace veldmark {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The least quota of the process's cgroup and its parents (cgroup v2), or of cgroup v1's CPU
// controller.
std::optional<unsigned> QuotaCores() {
    std::optional<unsigned> least;
    auto take = [&least](std::optional<unsigned> cores) {
        if (cores && (!least || *cores < *least)) {
            least = cores;
        }
    };
    std::istringstream groups(FileText("/proc/self/cgroup"));
    for (std::string line; std::getline(groups, line);) {
        if (line.starts_with("0::")) {
            for (fs::path group =
                     fs::path("/sys/fs/cgroup") / fs::path(line.substr(3)).relative_path();
                 ; group = group.parent_path()) {
                take(CoresOfQuota(FileText(group / "cpu.max")));
                if (group == "/sys/fs/cgroup" || group == group.parent_path()) {
                    break;
                }
            }
        }
    }
    const std::string quota = FileText("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    const std::string period = FileText("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    if (!quota.empty() && !period.empty()) {
        take(CoresOfQuota(quota + " " + period));
    }
    return least;
}

}  // namespace

std::optional<unsigned> CoresOfQuota(const std::string& cpuMax) {
    std::istringstream words(cpuMax);
    long long quota = 0;
    long long period = 0;
    if (!(words >> quota >> period) || quota <= 0 || period <= 0) {
        return std::nullopt;  // "max", -1 (v1's none), or nothing readable
    }
    const long long cores = (quota + period - 1) / period;
    return static_cast<unsigned>(std::clamp<long long>(cores, 1, 1 << 20));
}

unsigned AvailableCores() {
    unsigned cores = 0;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    if (cores == 0) {
        cores = std::thread::hardware_concurrency();
    }
    // The quota is read once a process: its files cost some 75 us to read, and every writer
    // that shares work among threads asks.
    static const std::optional<unsigned> kQuota = QuotaCores();
    if (const std::optional<unsigned> quota = kQuota) {
        cores = cores == 0 ? *quota : std::min(cores, *quota);
    }
    return std::max(1u, cores);
}

}  // namespace veldmark
