// Opening the real zone archive and inflating its zone WLD, against zlib's single-threaded
// inflate of the same 390 blocks into one buffer, both in every iteration. The ratio is the
// archive's time over zlib's; the target is at most 0.6.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <malloc.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "archive/archive.h"
#include "bench/ratio_counters.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path kArchive = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.s3d";
constexpr const char* kZoneEntry = "gfaydark.wld";

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The zone WLD's blocks, found once: where each stream is, and how long it is either way.
struct Blocks {
    struct Block {
        size_t data;
        uint32_t deflated;
        uint32_t inflated;
    };
    std::vector<uint8_t> archive;
    std::vector<Block> blocks;
    uint32_t size = 0;
};

const Blocks* ZoneBlocks(benchmark::State& state) {
    static const Blocks* found = [] {
        static Blocks zone;
        if (!std::filesystem::exists(kArchive)) {
            return static_cast<Blocks*>(nullptr);
        }
        zone.archive = ReadBytes(kArchive);
        veldmark::Archive archive;
        if (!archive.OpenView(zone.archive, kArchive.string()).ok() ||
            archive.Find(kZoneEntry) == nullptr) {
            return static_cast<Blocks*>(nullptr);
        }
        const veldmark::ArchiveEntry& entry = *archive.Find(kZoneEntry);
        zone.size = entry.size;
        size_t at = entry.offset;
        for (uint64_t inflated = 0; inflated < entry.size;) {
            Blocks::Block block{at + 8, 0, 0};
            std::memcpy(&block.deflated, zone.archive.data() + at, 4);
            std::memcpy(&block.inflated, zone.archive.data() + at + 4, 4);
            zone.blocks.push_back(block);
            inflated += block.inflated;
            at += 8 + block.deflated;
        }
        return &zone;
    }();
    if (found == nullptr) {
        state.SkipWithError("the corpus file zone.s3d is absent or has no gfaydark.wld");
    }
    return found;
}

// One inflate state, reset for each block: zlib at its quickest on many small streams.
bool InflateWithZlib(const Blocks& zone, std::vector<uint8_t>& out) {
    out.resize(zone.size);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    size_t at = 0;
    bool complete = true;
    for (const Blocks::Block& block : zone.blocks) {
        inflateReset(&stream);
        stream.next_in = const_cast<Bytef*>(zone.archive.data() + block.data);
        stream.avail_in = block.deflated;
        stream.next_out = out.data() + at;
        stream.avail_out = block.inflated;
        if (inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.avail_out != 0) {
            complete = false;
            break;
        }
        at += block.inflated;
    }
    inflateEnd(&stream);
    return complete;
}

bool OpenAndInflate(const Blocks& zone, unsigned threads, std::vector<uint8_t>& out) {
    veldmark::ArchiveOptions options;
    options.threads = threads;
    veldmark::Archive archive;
    if (!archive.OpenView(zone.archive, "zone.s3d", options).ok()) {
        return false;
    }
    const veldmark::ArchiveEntry* entry = archive.Find(kZoneEntry);
    return entry != nullptr && archive.Inflate(*entry, out).ok();
}

