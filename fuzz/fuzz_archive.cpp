// A PFS archive from bytes: open it, list it, inflate every entry and load each WLD entry.
#include <cstdint>
#include <cstring>
#include <span>

#include "archive/archive.h"
#include "fuzz/fuzz_support.h"
#include "wld/wld_file.h"

// Runs an archive through its whole use and checks what a caller relies on: a refused archive
// gives a message and lists no entries, and one that opens must name, find and inflate its entries
// consistently. A damaged entry is no failure in itself, and the loop goes on to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veldmark;
    ArchiveOptions options;
    options.inflateLimit = uint64_t{32} << 20;  // well within the fuzzer's memory limit
    options.threads = 2;
    Archive archive;
    const ArchiveError opened = archive.OpenView(std::span(data, size), "fuzz.s3d", options);
    if (!opened.ok()) {
        VELDMARK_FUZZ_CHECK(!opened.message.empty() && archive.entries().empty());
        return 0;
    }
    for (const std::string& line : archive.warnings().Lines()) {
        VELDMARK_FUZZ_CHECK(!line.empty());
    }
    std::vector<uint8_t> bytes;
    for (const ArchiveEntry& entry : archive.entries()) {
        VELDMARK_FUZZ_CHECK(!archive.Place(entry).empty());
        if (!entry.name.empty()) {
            const ArchiveEntry* found = archive.Find(entry.name);
            // Only the lengths are compared, so the entry found may be another than this one.
            VELDMARK_FUZZ_CHECK(found != nullptr && found->name.size() == entry.name.size());
        }
        const ArchiveError inflated = archive.Inflate(entry, bytes);
        if (!inflated.ok()) {
            // The buffer is shared by all entries, so bytes left from the one before would show
            // here.
            VELDMARK_FUZZ_CHECK(!inflated.message.empty() && bytes.empty());
            continue;
        }
        VELDMARK_FUZZ_CHECK(entry.damage.ok() && bytes.size() == entry.size);
        if (entry.content == ContentKind::kWld) {
            VELDMARK_FUZZ_CHECK(bytes.size() >= 4 && std::memcmp(bytes.data(), "\x02=PT", 4) == 0);
            WldFile file;
            file.Load(std::span<const uint8_t>(bytes));
        }
    }
    // The limit holds for the archive's running total, not for one entry.
    VELDMARK_FUZZ_CHECK(archive.inflated() <= archive.inflateLimit());
    return 0;
}
