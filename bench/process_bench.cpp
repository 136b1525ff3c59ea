// Whole processes against the yardstick of copying the output: `veldmark-cli export zone.wld
// out.EXT` over an existing out.EXT, beside `cp ref.EXT copy.EXT` over an existing copy.EXT in
// the same folder, in pairs taken one after the other, for OBJ and SCR, on a disk filesystem
// and on tmpfs. Then a batch: 8 copies of the zone exported with --jobs 1 and --jobs 2 on two
// cores. Each figure is the median of its runs, with the spread of the pairs' ratios. Each run
// is followed by a pause, so that what it leaves to be done (the export frees the file it
// replaced in a process of its own after it has ended) is not done in the time of the next.
//
//   process_bench [RUNS]        RUNS: pairs per case (default 15)
//   VELDMARK_BENCH_DISK=DIR     the disk folder (default: the temp folder)
#include <sched.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/best_of.h"

namespace {

namespace fs = std::filesystem;

using veldmark::bench::Check;

// Runs `argv` with its output to /dev/null, on `cores` when given; the seconds until it ended.
double Run(const std::vector<std::string>& argv, const cpu_set_t* cores = nullptr) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::fflush(stdout);  // or the child would print what this process has buffered
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (cores != nullptr) {
            sched_setaffinity(0, sizeof *cores, cores);
        }
        std::freopen("/dev/null", "w", stdout);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, argv[0].c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    return took.count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string FilesystemOf(const fs::path& dir) {
    struct statfs info {};
    if (statfs(dir.c_str(), &info) != 0) {
        return "?";
    }
    switch (info.f_type) {
        case 0xEF53:
            return "ext4";
        case 0x01021994:
            return "tmpfs";
        case 0x9123683E:
            return "btrfs";
        case 0x58465342:
            return "xfs";
        default:
            return "other";
    }
}

struct Pairs {
    double program = 0;  // median seconds
    double copy = 0;
    double lowest = 0;  // of the pairs' ratios
    double highest = 0;
};

// `runs` pairs: the program, then its yardstick, each over a file it wrote before.
template <typename Program, typename Yardstick>
Pairs Interleave(int runs, Program program, Yardstick yardstick) {
    program();
    yardstick();
    std::vector<double> ours, theirs, ratios;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(program());
        theirs.push_back(yardstick());
        ratios.push_back(ours.back() / theirs.back());
    }
    return {Median(ours), Median(theirs), *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end())};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const fs::path zone = fs::path(VELDMARK_CORPUS_DIR) / "zone.wld";
    if (!fs::exists(zone)) {
        std::printf("the corpus file %s is absent: nothing to measure\n", zone.c_str());
        return 0;
    }
    const std::string cli = VELDMARK_CLI;
    const char* disk = std::getenv("VELDMARK_BENCH_DISK");
    std::vector<fs::path> bases = {disk != nullptr ? fs::path(disk) : fs::temp_directory_path()};
    if (fs::is_directory("/dev/shm")) {
        bases.push_back("/dev/shm");
    }

    std::printf("%-8s %-6s %-4s %12s %10s %7s %15s\n", "folder", "fs", "fmt", "export ms", "cp ms",
                "ratio", "pairs' ratios");
    for (const fs::path& base : bases) {
        const fs::path dir = base / ("veldmark-process-" + std::to_string(getpid()));
        fs::create_directories(dir);
        for (const char* format : {"obj", "scr"}) {
            const fs::path out = dir / (std::string("out.") + format);
            const fs::path ref = dir / (std::string("ref.") + format);
            const fs::path copy = dir / (std::string("copy.") + format);
            Run({cli, "export", zone.string(), ref.string()});
            const Pairs pairs = Interleave(
                runs,
                [&] {
                    return Run({cli, "export", zone.string(), out.string()});
                },
                [&] {
                    return Run({"cp", ref.string(), copy.string()});
                });
            std::printf("%-8s %-6s %-4s %12.1f %10.1f %7.2f %7.2f to %5.2f   (target <= 2)\n",
                        base.filename().c_str(), FilesystemOf(base).c_str(), format,
                        pairs.program * 1e3, pairs.copy * 1e3, pairs.program / pairs.copy,
                        pairs.lowest, pairs.highest);
            std::fflush(stdout);
        }
        fs::remove_all(dir);
    }

    // The batch, on the first two cores this process may use.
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
    const fs::path dir = bases[0] / ("veldmark-batch-" + std::to_string(getpid()));
    fs::create_directories(dir / "out");
    std::vector<std::string> inputs;
    for (int copy = 1; copy <= 8; ++copy) {
        inputs.push_back((dir / ("zone" + std::to_string(copy) + ".wld")).string());
        fs::copy_file(zone, inputs.back());
    }
    auto batch = [&](const char* jobs) {
        std::vector<std::string> argv = {cli,  "export",    "--jobs",
                                         jobs, "--out-dir", (dir / "out").string()};
        argv.insert(argv.end(), inputs.begin(), inputs.end());
        return Run(argv, &two);
    };
    const Pairs jobs = Interleave(
        std::max(3, runs / 2), [&] { return batch("2"); }, [&] { return batch("1"); });
    std::printf(
        "\nbatch of 8 zones on 2 cores: --jobs 2 %.1f ms, --jobs 1 %.1f ms, ratio %.2f "
        "(%.2f to %.2f; target <= 0.6)\n",
        jobs.program * 1e3, jobs.copy * 1e3, jobs.program / jobs.copy, jobs.lowest, jobs.highest);
    fs::remove_all(dir);
    return 0;
}
