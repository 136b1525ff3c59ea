// Whole processes against the yardstick of copying the output: `veldmark-cli export zone.wld
// out.EXT` over an existing out.EXT, beside `cp ref.EXT copy.EXT` over an existing copy.EXT in
// the same folder, in pairs taken one after the other, for OBJ and SCR, on a disk filesystem
// and on tmpfs. Then a batch: 8 copies of the zone exported with --jobs 1 and --jobs 2 on two
// cores. Each figure is the median of its runs, with the spread of the pairs' ratios. Each run
// is followed by a pause, so that what it leaves to be done (the export frees the file it
// replaced in a process of its own after it has ended) is not done in the time of the next.
//
// The exports from the zone archive, as a user runs them, against the plain exports of its WLD
// extracted to a file: `export gfaydark.s3d out.glb` (textured, no object archive beside it)
// against `export zone.wld out.obj`; the same with the object archive `gfaydark_obj.s3d`
// beside it (made of zone-objects.wld and a stand-in for each bitmap its materials name)
// against the GLB without, beside the floor of that ratio (the GLB without, plus the object
// archive's pictures alone inflated, decoded and encoded on two threads in this process); `export
// gfaydark.s3d out.dxf` against `export zone.wld out.scr`; `export gfaydark.s3d out.obj` against
// `export zone.wld out.obj`, whose difference is the archive's cost, beside the time of inflating
// that entry alone in this process. And `info zone.wld` against `cat zone.wld > /dev/null`. Each
// writer's cost per byte (DXF, GLB, textured OBJ, each from zone.wld) against the ICAD script's.
// And at 10^7 triangles (veldmark-gen), the GLB export against `cp` of its output and against its
// floor (model_floor, then that `cp`), with its peak.
//
//   process_bench [RUNS [CASES]]  RUNS: pairs per case (default 15); CASES: "plain", "info",
//                                 "archive", "big", "batch" or several, joined by commas (all)
//   VELDMARK_BENCH_DISK=DIR     the disk folder (default: the temp folder)
#include <sched.h>
#include <sys/resource.h>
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

#include "archive/archive.h"
#include "base/in_parallel.h"
#include "bench/best_of.h"
#include "bench/stand_ins.h"
#include "bench/two_cores.h"
#include "image/image.h"