// Argument: the archive's threads (0: one per core, at most 8; 2 as on a two-core machine). The
// iteration time is the archive's; zlib_ms, archive_ms and ratio are means over the iterations.
void BM_ArchiveAgainstZlib(benchmark::State& state) {
    const Blocks* zone = ZoneBlocks(state);
    if (zone == nullptr) {
        return;
    }
    const auto threads = static_cast<unsigned>(state.range(0));
    Clock::duration zlib{};
    Clock::duration archive{};
    std::vector<uint8_t> byZlib;
    std::vector<uint8_t> byArchive;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool zlibDone = InflateWithZlib(*zone, byZlib);
        const auto between = Clock::now();
        const bool archiveDone = OpenAndInflate(*zone, threads, byArchive);
        const auto done = Clock::now();
        if (!zlibDone || !archiveDone || byZlib != byArchive) {
            state.SkipWithError("the two inflates differ, or one failed");
            return;
        }
        zlib += between - start;
        archive += done - between;
        state.SetIterationTime(std::chrono::duration<double>(done - between).count());
    }
    veldmark::bench::SetRatioCounters(state, "zlib", zlib, "archive", archive);
    state.SetBytesProcessed(state.iterations() * int64_t{zone->size});
}
BENCHMARK(BM_ArchiveAgainstZlib)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(2)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Open alone: the header, the index, every block's lengths, the directory and the first
// bytes of each entry.
void BM_OpenArchive(benchmark::State& state) {
    const Blocks* zone = ZoneBlocks(state);
    if (zone == nullptr) {
        return;
    }
    for (auto _ : state) {
        veldmark::Archive archive;
        if (!archive.OpenView(zone->archive, "zone.s3d").ok()) {
            state.SkipWithError("the archive does not open");
            return;
        }
        benchmark::DoNotOptimize(archive.entries().data());
    }
}
BENCHMARK(BM_OpenArchive)->Unit(benchmark::kMicrosecond);

// What `veldmark-cli` does for "zone.s3d": read the file, open it, inflate the zone WLD.
void BM_ZoneWldFromFile(benchmark::State& state) {
    if (ZoneBlocks(state) == nullptr) {
        return;
    }
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        veldmark::Archive archive;
        if (!archive.Open(kArchive).ok() ||
            !archive.Inflate(*archive.Find(kZoneEntry), bytes).ok()) {
            state.SkipWithError("the zone WLD does not inflate");
            return;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ZoneWldFromFile)->Unit(benchmark::kMillisecond);

// The zone WLD's entry inflated into a std::vector, which is zero-filled first (what the
// command does), against the same into memory that is not cleared first, in turns, each into
// fresh memory as in a new process (the heap gives blocks of this size from fresh pages:
// the threshold is pinned so that freeing them does not raise it). The argument is the
// archive's threads. The ratio is the uncleared time over the cleared.
void BM_EntryClearedOrNot(benchmark::State& state) {
    const Blocks* zone = ZoneBlocks(state);
    if (zone == nullptr) {
        return;
    }
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    veldmark::ArchiveOptions options;
    options.threads = static_cast<unsigned>(state.range(0));
    Clock::duration cleared{};
    Clock::duration uncleared{};
    bool clearedFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        veldmark::Archive archive;
        if (!archive.OpenView(zone->archive, "zone.s3d", options).ok()) {
            state.SkipWithError("the archive does not open");
            return;
        }
        const veldmark::ArchiveEntry& entry = *archive.Find(kZoneEntry);
        state.ResumeTiming();
        auto withVector = [&] {
            const auto start = Clock::now();
            std::vector<uint8_t> bytes;
            const bool ok = archive.Inflate(entry, bytes).ok();
            benchmark::DoNotOptimize(bytes.data());
            bytes = {};
            cleared += Clock::now() - start;
            return ok;
        };
        auto withoutClearing = [&] {
            const auto start = Clock::now();
            auto bytes = std::make_unique_for_overwrite<uint8_t[]>(entry.size);
            const bool ok = archive.Inflate(entry, std::span(bytes.get(), entry.size)).ok();
            benchmark::DoNotOptimize(bytes.get());
            bytes.reset();
            uncleared += Clock::now() - start;
            return ok;
        };
        const bool ok =
            clearedFirst ? withVector() && withoutClearing() : withoutClearing() && withVector();
        clearedFirst = !clearedFirst;
        if (!ok) {
            state.SkipWithError("the zone WLD does not inflate");
            return;
        }
    }
    veldmark::bench::SetRatioCounters(state, "cleared", cleared, "uncleared", uncleared);
}
BENCHMARK(BM_EntryClearedOrNot)->ArgName("threads")->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
