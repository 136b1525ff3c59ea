// The whole export, step by step, on the real zone and on generated zones of 10^5, 10^6 and
// 10^7 triangles, beside two yardsticks measured in the same run:
//   (a) a reference writer that formats every number with fprintf "%f", and
//   (b) the floor: writing the same output bytes from memory.
// The whole export is the command line's: load, build, write to a file beside the target and
// rename it. The writers are timed on one thread, on two and on the cores there are.
// Each figure is the best of several runs. Peak memory is that of the whole program
// `veldmark-cli export IN OUT` (its resident high-water mark, the runtime included), and of
// this program's export alone, started again with --peak so that nothing of this one counts.
//
//   export_bench [--quick]       --quick: the real zone and 10^5 triangles only
//   VELDMARK_BENCH_DIR=DIR       where the files go (default /dev/shm, else the temp folder)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sstream>

#include "bench/best_of.h"
#include "cli/commands.h"
#include "scene/export_file.h"
#include "scene/scene.h"
#include "scene/text_sink.h"
#include "tools/zone_generator.h"

namespace {

namespace fs = std::filesystem;
using veldmark::ExportFormat;
using veldmark::Node;
using veldmark::Scene;
using veldmark::TextSink;

using veldmark::bench::SecondsOf;

using veldmark::bench::Check;

// The writers' traversal, with a formatted-print call per number.
void ReferenceWrite(std::FILE* file, const Node* node, const veldmark::Vector& v, bool obj) {
    while (node != nullptr) {
        if (node->leaf) {
            for (auto t = node->polygons.rbegin(); t != node->polygons.rend(); ++t) {
                if (!obj) {
                    std::fputs("3DFACE\n", file);
                }
                const veldmark::Triangle triangle = *t;
                for (int k = 2; k >= 0; --k) {
                    const auto& p = triangle[k];
                    std::fprintf(file, obj ? "v %f %f %f\n" : "%f,%f,%f\n", p.x, p.y, p.z);
                }
                std::fputs(obj ? "f -3 -2 -1\n\n\n" : "\n\n", file);
            }
            return;
        }
        const double d = node->normalZ * v.z + node->normalY * v.y + node->normalX * v.x;
        const Node* first = d > 0 ? node->back.get() : node->front.get();
        ReferenceWrite(file, first, v, obj);
        node = d > 0 ? node->front.get() : node->back.get();
    }
}

struct Peak {
    long kilobytes = 0;          // the process's resident high-water mark
    long baselineKilobytes = 0;  // what it held before the export began
    long programKilobytes = 0;   // veldmark-cli's, as a whole program
};

// The resident high-water mark of `veldmark-cli export input output`, in kilobytes, run from
// this process. A child's high-water mark counts the pages it shared with its parent before
// it started the program: this process must be a fresh one (--program-peak), far smaller than
// the program.
long ProgramPeak(const char* input, const char* output) {
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        execl(VELDMARK_CLI, VELDMARK_CLI, "export", input, output, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "veldmark-cli export");
    return usage.ru_maxrss;
}

// Runs this program again with `mode`, which prints figures in kilobytes.
Peak MeasurePeak(const char* self, const char* mode, const fs::path& input,
                 const fs::path& output) {
    int channel[2];
    Check(pipe(channel) == 0, "pipe");
    const pid_t child = fork();
    if (child == 0) {
        dup2(channel[1], STDOUT_FILENO);
        execl(self, self, mode, input.c_str(), output.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(channel[1]);
    char text[64] = {};
    const ssize_t got = read(channel[0], text, sizeof text - 1);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Check(got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0, "the peak memory run");
    Peak peak;
    Check(std::sscanf(text, "%ld %ld", &peak.kilobytes, &peak.baselineKilobytes) >= 1,
          "the peak memory run's figures");
    return peak;
}

// The whole export as `veldmark-cli export IN OUT` does it.
void ExportAsTheCommandLineDoes(const fs::path& input, const fs::path& output) {
    veldmark::cli::ExportOptions options;
    options.inputs = {input.string(), output.string()};
    std::ostringstream out, err;
    Check(veldmark::cli::Export(options, out, err) == 0, "export");
}

// A line of /proc/self/status in kilobytes: VmRSS now, VmHWM the high-water mark. These belong
// to this program's own memory; getrusage would also count what the parent held when it forked.
long StatusKilobytes(const char* key) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    Check(status != nullptr, "reading /proc/self/status");
    char line[256];
    long kilobytes = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, key, std::strlen(key)) == 0) {
            kilobytes = std::atol(line + std::strlen(key));
            break;
        }
    }
    std::fclose(status);
    return kilobytes;
}

