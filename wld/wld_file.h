#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/image_bytes.h"
#include "base/skip_list.h"
#include "io/file_bytes.h"
#include "wld/fragment.h"
#include "wld/load_error.h"
#include "wld/name_index.h"
#include "wld/page_memory.h"

namespace veldmark {

class Data36;

// The 28-byte header that opens every WLD file.
struct WldHeader {
    static constexpr uint32_t kMagic = 0x54503D02;
    static constexpr uint32_t kVersion = 0x00015500;
    static constexpr uint32_t kBytes = 28;

    uint32_t magic = 0;
    uint32_t version = 0;
    uint32_t fragmentCount = 0;
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    uint32_t stringTableSize = 0;
    uint32_t reserved3 = 0;
};

// The limits of a load.
struct LoadOptions {
    // A file larger than this is refused before anything is allocated for it. Real zones are a
    // few MiB; the default is far above any of them.
    uint64_t maxFileBytes = uint64_t{1} << 30;
};

// How a WLD file is read from its path: its header first, the rest only when it begins as a
// WLD file, within the size limit.
ReadRequest WldReadRequest(const LoadOptions& options);
// The kind of a load whose file could not be read.
LoadError LoadErrorOf(ReadError error);

// Why the last Load stopped, in plain words, with the place.
struct LoadReport {
    bool ok = false;
    LoadError kind = LoadError::kNone;  // what went wrong when !ok
    std::optional<WldHeader> header;    // once 28 bytes were read
    uint32_t fragment = 0;              // the record in hand, 0 when none
    uint32_t type = 0;                  // its type word, when typeKnown
    bool typeKnown = false;
    uint64_t offset = 0;  // file offset of that record, or of the problem
    std::string reason;
    // What the file gets wrong without harm, each kind with the place of its first case.
    SkipList<LoadWarningKind> warnings;

    // "fragment 17 (type 0x22) at offset 48210: body needs 52 bytes, has 40", or the reason alone
    // when no record was in hand.
    std::string Describe() const;
};

// One loaded WLD file: a header, a scrambled string table and the fragment records, decoded
// into a table of fragments numbered from 1 (entry 0 is always null). The file keeps its bytes
// while it is loaded: the bulky lists of the fragments (mesh vertices and polygons, BSP nodes,
// region lists) are views into them.
class WldFile {
public:
    // The key with which the format scrambles the string table and some texts in bodies.
    static constexpr std::array<uint8_t, 8> kStringKey = {0x95, 0x3A, 0xC5, 0x2A,
                                                          0x95, 0x7A, 0x95, 0x6A};

    WldFile() = default;
    ~WldFile() { Release(); }
    WldFile(const WldFile&) = delete;
    WldFile& operator=(const WldFile&) = delete;

    // Reads the file at `path` into this (empty) WldFile, as ReadFileBytes reads it: once, into
    // memory of its own. True when the records were read to the
    // end of the file, to the end marker or to the declared count without a failure. What stopped
    // the load is in report(); after a failure the table holds the fragments made so far.
    bool Load(const std::filesystem::path& path, const LoadOptions& options = {});
    // The same from bytes in memory, which are copied.
    bool Load(std::span<const uint8_t> image, const LoadOptions& options = {});
    // The same from bytes that the file takes over (a file inflated from an archive).
    bool Load(std::vector<uint8_t>&& image, const LoadOptions& options = {});
    bool Load(ImageBytes&& image, const LoadOptions& options = {});
    // Records a load that could not read its file, as Load(path) records it: `kind` and
    // `reason` (such as ZoneInput's read of a plain WLD file). Returns false.
    bool Unreadable(LoadError kind, std::string reason);
    void Release();
    // Done with a mesh of this file for good (an export that writes the model once its meshes
    // are built): its lists are emptied (as a list that could not be read is), and the image's
    // bytes of its record are given back to the system (GiveBackPages) as far as they fill whole
    // huge pages with the records given back before it. Nothing else may read the mesh
    // meanwhile. The bytes given back so far.
    uint64_t GiveBackMesh(const Data36& mesh);

    // The text at byte offset -ref of the string table; none for ref > 0 or an offset at or beyond
    // the table's end. A text without a NUL ends at the table's end.
    std::optional<std::string_view> StringAt(int32_t ref) const;
    // A fragment number (0 < ref < entryCount), or for ref < 0 the first fragment whose name is
    // the text at that string reference; null otherwise.
    EQWldDataFragment* FindFragment(int32_t ref) const;
    // The table number of `fragment`; 0 for null, -1 when it is not in this table.
    int32_t IndexOf(const EQWldDataFragment* fragment) const;
    int32_t RelativeIndex(const EQWldDataFragment* self, const EQWldDataFragment* target) const {
        return IndexOf(target) - IndexOf(self);
    }
    // "fragment 17 (type 0x22) at offset 48210": where a fragment of this table stands.
    std::string Locate(const EQWldDataFragment& fragment) const;
    // XORs byte i with key byte (i mod 8), in place.
    static void Descramble(uint8_t* bytes, size_t length);

    // The memory of the fragments and of their lists while the file is loaded.
    std::pmr::memory_resource* arena() {
        return arena_ ? arena_.get() : std::pmr::get_default_resource();
    }
    bool HasArena() const { return arena_ != nullptr; }
    // The bytes of the loaded file, which the fragments' lists view; empty when none is loaded.
    std::span<const uint8_t> image() const { return image_.bytes; }

    // Entries in use, entry 0 included; the fragments present are 1 to entryCount() - 1.
    uint32_t entryCount() const { return static_cast<uint32_t>(fragments.size()); }
    // The fragments that decoded completely: those in the table, but for the record whose body
    // failed to decode, if the load ended so.
    uint32_t FragmentsRead() const;
    const LoadReport& report() const { return report_; }

    uint32_t declaredCount = 0;
    // Made once per load with room for every record the file can hold; never reallocated.
    std::vector<FragmentPtr> fragments;
    std::vector<uint8_t> strings;  // descrambled

private:
    // The file's bytes, in one of three owners: a copy (not cleared before it is copied into),
    // or a vector handed over, of either kind.
    struct Image {
        std::unique_ptr<uint8_t[]> read;
        std::vector<uint8_t> handed;
        ImageBytes whole;
        std::span<const uint8_t> bytes;
    };
    bool Decode(Image&& image, const LoadOptions& options);
    bool LoadImage(Image&& image, const LoadOptions& options);
    bool Fail(LoadError kind, std::string reason, uint64_t offset);
    bool Stop(std::string reason, uint64_t offset);
    // Warns of bytes after the records read, which end at `offset`: the end marker, when
    // `marked`, stands there.
    void NoteBytesAfter(uint64_t offset, bool marked);
    void IndexNames();

    LoadReport report_;
    Image image_;
    // The fragments, and what their lists had to copy, are carved from large blocks, which makes
    // loading and releasing thousands of them cheap.
    std::unique_ptr<FilledPages> arenaPages_;  // the arena's first block, for a large file
    std::unique_ptr<std::pmr::monotonic_buffer_resource> arena_;
    // First fragment (by number) of each name, for fragments 1 to namesIndexed_ - 1; the record
    // being decoded is looked at directly.
    NameIndex nameIndex_;
    uint32_t namesIndexed_ = 1;
    // The records given back by GiveBackMesh: [start, end) by start, neighbours joined.
    std::map<uint64_t, uint64_t> givenBack_;
    uint64_t givenBackBytes_ = 0;
};

// How many of the file's fragments are of `type`.
uint32_t CountOfType(const WldFile& file, uint32_t type);

}  // namespace veldmark
