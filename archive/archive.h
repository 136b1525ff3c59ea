#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/image_bytes.h"
#include "base/skip_list.h"
#include "io/file_bytes.h"

namespace veldmark {

// What an entry holds, told by its first bytes: a name's extension says nothing (entries named
// ".bmp" may hold DDS data).
enum class ContentKind {
    kWld,      // the WLD magic 0x54503D02
    kBmp,      // "BM"
    kDds,      // "DDS "
    kOther,    // anything else, an empty entry included
    kUnknown,  // not read: the entry is damaged
};
const char* ContentName(ContentKind kind);  // "WLD", "BMP", "DDS", "other", "?"

// Why an archive, or one of its entries, cannot be read.
enum class ArchiveErrorKind {
    kNone,
    kCannotOpen,        // the file cannot be opened
    kCannotRead,        // reading it failed
    kFileTooLarge,      // it is larger than ArchiveOptions::maxFileBytes
    kChanged,           // it shrank, grew or was written while it was read
    kShortHeader,       // fewer bytes than the 12-byte header
    kNotAnArchive,      // no "PFS " magic in the header
    kIndexOutsideFile,  // the index's count word lies past the end of the file
    kCountTooLarge,     // the index declares more entries than the file has room for
    kBlockOutsideFile,  // a block, or the entry's next block, lies past the end of the file
    kOverlappingData,   // an entry's blocks run into another entry's data, or into the index
    kBadBlock,          // a block that declares no bytes, or more than a block may hold
    kInflateFailed,     // a block's zlib stream is damaged
    kSizeDiffers,       // a block inflates to other than it declares, or the blocks add up
                        // to other than the entry's size
    kLimitExceeded,     // inflating would pass ArchiveOptions::inflateLimit
    kCannotAllocate,    // no memory for the entry's bytes
    kNoSuchEntry,       // no entry of the name asked for
    kNoZoneWld,         // no single WLD entry is the zone's (ZoneInput::Open)
    kNotAWld,           // the entry asked for holds no WLD (ZoneInput::Open)
};

// One line that names the archive, the entry and the byte offset: "zone.s3d: gfaydark.wld at
// offset 436690: block 12 at offset 530221 inflates to 8100 bytes, not the 8192 it declares".
using ArchiveError = Failure<ArchiveErrorKind>;

// What an archive gets wrong without failing, in the order its report lists them.
enum class ArchiveWarningKind {
    kUnknownVersion,       // a version other than 0x10000 and 0x20000, read as they are
    kNoDirectory,          // a version 0x20000 archive without a name directory
    kDirectoryUnreadable,  // the name directory's blocks are damaged
    kBadDirectory,         // a name record that runs past the directory or lacks its NUL
    kTooFewNames,          // entries that the directory leaves unnamed
    kTooManyNames,         // names beyond the entries, ignored
    kCrcMismatch,          // entries whose index CRC is not that of their name
    kDuplicateName,        // entries whose name (in any case) an earlier entry has
};
const char* CountNoun(ArchiveWarningKind kind);

struct ArchiveOptions {
    // An archive file larger than this is refused, a regular file before anything is read
    // beyond its header, a pipe once this many bytes have come.
    uint64_t maxFileBytes = uint64_t{1} << 30;
    // The most bytes that one Archive inflates over its life, the first bytes read to tell
    // each entry's content included; 0 means 256 MiB plus four times the archive's size. Each
    // entry is checked against it, by its declared size, before anything is allocated.
    uint64_t inflateLimit = 0;
    // Threads that inflate the blocks of one entry; 0 means one per core, at most 8.
    unsigned threads = 0;
};

// One file in an archive, as the index and the name directory describe it.
struct ArchiveEntry {
    std::string name;     // as the directory gives it; empty when the archive names none
    uint32_t crc = 0;     // the index's CRC for it
    uint32_t slot = 0;    // its place in the index, from 0
    uint32_t offset = 0;  // of its first block
    uint32_t size = 0;    // inflated
    uint64_t stored = 0;  // bytes its blocks take in the archive, their length words included
    uint32_t blocks = 0;
    ContentKind content = ContentKind::kUnknown;
    // What Open found wrong with its blocks, if anything; Inflate then fails with it.
    ArchiveError damage;
};

// A PFS archive (".s3d"): a 12-byte header, the entries' data as blocks of zlib streams, an
// index of {CRC, offset, size} and a name directory (itself an entry). Open reads the header,
// the index, every block's two length words and the directory, and the first bytes of each
// entry to tell its content; Inflate inflates one entry on demand.
//
// Once open, an Archive may inflate entries on several threads at once (and starts threads of
// its own to inflate one): a zone's archive serves its WLD, its companions and its bitmaps.
class Archive {
public:
    // The CRCs under which the index lists the name directory: this format's writer's, and
    // other tools'.
    static constexpr uint32_t kDirectoryCrc = 0x61580AC9;
    static constexpr uint32_t kOtherDirectoryCrc = 0xFFFFFFFF;
    static constexpr uint32_t kMagic = 0x20534650;  // "PFS "
    static constexpr uint32_t kHeaderBytes = 12;
    // A block inflates to 8192 bytes (the last of an entry to fewer); twice that is the most
    // it may declare.
    static constexpr uint32_t kMaxBlockBytes = 16384;