namespace {

namespace fs = std::filesystem;

using veldmark::bench::Check;

// Runs `argv` with its output to /dev/null, on `cores` when given; the seconds until it ended.
// `peakKiB`, when given, gets the largest resident size the program had (its ru_maxrss).
double Run(const std::vector<std::string>& argv, const cpu_set_t* cores = nullptr,
           long* peakKiB = nullptr) {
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
        std::freopen("/dev/null", "w", stderr);  // the notes of the stand-in folders
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    if (peakKiB != nullptr) {
        *peakKiB = usage.ru_maxrss;
    }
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

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    Check(out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() &&
              std::fclose(out) == 0,
          "writing a file");
}

// The seconds of opening the archive from memory and inflating its zone WLD alone: the best
// of `runs`.
double InflateSeconds(const fs::path& archivePath, int runs) {
    std::FILE* in = std::fopen(archivePath.c_str(), "rb");
    Check(in != nullptr, "opening the archive");
    std::vector<uint8_t> bytes(fs::file_size(archivePath));
    Check(std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size(), "reading the archive");
    std::fclose(in);
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        veldmark::Archive archive;
        Check(archive.OpenView(bytes, "gfaydark.s3d").ok(), "opening the archive");
        const veldmark::ArchiveEntry* entry = archive.Find("gfaydark.wld");
        Check(entry != nullptr, "the zone's entry");
        std::vector<uint8_t> wld;
        Check(archive.Inflate(*entry, wld).ok(), "inflating");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// The object archive's pictures alone, the least seconds of `runs`: the archive opened
// from memory, each of its bitmaps inflated, decoded and encoded as a PNG file, on two threads
// on `two`, as the export does with them. What the objects add to the GLB export costs at least
// this; the placements, models and the GLB's larger buffer come on top.
struct Pictures {
    double seconds = 1e30;
    size_t count = 0;
};
Pictures PicturesAlone(const std::vector<uint8_t>& archiveBytes, const cpu_set_t& two, int runs) {
    cpu_set_t before;
    Check(sched_getaffinity(0, sizeof before, &before) == 0, "the affinity");
    Check(sched_setaffinity(0, sizeof two, &two) == 0, "two cores");  // the threads take it too
    Pictures best;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        veldmark::Archive archive;
        Check(archive.OpenView(archiveBytes, "gfaydark_obj.s3d").ok(), "opening the archive");
        std::vector<const veldmark::ArchiveEntry*> bitmaps;
        for (const veldmark::ArchiveEntry& entry : archive.entries()) {
            if (entry.name.size() > 4 && entry.name.substr(entry.name.size() - 4) != ".wld") {
                bitmaps.push_back(&entry);
            }
        }
        std::vector<std::vector<uint8_t>> pngs(bitmaps.size());
        veldmark::InParallel(bitmaps.size(), 2, [&](size_t i) {
            std::vector<uint8_t> bytes;
            Check(archive.Inflate(*bitmaps[i], bytes).ok(), "inflating a bitmap");
            const veldmark::ImageResult image = veldmark::DecodeBitmap(bytes);
            Check(image.ok(), "decoding a bitmap");
            pngs[i] = veldmark::EncodePng(image.value());
        });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        Check(!bitmaps.empty() && !pngs.back().empty(), "the pictures");
        best = {std::min(best.seconds, took.count()), bitmaps.size()};
    }
    Check(sched_setaffinity(0, sizeof before, &before) == 0, "the affinity");
    return best;
}

void PrintPairs(const char* name, const Pairs& pairs, const char* target) {
    std::printf("  %-34s %9.1f ms %9.1f ms %6.2f  %5.2f to %5.2f  %s\n", name, pairs.program * 1e3,
                pairs.copy * 1e3, pairs.program / pairs.copy, pairs.lowest, pairs.highest, target);
    std::fflush(stdout);
}

// The exports from the zone archive on two cores, in `base`.
void ArchiveExports(const fs::path& base, int runs, const std::string& cli, const fs::path& corpus,
                    const cpu_set_t& two) {
    const fs::path dir = base / ("veldmark-archive-" + std::to_string(getpid()));
    fs::create_directories(dir / "plain");
    fs::create_directories(dir / "objects");
    const fs::path wld = dir / "zone.wld";
    fs::copy_file(corpus / "zone.wld", wld);
    const fs::path plain = dir / "plain" / "gfaydark.s3d";
    const fs::path objects = dir / "objects" / "gfaydark.s3d";
    fs::copy_file(corpus / "zone.s3d", plain);
    fs::copy_file(corpus / "zone.s3d", objects);
    std::FILE* in = std::fopen((corpus / "zone-objects.wld").c_str(), "rb");
    Check(in != nullptr, "opening zone-objects.wld");
    std::vector<uint8_t> models(fs::file_size(corpus / "zone-objects.wld"));
    Check(std::fread(models.data(), 1, models.size(), in) == models.size(), "reading models");
    std::fclose(in);
    const std::vector<uint8_t> objectArchive =
        veldmark::bench::ObjectArchive("gfaydark_obj.wld", models, true);
    WriteFile(dir / "objects" / "gfaydark_obj.s3d", objectArchive);

    auto run = [&](std::vector<std::string> words) {
        words.insert(words.begin(), {cli, "export"});
        return [&two, words] { return Run(words, &two); };
    };
    const std::string out = (dir / "out").string();
    std::printf("\n%s (%s), two cores: %-16s %12s %12s %6s  %14s\n", base.c_str(),
                FilesystemOf(base).c_str(), "", "ours", "yardstick", "ratio", "pairs' ratios");
    const auto glbPlain = run({plain.string(), out + ".glb"});
    const auto objOfWld = run({wld.string(), out + ".obj"});
    PrintPairs("gfaydark.s3d .glb / zone.wld .obj", Interleave(runs, glbPlain, objOfWld),
               "(target <= 2)");
    const Pairs withObjects =
        Interleave(runs, run({objects.string(), out + "-objects.glb"}), glbPlain);
    PrintPairs("with objects / without (.glb)", withObjects, "(target <= 1.3)");
    const Pictures pictures = PicturesAlone(objectArchive, two, 15);
    std::printf(
        "  the objects add %.1f ms; their %zu pictures alone (inflated, decoded, encoded on two"
        " threads) %.1f ms: the floor of the ratio %.2f\n",
        (withObjects.program - withObjects.copy) * 1e3, pictures.count, pictures.seconds * 1e3,
        (withObjects.copy + pictures.seconds) / withObjects.copy);
    PrintPairs(
        "gfaydark.s3d .dxf / zone.wld .scr",
        Interleave(runs, run({plain.string(), out + ".dxf"}), run({wld.string(), out + ".scr"})),
        "");
    // Each writer's cost per byte against the ICAD script's: the whole process from zone.wld,
    // its time over the script's, divided by its bytes over the script's.
    const auto scr = run({wld.string(), out + "-wld.scr"});
    auto perByte = [&](const char* name, std::vector<std::string> words,
                       const std::vector<std::string>& written) {
        const Pairs pairs = Interleave(runs, run(words), scr);
        uint64_t bytes = 0;
        for (const std::string& file : written) {
            bytes += fs::file_size(file);
        }
        const double ratio =
            static_cast<double>(bytes) / static_cast<double>(fs::file_size(out + "-wld.scr"));
        std::printf(
            "  %-34s %9.1f ms %9.1f ms %6.2f  per byte %.2f (%.2f to %.2f; %.2f times the bytes;"
            " target <= 1.25)\n",
            name, pairs.program * 1e3, pairs.copy * 1e3, pairs.program / pairs.copy,
            pairs.program / pairs.copy / ratio, pairs.lowest / ratio, pairs.highest / ratio, ratio);
        std::fflush(stdout);
    };
    perByte("zone.wld .dxf / .scr", {wld.string(), out + "-wld.dxf"}, {out + "-wld.dxf"});
    perByte("zone.wld .glb / .scr", {wld.string(), out + "-wld.glb"}, {out + "-wld.glb"});
    perByte("zone.wld --textured .obj / .scr", {"--textured", wld.string(), out + "-wld-t.obj"},
            {out + "-wld-t.obj", out + "-wld-t.mtl"});
    // The floor of both: the model built alone (the GLB export without its file), then `cp` of
    // what they wrote.
    auto floorThen = [&](std::string copies) {
        return [&two, wld, out, copies] {
            return Run({"sh", "-c", "\"$0\" \"$1\" \"$2\" && " + copies, VELDMARK_MODEL_FLOOR,
                        wld.string(), out + "-floor.glb"},
                       &two);
        };
    };
    const std::string copyGlb = "cp '" + out + "-wld.glb' '" + out + "-copy.glb'";
    const std::string copyObj = "cp '" + out + "-wld-t.obj' '" + out + "-copy.obj' && cp '" + out +
                                "-wld-t.mtl' '" + out + "-copy.mtl'";
    PrintPairs("zone.wld .glb / the model alone, cp",
               Interleave(runs, run({wld.string(), out + "-wld.glb"}), floorThen(copyGlb)), "");
    PrintPairs(
        "--textured .obj / the model alone, cp",
        Interleave(runs, run({"--textured", wld.string(), out + "-wld-t.obj"}), floorThen(copyObj)),
        "");
    const Pairs archive = Interleave(runs, run({plain.string(), out + "-s3d.obj"}), objOfWld);
    PrintPairs("gfaydark.s3d .obj / zone.wld .obj", archive, "");
    const double inflate = InflateSeconds(plain, 15);
    std::printf(
        "  the archive adds %.1f ms; inflating gfaydark.wld alone takes %.1f ms (%.2f times;"
        " target <= 1.2)\n",
        (archive.program - archive.copy) * 1e3, inflate * 1e3,
        (archive.program - archive.copy) / inflate);
    fs::remove_all(dir);
}

// 10^7 triangles on two cores: `export big.wld out.glb` against `cp` of its output, and against
// its floor, the model built alone (model_floor, the export without its file) followed by that
// `cp`, in one process each; the export's peak against twice the input's size plus 64 MiB.
void BigExport(const fs::path& base, int runs, const std::string& cli, const cpu_set_t& two) {
    const fs::path dir = base / ("veldmark-big-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string big = (dir / "big.wld").string();
    const std::string ref = (dir / "ref.glb").string();
    const std::string copy = (dir / "copy.glb").string();
    Run({VELDMARK_GEN, "--triangles", "10000000", big});
    Run({cli, "export", big, ref});
    long peak = 0;
    long floorPeak = 0;
    const auto glb = [&] {
        long had = 0;
        const double took = Run({cli, "export", big, (dir / "out.glb").string()}, &two, &had);
        peak = std::max(peak, had);
        return took;
    };
    const auto cp = [&] { return Run({"cp", ref, copy}, &two); };
    const auto floor = [&] {
        long had = 0;
        const double took =
            Run({"sh", "-c", "\"$0\" \"$1\" \"$2\" && cp \"$3\" \"$4\"", VELDMARK_MODEL_FLOOR, big,
                 (dir / "floor.glb").string(), ref, copy},
                &two, &had);
        floorPeak = std::max(floorPeak, had);
        return took;
    };
    const double input = static_cast<double>(fs::file_size(big)) / (1 << 20);
    std::printf("\n%s (%s), 10^7 triangles (%.0f MiB of WLD, %.0f MiB of GLB), two cores:\n",
                base.c_str(), FilesystemOf(base).c_str(), input,
                static_cast<double>(fs::file_size(ref)) / (1 << 20));
    PrintPairs("export big.wld .glb / cp of it", Interleave(runs, glb, cp), "(target <= 2)");
    PrintPairs("the same / the model alone, then cp", Interleave(runs, glb, floor), "");
    std::printf(
        "  peak %.0f MiB, %.2f times the input (target <= 2 times plus 64 MiB: %.0f MiB); the "
        "model alone %.0f MiB\n",
        static_cast<double>(peak) / 1024, static_cast<double>(peak) / 1024 / input, 2 * input + 64,
        static_cast<double>(floorPeak) / 1024);
    fs::remove_all(dir);
}

bool Chosen(const std::string& cases, const char* name) {
    return cases.empty() ||
           ("," + cases + ",").find(std::string(",") + name + ",") != std::string::npos;
}

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const std::string cases = argc > 2 ? argv[2] : "";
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

    // The cases on two cores run on the first two cores this process may use.
    const cpu_set_t two = veldmark::bench::FirstTwoCores();

    for (const fs::path& base : bases) {
        if (!Chosen(cases, "plain")) {
            break;
        }
        if (base == bases[0]) {
            std::printf("%-8s %-6s %-4s %12s %10s %7s %15s\n", "folder", "fs", "fmt", "export ms",
                        "cp ms", "ratio", "pairs' ratios");
        }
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

    if (Chosen(cases, "info")) {
        // The whole program against the plainest reader of the same file.
        const Pairs info = Interleave(
            runs,
            [&] {
                return Run({cli, "info", zone.string()}, &two);
            },
            [&] {
                return Run({"cat", zone.string()}, &two);
            });
        std::printf(
            "\ninfo zone.wld against cat zone.wld > /dev/null, two cores: %.1f ms, %.1f ms,"
            " ratio %.2f (%.2f to %.2f; target <= 2)\n",
            info.program * 1e3, info.copy * 1e3, info.program / info.copy, info.lowest,
            info.highest);
    }
    if (Chosen(cases, "archive")) {
        for (const fs::path& base : bases) {
            ArchiveExports(base, runs, cli, zone.parent_path(), two);
        }
    }
    if (Chosen(cases, "big")) {
        for (const fs::path& base : bases) {
            BigExport(base, std::max(3, runs / 2), cli, two);
        }
    }
    if (!Chosen(cases, "batch")) {
        return 0;
    }
    // The batch, on two cores.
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