// One whole export in this process; then, on stdout, its peak resident size and what the
// process held before the export (its code and libraries), in kilobytes.
int RunPeak(const char* input, const char* output) {
    const long baseline = StatusKilobytes("VmRSS:");
    ExportAsTheCommandLineDoes(input, output);
    std::printf("%ld %ld\n", StatusKilobytes("VmHWM:"), baseline);
    return 0;
}

struct Figures {
    std::string name;
    uint64_t inputBytes = 0;
    uint32_t triangles = 0;
    double load = 0, build = 0, writeScr = 0, writeObj = 0, writeObj2 = 0, writeObjAll = 0;
    unsigned cores = 1;
    double referenceScr = 0, referenceObj = 0, floorObj = 0, wholeObj = 0;
    Peak peak;
};

Figures Measure(const char* self, const std::string& name, const fs::path& input,
                const fs::path& dir) {
    Figures f;
    f.name = name;
    f.inputBytes = fs::file_size(input);
    const int runs = f.inputBytes > (64u << 20) ? 2 : 5;
    const fs::path scrPath = dir / "out.scr";
    const fs::path objPath = dir / "out.obj";

    Scene scene;
    f.load = SecondsOf(
        [&] {
            scene.loadedFile.Release();
            Check(scene.loadedFile.Load(input), "load");
        },
        runs);
    f.build = SecondsOf(
        [&] {
            scene.ReleaseTree();
            scene.BuildTree();
        },
        runs);
    f.triangles = scene.buildReport().triangles;

    auto timeWriter = [&](const fs::path& path, bool obj, unsigned threads) {
        return SecondsOf(
            [&] {
                std::FILE* file = std::fopen(path.c_str(), "wb");
                Check(file != nullptr, "open");
                Check(obj ? scene.WriteObj(file, scene.exportRoot, nullptr, threads)
                          : scene.WriteScr(file, scene.exportRoot, nullptr, threads),
                      "write");
                std::fclose(file);
            },
            runs, path);
    };
    f.cores = veldmark::AvailableCores();
    f.writeScr = timeWriter(scrPath, false, 1);
    f.writeObj = timeWriter(objPath, true, 1);
    f.writeObj2 = timeWriter(objPath, true, 2);
    f.writeObjAll = timeWriter(objPath, true, f.cores);

    auto timeReference = [&](const fs::path& path, bool obj) {
        return SecondsOf(
            [&] {
                std::FILE* file = std::fopen(path.c_str(), "wb");
                ReferenceWrite(file, scene.exportRoot, scene.viewDirection, obj);
                std::fclose(file);
            },
            std::min(runs, 2), path);
    };
    f.referenceScr = timeReference(dir / "reference.scr", false);
    f.referenceObj = timeReference(dir / "reference.obj", true);

    std::string bytes;
    {
        TextSink memory(&bytes);
        scene.WriteObj(memory, scene.exportRoot);
        memory.Finish();
    }
    const fs::path floorPath = dir / "floor.obj";
    f.floorObj = SecondsOf(
        [&] {
            std::FILE* file = std::fopen(floorPath.c_str(), "wb");
            Check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "floor");
            std::fclose(file);
        },
        runs, floorPath);
    bytes = {};
    scene.loadedFile.Release();
    scene.ReleaseTree();

    f.wholeObj = SecondsOf([&] { ExportAsTheCommandLineDoes(input, objPath); }, runs, objPath);
    f.peak = MeasurePeak(self, "--peak", input, objPath);
    f.peak.programKilobytes = MeasurePeak(self, "--program-peak", input, objPath).kilobytes;
    for (const char* name : {"out.scr", "out.obj", "reference.scr", "reference.obj", "floor.obj"}) {
        fs::remove(dir / name);
    }
    return f;
}

constexpr double kMiB = 1 << 20;

