// The window's launch as a user has it: `veldmark FILE` started until the first frame of FILE,
// textured, has reached the screen (the window says so on its standard output when
// VELDMARK_QUIT_AT_FIRST_FRAME is set, then quits). The real zone with its objects
// (gfaydark.s3d, a copy of zone.s3d, with the object archive gfaydark_obj.s3d beside it, made of
// zone-objects.wld and the bitmaps its materials name: the zone archive's where it has them, a
// stand-in for each of the others) against the yardstick of the bundled sample zone
// (examples/sample.s3d), in pairs taken one after the other, on two cores with Mesa's software
// renderer given two threads. Each figure is the median of its runs, with the spread of the
// pairs' ratios. Needs a display: bench/window_start_bench.sh runs it on Xvfb with a window
// manager.
//
//   window_start_bench [RUNS]   RUNS: pairs (default 9)
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "bench/best_of.h"
#include "bench/stand_ins.h"
#include "bench/two_cores.h"

namespace {

namespace fs = std::filesystem;

using veldmark::bench::Check;

// How long a launch may take before the benchmark gives up on it.
constexpr int kLaunchLimitMs = 60'000;

struct Launch {
    double seconds = 0;  // from the start until the window said that the frame is shown
    std::string said;    // what it said
};

// Starts the window on `file` on `cores` and waits for its line of the first frame, then for
// it to quit.
Launch Start(const std::string& file, const cpu_set_t& cores) {
    int out[2];
    Check(pipe(out) == 0, "making a pipe");
    std::fflush(stdout);  // or the child would print what this process has buffered
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        sched_setaffinity(0, sizeof cores, &cores);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::freopen("/dev/null", "w", stderr);  // Qt's words about the virtual display
        execl(VELDMARK_APP, VELDMARK_APP, file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    Launch launch;
    std::string said;
    bool shown = false;
    while (!shown) {
        pollfd ready{out[0], POLLIN, 0};
        if (poll(&ready, 1, kLaunchLimitMs) != 1) {
            kill(child, SIGKILL);
            break;
        }
        char bytes[256];
        const ssize_t got = read(out[0], bytes, sizeof bytes);
        if (got <= 0) {
            break;
        }
        said.append(bytes, static_cast<size_t>(got));
        shown = said.find('\n') != std::string::npos;
    }
    launch.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Check(shown && WIFEXITED(status) && WEXITSTATUS(status) == 0, ("launching on " + file).c_str());
    launch.said = said.substr(0, said.find('\n'));
    // What the window leaves to be done once it has ended is not done in the time of the next.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return launch;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    Check(in.good() || in.eof(), ("reading " + path.string()).c_str());
    return bytes;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    Check(out.good(), ("writing " + path.string()).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    const fs::path corpus(VELDMARK_CORPUS_DIR);
    if (!fs::exists(corpus / "zone.s3d") || !fs::exists(corpus / "zone-objects.wld")) {
        std::printf(
            "the corpus files zone.s3d and zone-objects.wld are absent: nothing to"
            " measure\n");
        return 0;
    }
    const fs::path dir = veldmark::bench::WorkFolder("veldmark-window-start");
    fs::remove_all(dir);
    fs::create_directories(dir / "config");
    const fs::path zone = dir / "gfaydark.s3d";
    fs::copy_file(corpus / "zone.s3d", zone);
    veldmark::Archive bitmaps;
    Check(bitmaps.Open(zone).ok(), "opening the zone archive");
    WriteFile(dir / "gfaydark_obj.s3d",
              veldmark::bench::ObjectArchive("gfaydark_obj.wld",
                                             ReadFile(corpus / "zone-objects.wld"), bitmaps));
    // The window's settings (its recent files) go to the work folder, not to the user's.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("VELDMARK_QUIT_AT_FIRST_FRAME", "1", 1);
    setenv("LP_NUM_THREADS", "2", 1);

    const cpu_set_t two = veldmark::bench::FirstTwoCores();

    const std::string sample = VELDMARK_SAMPLE;
    Start(sample, two);
    Start(zone.string(), two);
    std::vector<double> zones, samples, ratios;
    Launch last, lastSample;
    for (int run = 0; run < runs; ++run) {
        lastSample = Start(sample, two);
        last = Start(zone.string(), two);
        samples.push_back(lastSample.seconds);
        zones.push_back(last.seconds);
        ratios.push_back(zones.back() / samples.back());
    }
    std::printf("launch to the first frame, two cores, %d pairs:\n", runs);
    std::printf("  the real zone with its objects %9.1f ms  (%s)\n", Median(zones) * 1e3,
                last.said.c_str());
    std::printf("  the sample zone                %9.1f ms  (%s)\n", Median(samples) * 1e3,
                lastSample.said.c_str());
    std::printf("  ratio %.2f, the pairs' %.2f to %.2f  (target <= 2.5)\n",
                Median(zones) / Median(samples), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    fs::remove_all(dir);
    return 0;
}