    Archive() = default;
    // A copy would share the bytes that the original keeps; an archive moves with them.
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    Archive(Archive&&) = default;
    Archive& operator=(Archive&&) = default;

    // Reads the file at `path` (once, as ReadFileBytes reads it); the archive's name in messages
    // is the path as given. A file without the PFS magic is refused after its first 12 bytes,
    // one whose index lies past its end before more is read.
    ArchiveError Open(const std::filesystem::path& path, const ArchiveOptions& options = {});
    // Reads `bytes`, which the archive keeps. `fileSize`, when not 0, is the size of the file
    // of which `bytes` are the header alone (ArchiveReadRequest read no more: its index lies
    // past its end).
    ArchiveError Open(ImageBytes bytes, std::string name, const ArchiveOptions& options = {},
                      uint64_t fileSize = 0);
    // The same from a copy of `bytes`.
    ArchiveError Open(const std::vector<uint8_t>& bytes, std::string name,
                      const ArchiveOptions& options = {});
    // The bytes it was opened with and kept, handed back; the archive is empty afterwards.
    ImageBytes TakeBytes();
    // Reads bytes that the caller keeps, unchanged, as long as the archive is used.
    ArchiveError OpenView(std::span<const uint8_t> bytes, std::string name,
                          const ArchiveOptions& options = {});

    // The entries in the order of their data (which is that of the name directory); the
    // directory itself is not among them. Damaged entries are listed with their damage.
    const std::vector<ArchiveEntry>& entries() const { return entries_; }
    // The entry of that name, in any case ("GFAYDARK.WLD" finds "gfaydark.wld"); null if none.
    const ArchiveEntry* Find(std::string_view name) const;
    // Inflates `entry` (one of entries()) into `bytes`.
    ArchiveError Inflate(const ArchiveEntry& entry, std::vector<uint8_t>& bytes) const;
    // The same into memory for a file's whole image (a WLD to load).
    ArchiveError Inflate(const ArchiveEntry& entry, ImageBytes& bytes) const;
    // Inflates `entry` into `bytes`, which must be of its size and need not be cleared first:
    // every byte is written, or the call fails.
    ArchiveError Inflate(const ArchiveEntry& entry, std::span<uint8_t> bytes) const;

    // "gfaydark.wld at offset 436690", or "index entry 9 (CRC 0x5942C027) at offset 436690"
    // for an entry without a name.
    std::string Place(const ArchiveEntry& entry) const;