void Print(const std::vector<Figures>& all) {
    std::printf("\n%-14s %9s %10s %7s %8s %8s %8s %8s %8s %9s %8s %8s %8s\n", "zone", "input MiB",
                "triangles", "load ms", "build ms", "SCR ms", "OBJ ms", "OBJ 2t", "OBJ all",
                "fprintf", "floor ms", "whole ms", "peak MiB");
    for (const Figures& f : all) {
        std::printf(
            "%-14s %9.1f %10u %7.1f %8.1f %8.1f %8.1f %8.1f %8.1f %9.1f %8.1f %8.1f %8.1f\n",
            f.name.c_str(), f.inputBytes / kMiB, f.triangles, f.load * 1e3, f.build * 1e3,
            f.writeScr * 1e3, f.writeObj * 1e3, f.writeObj2 * 1e3, f.writeObjAll * 1e3,
            f.referenceObj * 1e3, f.floorObj * 1e3, f.wholeObj * 1e3,
            f.peak.programKilobytes / 1024.0);
    }
    std::printf(
        "(SCR and OBJ on one thread; OBJ 2t on two, OBJ all on the %u cores there are; "
        "peak: veldmark-cli export as a whole program)\n",
        all.empty() ? 1u : all[0].cores);

    std::printf("\nTargets\n");
    for (const Figures& f : all) {
        const double budgetMiB = (2.0 * f.inputBytes + 80.0 * f.triangles) / kMiB;
        std::printf(
            "%-14s whole OBJ export / floor %5.2f   OBJ writer 2 threads / 1 %5.2f (target <= "
            "0.6)   fprintf / writer: SCR %5.1f, OBJ %5.1f (target >= 10)\n"
            "%-14s peak of veldmark-cli %.1f MiB of %.1f MiB allowed (target: within); this "
            "program's export %.1f MiB above its own %.1f MiB\n",
            f.name.c_str(), f.wholeObj / f.floorObj, f.writeObj2 / f.writeObj,
            f.referenceScr / f.writeScr, f.referenceObj / f.writeObj, "",
            f.peak.programKilobytes / 1024.0, budgetMiB,
            (f.peak.kilobytes - f.peak.baselineKilobytes) / 1024.0,
            f.peak.baselineKilobytes / 1024.0);
    }

    double lowest = 1e30, highest = 0;
    std::printf("\nWriter time per triangle (generated zones)\n");
    for (const Figures& f : all) {
        if (f.name.rfind("generated", 0) != 0) {
            continue;
        }
        const double perTriangle = f.writeObj / f.triangles * 1e9;
        lowest = std::min(lowest, perTriangle);
        highest = std::max(highest, perTriangle);
        std::printf("%-14s OBJ %6.1f ns, SCR %6.1f ns, whole OBJ export %6.1f ns\n", f.name.c_str(),
                    perTriangle, f.writeScr / f.triangles * 1e9, f.wholeObj / f.triangles * 1e9);
    }
    if (highest > 0) {
        std::printf("largest / smallest OBJ time per triangle: %.2f (target <= 1.5)\n",
                    highest / lowest);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
        return RunPeak(argv[2], argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--program-peak") == 0) {
        std::printf("%ld\n", ProgramPeak(argv[2], argv[3]));
        return 0;
    }
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    // The files go to memory where the machine has a folder for that, so that the figures are
    // those of the program and not of a disk's write-back (VELDMARK_BENCH_DIR says another).
    const char* chosen = std::getenv("VELDMARK_BENCH_DIR");
    const fs::path base = chosen != nullptr              ? fs::path(chosen)
                          : fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                         : fs::temp_directory_path();
    const fs::path dir = base / ("veldmark-bench-" + std::to_string(getpid()));
    std::printf("writing to %s\n", dir.c_str());
    fs::create_directories(dir);

    std::vector<Figures> all;
    const fs::path zone = fs::path(VELDMARK_CORPUS_DIR) / "zone.wld";
    if (fs::exists(zone)) {
        all.push_back(Measure(argv[0], "real zone", zone, dir));
    } else {
        std::printf("the corpus file %s is absent: measuring generated zones only\n", zone.c_str());
    }
    std::vector<uint64_t> sizes = {100'000, 1'000'000, 10'000'000};
    if (quick) {
        sizes.resize(1);
    }
    for (uint64_t triangles : sizes) {
        const fs::path input = dir / "generated.wld";
        const std::vector<uint8_t> image = veldmark::MakeTerrainZone(triangles);
        std::FILE* file = std::fopen(input.c_str(), "wb");
        Check(file && std::fwrite(image.data(), 1, image.size(), file) == image.size(),
              "writing a generated zone");
        std::fclose(file);
        all.push_back(Measure(argv[0],
                              "generated 1e" + std::to_string(std::to_string(triangles).size() - 1),
                              input, dir));
        fs::remove(input);
        std::printf("measured %s\n", all.back().name.c_str());
        std::fflush(stdout);
    }
    fs::remove_all(dir);
    Print(all);
    return 0;
}