    const std::string& name() const { return name_; }
    uint32_t version() const { return version_; }
    uint64_t fileSize() const { return image_.size(); }
    std::span<const uint8_t> bytes() const { return image_; }
    bool hasNames() const { return hasNames_; }
    const SkipList<ArchiveWarningKind>& warnings() const { return warnings_; }
    uint64_t inflateLimit() const { return limit_; }
    uint64_t inflated() const { return inflated_.bytes; }  // so far, against the limit

private:
    struct Block {
        uint32_t data;      // offset of its deflated bytes
        uint32_t deflated;  // their length
        uint32_t inflated;
    };
    struct Span {
        uint32_t first = 0;  // in blocks_
        uint32_t count = 0;
    };
    struct Slot;
    struct Problem;

    ArchiveError Read(const ArchiveOptions& options);
    void WalkBlocks(std::vector<Slot>& slots, uint32_t indexOffset);
    void ReadDirectory(const Slot& directory);
    void MatchTies(const std::vector<std::string>& names);
    bool NameByCrcs(std::vector<std::string>& names);
    void CheckNames();
    void ReadContents();
    // Inflates `blocks` into `out`, which holds their bytes exactly, on up to `threads`
    // threads. Messages number the blocks from `firstNumber`, their place in the entry.
    Problem InflateBlocks(Span blocks, std::span<uint8_t> out, unsigned threads,
                          uint32_t firstNumber = 0) const;
    // Takes `bytes` from the inflate limit; false when they would pass it.
    bool Reserve(uint64_t bytes) const;
    // Whether `entry` is one of this archive's and undamaged; then whether its size fits the
    // inflate limit, which it takes from.
    ArchiveError Checked(const ArchiveEntry& entry) const;
    ArchiveError Reserved(const ArchiveEntry& entry) const;
    template <typename Bytes>
    ArchiveError InflateWhole(const ArchiveEntry& entry, Bytes& bytes) const;
    // Inflate's work once the entry is checked and `bytes` is of its size.
    ArchiveError InflateInto(const ArchiveEntry& entry, std::span<uint8_t> bytes) const;
    ArchiveError EntryError(const ArchiveEntry& entry, ArchiveErrorKind kind,
                            const std::string& what) const;
    ArchiveError Fail(ArchiveErrorKind kind, std::string what);

    std::string name_;
    ImageBytes owned_;
    std::span<const uint8_t> image_;
    uint64_t headOf_ = 0;  // the size of the file whose header alone image_ holds, or 0
    uint32_t version_ = 0;
    bool hasNames_ = false;
    unsigned threads_ = 1;
    uint64_t limit_ = 0;
    // The bytes inflated so far, which every thread that inflates takes from the limit.
    struct InflatedCount {
        std::atomic<uint64_t> bytes{0};
        InflatedCount() = default;
        InflatedCount(InflatedCount&& other) noexcept : bytes(other.bytes.load()) {}
        InflatedCount& operator=(InflatedCount&& other) noexcept {
            bytes = other.bytes.load();
            return *this;
        }
    };
    mutable InflatedCount inflated_;
    std::vector<ArchiveEntry> entries_;
    std::vector<Span> spans_;  // the blocks of each entry, by its place in entries_
    std::vector<Block> blocks_;
    // The first blocks of entries as Open inflated them to tell their content, kept (up to a
    // budget) so that Inflate does not inflate them again; heads_[headIndex_[entry]], or none.
    struct Head {
        uint32_t blocks = 0;  // the entry's first blocks that `bytes` holds
        std::vector<uint8_t> bytes;
    };
    std::vector<Head> heads_;
    std::vector<uint32_t> headIndex_;
    SkipList<ArchiveWarningKind> warnings_;
};

// How an archive is read from its path: its header first, the rest only when the header is an
// archive's whose index lies within the file, within options.maxFileBytes.
ReadRequest ArchiveReadRequest(const ArchiveOptions& options);
// The kind of an archive failure whose file could not be read.
ArchiveErrorKind ArchiveErrorOf(ReadError error);

}  // namespace veldmark
