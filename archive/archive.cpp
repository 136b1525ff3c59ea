#include "archive/archive.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "archive/block_inflater.h"
#include "archive/name_crc.h"
#include "base/available_cores.h"
#include "base/text.h"

namespace veldmark {
namespace {

constexpr uint32_t kVersion1 = 0x00010000;
constexpr uint32_t kVersion2 = 0x00020000;
constexpr uint64_t kIndexRecordBytes = 12;   // CRC, offset, size
constexpr uint64_t kBlockHeaderBytes = 8;    // deflated and inflated length
constexpr uint64_t kNameRecordMinBytes = 5;  // a length word and the NUL
constexpr uint32_t kContentBytes = 4;        // enough to tell every kind
// The first blocks that Open keeps for Inflate, at most (512 entries of one whole block each).
constexpr uint64_t kKeptHeadBytes = 4 << 20;
constexpr uint32_t kNoHead = UINT32_MAX;
constexpr unsigned kMaxDefaultThreads = 8;
constexpr uint32_t kBlocksPerThread = 16;  // fewer are not worth a thread

// Copies the word out because the offset need not be aligned. The word is taken in the machine's
// own byte order, and nothing is checked here: the caller must know that four bytes remain at the
// offset.
uint32_t WordAt(std::span<const uint8_t> bytes, uint64_t offset) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

// uint64_t is unsigned long on some platforms, while %llu needs unsigned long long.
unsigned long long Ull(uint64_t value) {
    return static_cast<unsigned long long>(value);
}

// The span may hold fewer than four bytes when the entry is that short, so each test looks at the
// size first. An entry of just the two bytes "BM" still counts as a bitmap.
ContentKind ContentOf(std::span<const uint8_t> first) {
    if (first.size() >= 4 && WordAt(first, 0) == 0x54503D02) {
        return ContentKind::kWld;
    }
    if (first.size() >= 4 && std::memcmp(first.data(), "DDS ", 4) == 0) {
        return ContentKind::kDds;
    }
    if (first.size() >= 2 && first[0] == 'B' && first[1] == 'M') {
        return ContentKind::kBmp;
    }
    return ContentKind::kOther;
}

// A name as messages show it: bytes that a terminal would not show, as \xNN.
std::string Printable(std::string_view name) {
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        // Without the cast a signed char from 0x80 up would be negative and fall under 0x20. As it
        // is, a tab becomes \x09 and bytes from 0x80 up pass unchanged.
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) {
            text += Format("\\x%02X", byte);
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

const char* ContentName(ContentKind kind) {
    switch (kind) {
        case ContentKind::kWld:
            return "WLD";
        case ContentKind::kBmp:
            return "BMP";
        case ContentKind::kDds:
            return "DDS";
        case ContentKind::kOther:
            return "other";
        case ContentKind::kUnknown:
            break;
    }
    return "?";
}

const char* CountNoun(ArchiveWarningKind kind) {
    switch (kind) {
        case ArchiveWarningKind::kUnknownVersion:
            return "unknown versions";
        case ArchiveWarningKind::kNoDirectory:
            return "archives without a name directory";
        case ArchiveWarningKind::kDirectoryUnreadable:
            return "unreadable name directories";
        case ArchiveWarningKind::kBadDirectory:
            return "bad name records";
        case ArchiveWarningKind::kTooFewNames:
            return "entries without a name";
        case ArchiveWarningKind::kTooManyNames:
            return "names without an entry";
        case ArchiveWarningKind::kCrcMismatch:
            return "entries whose CRC is not their name's";
        case ArchiveWarningKind::kDuplicateName:
            return "entries of a name taken before";
    }
    return "warnings";
}

// One record of the index, while Open reads it.
struct Archive::Slot {
    uint32_t crc = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t index = 0;  // its place in the index
    // Set only when whole blocks add up to exactly `size`. A damaged record and an empty one have
    // no blocks.
    Span blocks;
    // Why its blocks end before its size: the kind and the words of a message, or kNone.
    ArchiveErrorKind damage = ArchiveErrorKind::kNone;
    std::string why;
};

// What went wrong with an entry, before the archive's name and the entry's place go in front.
struct Archive::Problem {
    ArchiveErrorKind kind = ArchiveErrorKind::kNone;
    std::string what;
};

ArchiveError Archive::Open(const std::filesystem::path& path, const ArchiveOptions& options) {
    *this = Archive();
    name_ = path.string();
    const FileRead read = ReadFileBytes(path, ArchiveReadRequest(options), owned_);
    if (!read.ok()) {
        return Fail(ArchiveErrorOf(read.failure().kind), read.failure().message);
    }
    if (const std::optional<uint64_t> size = read.value().size; size && *size > owned_.size()) {
        headOf_ = *size;
    }
    image_ = owned_;
    return Read(options);
}

ArchiveErrorKind ArchiveErrorOf(ReadError error) {
    switch (error) {
        case ReadError::kCannotOpen:
            return ArchiveErrorKind::kCannotOpen;
        case ReadError::kTooLarge:
            return ArchiveErrorKind::kFileTooLarge;
        case ReadError::kChanged:
            return ArchiveErrorKind::kChanged;
        case ReadError::kNone:
        case ReadError::kCannotRead:
        case ReadError::kOutOfMemory:
            break;
    }
    return ArchiveErrorKind::kCannotRead;
}

ReadRequest ArchiveReadRequest(const ArchiveOptions& options) {
    ReadRequest request;
    request.headBytes = Archive::kHeaderBytes;
    // A file without the magic is refused after its header; one whose index lies past its end
    // before anything more is read.
    request.wanted = [](std::span<const uint8_t> head, std::optional<uint64_t> size) {
        if (head.size() < Archive::kHeaderBytes || WordAt(head, 4) != Archive::kMagic) {
            return false;
        }
        return !size || (WordAt(head, 0) <= *size && *size - WordAt(head, 0) >= 4);
    };
    request.maxBytes = options.maxFileBytes;
    return request;
}

ArchiveError Archive::Open(ImageBytes bytes, std::string name, const ArchiveOptions& options,
                           uint64_t fileSize) {
    *this = Archive();
    name_ = std::move(name);
    owned_ = std::move(bytes);
    image_ = owned_;
    headOf_ = fileSize > owned_.size() ? fileSize : 0;
    return Read(options);
}

ArchiveError Archive::Open(const std::vector<uint8_t>& bytes, std::string name,
                           const ArchiveOptions& options) {
    return Open(ImageBytes(bytes.begin(), bytes.end()), std::move(name), options);
}

ImageBytes Archive::TakeBytes() {
    ImageBytes bytes = std::move(owned_);
    *this = Archive();
    return bytes;
}

ArchiveError Archive::OpenView(std::span<const uint8_t> bytes, std::string name,
                               const ArchiveOptions& options) {
    *this = Archive();
    name_ = std::move(name);
    // Nothing is copied here, and Inflate reads the deflated blocks from this view, so the
    // caller's bytes must outlive every use of the archive.
    image_ = bytes;
    return Read(options);
}

ArchiveError Archive::Fail(ArchiveErrorKind kind, std::string what) {
    entries_.clear();
    spans_.clear();
    blocks_.clear();
    heads_.clear();
    headIndex_.clear();
    return ArchiveError{kind, name_ + ": " + what};
}

ArchiveError Archive::Read(const ArchiveOptions& options) {
    const uint64_t size = image_.size();
    if (size < kHeaderBytes) {
        return Fail(ArchiveErrorKind::kShortHeader,
                    Format("the file is %llu bytes long, shorter than the %u-byte PFS header",
                           Ull(size), kHeaderBytes));
    }
    const uint32_t magic = WordAt(image_, 4);
    if (magic != kMagic) {
        return Fail(ArchiveErrorKind::kNotAnArchive,
                    Format("not a PFS archive: the magic at offset 4 is 0x%08X, not 0x%08X "
                           "(\"PFS \")",
                           magic, kMagic));
    }
    const uint32_t indexOffset = WordAt(image_, 0);
    version_ = WordAt(image_, 8);
    limit_ = options.inflateLimit != 0 ? options.inflateLimit : (uint64_t{256} << 20) + 4 * size;
    threads_ =
        options.threads != 0 ? options.threads : std::min(AvailableCores(), kMaxDefaultThreads);
    if (version_ != kVersion1 && version_ != kVersion2) {
        warnings_.Add(ArchiveWarningKind::kUnknownVersion, 1, [&] {
            return Format(
                "version 0x%08X at offset 8 is neither 0x%08X nor 0x%08X; read as they "
                "are",
                version_, kVersion1, kVersion2);
        });
    }
    if (headOf_ != 0 || indexOffset > size || size - indexOffset < 4) {
        return Fail(ArchiveErrorKind::kIndexOutsideFile,
                    Format("the index at offset %u lies outside the file of %llu bytes",
                           indexOffset, Ull(headOf_ != 0 ? headOf_ : size)));
    }
    const uint32_t count = WordAt(image_, indexOffset);
    const uint64_t room = (size - indexOffset - 4) / kIndexRecordBytes;
    if (count > room) {
        return Fail(ArchiveErrorKind::kCountTooLarge,
                    Format("the index at offset %u declares %u entries, the file has room for "
                           "%llu",
                           indexOffset, count, Ull(room)));
    }

    std::vector<Slot> slots(count);
    std::optional<size_t> directory;
    std::optional<size_t> otherDirectory;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = indexOffset + 4 + i * kIndexRecordBytes;
        Slot& slot = slots[i];
        slot.crc = WordAt(image_, at);
        slot.offset = WordAt(image_, at + 4);
        slot.size = WordAt(image_, at + 8);
        slot.index = i;
        if (slot.crc == kDirectoryCrc && !directory) {
            directory = i;
        } else if (slot.crc == kOtherDirectoryCrc && !otherDirectory) {
            otherDirectory = i;
        }
    }
    if (!directory) {
        directory = otherDirectory;
    }
    WalkBlocks(slots, indexOffset);

    // The entries in the order of their data, which is the order of the names.
    std::vector<size_t> order;
    order.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (!directory || i != *directory) {
            order.push_back(i);
        }
    }
    // An empty entry was written before the data that shares its offset.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::pair(slots[a].offset, slots[a].size != 0) <
               std::pair(slots[b].offset, slots[b].size != 0);
    });
    entries_.resize(order.size());
    spans_.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const Slot& slot = slots[order[i]];
        ArchiveEntry& entry = entries_[i];
        entry.crc = slot.crc;
        entry.slot = slot.index;
        entry.offset = slot.offset;
        entry.size = slot.size;
        entry.blocks = slot.blocks.count;
        spans_[i] = slot.blocks;
        if (slot.blocks.count != 0) {
            const Block& last = blocks_[slot.blocks.first + slot.blocks.count - 1];
            entry.stored = uint64_t{last.data} + last.deflated - slot.offset;
        }
    }

    if (directory) {
        ReadDirectory(slots[*directory]);
    } else if (version_ != kVersion1) {
        warnings_.Add(ArchiveWarningKind::kNoDirectory, 1, [] {
            return Format(
                "the index lists no name directory (CRC 0x%08X or 0x%08X); the entries "
                "have no names",
                kDirectoryCrc, kOtherDirectoryCrc);
        });
    }
    // Damage is described once the names are known.
    for (ArchiveEntry& entry : entries_) {
        if (const Slot& slot = slots[entry.slot]; slot.damage != ArchiveErrorKind::kNone) {
            entry.damage = EntryError(entry, slot.damage, slot.why);
        }
    }
    CheckNames();
    ReadContents();
    return {};
}

// Fills blocks_ and gives each slot either its span of blocks or the reason why it has none. Only
// block headers are read here, nothing is inflated; whether a stream really yields the length it
// declares shows in InflateBlocks.
void Archive::WalkBlocks(std::vector<Slot>& slots, uint32_t indexOffset) {
    // Each stretch of data is walked once: entries that start at the same offset share their
    // blocks, and a walk ends where the next entry's data or the index begins. So no archive
    // makes Open read more block headers than it has room for.
    const uint64_t size = image_.size();
    const uint64_t indexEnd = indexOffset + 4 + slots.size() * kIndexRecordBytes;
    std::vector<size_t> order(slots.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return slots[a].offset < slots[b].offset; });
    std::vector<uint64_t> ends;  // bytes inflated once each block of the walk is done
    for (size_t group = 0; group < order.size();) {
        const uint64_t start = slots[order[group]].offset;
        size_t next = group;
        uint32_t target = 0;
        while (next < order.size() && slots[order[next]].offset == start) {
            // The walk goes as far as the largest entry at this offset needs; smaller ones take
            // the first blocks of the same run.
            target = std::max(target, slots[order[next]].size);
            ++next;
        }
        // What the walk may not run into: the next entry's data, the index, the file's end.
        uint64_t boundary = size;
        bool intoIndex = false;
        if (next < order.size()) {
            boundary = slots[order[next]].offset;
        }
        // The index bounds only data that starts before it and would meet it before the next
        // entry. With data at 12, the next entry at 5000 and the index at 3000, the walk must stop
        // at 3000.
        if (start < indexOffset && indexOffset < boundary) {
            boundary = indexOffset;
            intoIndex = true;
        }
        // The next entry's offset may itself lie past the file's end. With the boundary never
        // beyond the size, a block that passes the checks below lies wholly inside the image.
        boundary = std::min(boundary, size);
        // The words of a message are made only for the block that stops the walk.
        auto into = [&] {
            // Called only when a block ends inside the file but past the boundary. If the index
            // did not set that boundary, the next entry did, so order[next] exists.
            return intoIndex ? Format("the index at offset %u", indexOffset)
                             : Format("the data of index entry %u at offset %llu",
                                      slots[order[next]].index, Ull(boundary));
        };

        Problem stop;
        uint64_t reached = 0;
        const auto first = static_cast<uint32_t>(blocks_.size());
        ends.clear();
        // With a stop set here the walk does not begin, and every entry at this offset that has a
        // size is damaged. An empty entry is not, as it has no data to overlap anything.
        if (start < kHeaderBytes || (start >= indexOffset && start < indexEnd)) {
            stop = {ArchiveErrorKind::kOverlappingData,
                    start < kHeaderBytes ? "its data begins inside the archive's header"
                                         : Format("its data begins inside the index, which "
                                                  "takes offsets %u to %llu",
                                                  indexOffset, Ull(indexEnd - 1))};
        }
        for (uint64_t at = start; stop.kind == ArchiveErrorKind::kNone && reached < target;) {
            auto block = [&] { return Format("block %zu at offset %llu", ends.size(), Ull(at)); };
            if (at + kBlockHeaderBytes > boundary) {
                stop = at + kBlockHeaderBytes > size
                           ? Problem{ArchiveErrorKind::kBlockOutsideFile,
                                     Format("%s lies past the file's end at %llu", block().c_str(),
                                            Ull(size))}
                           : Problem{ArchiveErrorKind::kOverlappingData,
                                     Format("%s runs into %s", block().c_str(), into().c_str())};
                break;
            }
            const uint32_t deflated = WordAt(image_, at);
            const uint32_t inflated = WordAt(image_, at + 4);
            // A block without inflated bytes would let the walk go on without getting nearer to
            // its target. Refusing it also keeps `ends` strictly rising, so a size matches at most
            // one block's end.
            if (inflated == 0 || inflated > kMaxBlockBytes) {
                stop = {ArchiveErrorKind::kBadBlock,
                        inflated == 0
                            ? Format("%s declares no inflated bytes", block().c_str())
                            : Format("%s declares %u inflated bytes, more than the %u a block "
                                     "may hold",
                                     block().c_str(), inflated, kMaxBlockBytes)};
                break;
            }
            const uint64_t end = at + kBlockHeaderBytes + deflated;
            if (end > boundary) {
                stop = end > size ? Problem{ArchiveErrorKind::kBlockOutsideFile,
                                            Format("%s: its %u deflated bytes run past the file's "
                                                   "end at %llu",
                                                   block().c_str(), deflated, Ull(size))}
                                  : Problem{ArchiveErrorKind::kOverlappingData,
                                            Format("%s: its %u deflated bytes run into %s",
                                                   block().c_str(), deflated, into().c_str())};
                break;
            }
            // The offset kept is that of the deflated bytes, past the block's header.
            // InflateBlocks takes the header's length off again when a message names the block's
            // place.
            blocks_.push_back(
                Block{static_cast<uint32_t>(at + kBlockHeaderBytes), deflated, inflated});
            reached += inflated;
            ends.push_back(reached);
            at = end;
        }

        for (size_t i = group; i < next; ++i) {
            Slot& slot = slots[order[i]];
            // An entry is whole only if its size falls exactly on the end of a block. With blocks
            // of 100, 100 and 50 bytes `ends` is 100, 200, 250: size 200 takes two blocks, and
            // size 150 is damaged because blocks 0 to 1 give 200. A size past the last end means
            // that the walk was stopped, so `stop` holds the reason. A stop further on does no
            // harm to the smaller entries before it.
            const auto done = std::lower_bound(ends.begin(), ends.end(), uint64_t{slot.size});
            const auto count = static_cast<uint32_t>(done - ends.begin());
            if (slot.size == 0 || (done != ends.end() && *done == slot.size)) {
                slot.blocks = Span{first, slot.size == 0 ? 0 : count + 1};
            } else if (done != ends.end()) {
                slot.damage = ArchiveErrorKind::kSizeDiffers;
                slot.why = Format("its blocks 0 to %u inflate to %llu bytes, more than its %u",
                                  count, Ull(*done), slot.size);
            } else {
                slot.damage = stop.kind;
                slot.why = Format("%s (the blocks before it hold %llu of the entry's %u bytes)",
                                  stop.what.c_str(), Ull(reached), slot.size);
            }
        }
        group = next;
    }
}

void Archive::ReadDirectory(const Slot& slot) {
    const std::string place =
        Format("the name directory (index entry %u) at offset %u", slot.index, slot.offset);
    auto unreadable = [&](const std::string& why) {
        warnings_.Add(ArchiveWarningKind::kDirectoryUnreadable, 1,
                      [&] { return place + ": " + why + "; the entries have no names"; });
    };
    if (slot.damage != ArchiveErrorKind::kNone) {
        return unreadable(slot.why);
    }
    if (!Reserve(slot.size)) {
        return unreadable(
            Format("inflating its %u bytes would pass the inflate limit of %llu bytes", slot.size,
                   Ull(limit_)));
    }
    std::vector<uint8_t> directory;
    try {
        directory.resize(slot.size);
    } catch (const std::bad_alloc&) {
        return unreadable(Format("no memory for its %u bytes", slot.size));
    }
    if (const Problem problem = InflateBlocks(slot.blocks, directory, threads_);
        problem.kind != ArchiveErrorKind::kNone) {
        return unreadable(problem.what);
    }

    const uint64_t size = directory.size();
    if (size < 4) {
        return unreadable(Format("its %llu bytes hold no count of names", Ull(size)));
    }
    const uint32_t declared = WordAt(directory, 0);
    std::vector<std::string> names;
    names.reserve(std::min<uint64_t>(declared, (size - 4) / kNameRecordMinBytes));
    uint64_t at = 4;
    for (uint32_t n = 0; n < declared; ++n) {
        auto bad = [&](const std::string& why) {
            warnings_.Add(ArchiveWarningKind::kBadDirectory, 1, [&] {
                return Format(
                    "%s: name %u at offset %llu of its %llu bytes %s; the directory "
                    "declares %u names",
                    place.c_str(), n, Ull(at), Ull(size), why.c_str(), declared);
            });
        };
        if (size - at < 4) {
            bad("lies past its end");
            break;
        }
        const uint32_t length = WordAt(directory, at);
        if (length == 0 || length > size - at - 4) {
            bad(Format("declares %u bytes, %s", length,
                       length == 0 ? "not even a NUL" : "more than the directory has left"));
            break;
        }
        // The length counts the NUL; a record without one keeps all its bytes.
        const auto* text = reinterpret_cast<const char*>(directory.data() + at + 4);
        const bool terminated = text[length - 1] == '\0';
        if (!terminated) {
            bad("does not end in a NUL");
        }
        names.emplace_back(text, terminated ? length - 1 : length);
        at += 4 + uint64_t{length};
    }
    hasNames_ = true;

    const size_t named = std::min(names.size(), entries_.size());
    MatchTies(names);
    if (!NameByCrcs(names)) {
        for (size_t i = 0; i < named; ++i) {
            entries_[i].name = std::move(names[i]);
        }
    }
    if (named < entries_.size()) {
        warnings_.Add(ArchiveWarningKind::kTooFewNames, entries_.size() - named, [&] {
            return Format(
                "%s holds %zu names for %zu entries: %s and the entries after it have "
                "none",
                place.c_str(), named, entries_.size(), Place(entries_[named]).c_str());
        });
    }
    if (names.size() > entries_.size()) {
        warnings_.Add(ArchiveWarningKind::kTooManyNames, names.size() - entries_.size(), [&] {
            return Format(
                "%s holds %zu names for %zu entries: \"%s\" and the names after it "
                "are left out",
                place.c_str(), names.size(), entries_.size(),
                Printable(names[entries_.size()]).c_str());
        });
    }
}

bool Archive::NameByCrcs(std::vector<std::string>& names) {
    // The names follow the order of the data; an offset that is damaged moves its entry in that
    // order, and would shift every name after it. Where the order gives an entry a name of
    // another CRC, and every name's CRC is that of exactly one entry, the CRCs say which is
    // which.
    if (names.size() != entries_.size()) {
        return false;
    }
    bool agrees = true;
    for (size_t i = 0; i < names.size() && agrees; ++i) {
        agrees = entries_[i].crc == NameCrc(names[i]);
    }
    if (agrees) {
        return false;
    }
    std::vector<std::pair<uint32_t, size_t>> byCrc;
    for (size_t i = 0; i < entries_.size(); ++i) {
        byCrc.emplace_back(entries_[i].crc, i);
    }
    std::sort(byCrc.begin(), byCrc.end());
    std::vector<size_t> owner(names.size());
    std::vector<bool> taken(entries_.size(), false);
    for (size_t n = 0; n < names.size(); ++n) {
        const uint32_t crc = NameCrc(names[n]);
        const auto first = std::lower_bound(byCrc.begin(), byCrc.end(), std::pair(crc, size_t{0}));
        if (first == byCrc.end() || first->first != crc ||
            (first + 1 != byCrc.end() && (first + 1)->first == crc) || taken[first->second]) {
            return false;
        }
        owner[n] = first->second;
        taken[first->second] = true;
    }
    for (size_t n = 0; n < names.size(); ++n) {
        entries_[owner[n]].name = std::move(names[n]);
    }
    return true;
}

// Within a run of entries at one offset, each name claims the first unclaimed entry with its CRC.
// If the entries have the CRCs of B, A, C and the names are A, B, C, `from` becomes 1, 0, 2 and
// the entries move into the order of the names. The run is reordered only if every name finds an
// entry; one miss leaves it as it was. A run of one is left alone.
void Archive::MatchTies(const std::vector<std::string>& names) {
    // Entries without data (empty files) share their offset with the entry after them, so
    // the offsets leave their order open; their CRCs settle it where the names' CRCs agree.
    const size_t named = std::min(names.size(), entries_.size());
    for (size_t run = 0; run < named;) {
        size_t end = run + 1;
        while (end < named && entries_[end].offset == entries_[run].offset) {
            ++end;
        }
        std::vector<size_t> from;
        for (size_t i = run; i < end && end - run > 1; ++i) {
            const uint32_t crc = NameCrc(names[i]);
            for (size_t j = run; j < end; ++j) {
                if (entries_[j].crc == crc &&
                    std::find(from.begin(), from.end(), j) == from.end()) {
                    from.push_back(j);
                    break;
                }
            }
        }
        if (from.size() == end - run) {
            std::vector<ArchiveEntry> entries;
            std::vector<Span> spans;
            for (const size_t j : from) {
                // The entries go through temporaries because the places they come from and go to
                // are the same run, and a direct move would overwrite entries still to be read.
                entries.push_back(std::move(entries_[j]));
                spans.push_back(spans_[j]);
            }
            std::move(entries.begin(), entries.end(),
                      entries_.begin() + static_cast<ptrdiff_t>(run));
            std::copy(spans.begin(), spans.end(), spans_.begin() + static_cast<ptrdiff_t>(run));
        }
        run = end;
    }
}

// Only adds warnings. An entry keeps its name even when the CRC disagrees or another entry has the
// same name.
void Archive::CheckNames() {
    std::vector<std::pair<std::string, size_t>> lowered;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const ArchiveEntry& entry = entries_[i];
        if (entry.name.empty()) {
            continue;
        }
        if (const uint32_t crc = NameCrc(entry.name); crc != entry.crc) {
            warnings_.Add(ArchiveWarningKind::kCrcMismatch, 1, [&] {
                return Format("%s: the index gives CRC 0x%08X, the name's is 0x%08X",
                              Place(entry).c_str(), entry.crc, crc);
            });
        }
        lowered.emplace_back(LowerCase(entry.name), i);
    }
    // The pairs sort by lower-case name and then by position, so equal names become neighbours
    // with the earlier entry first.
    std::sort(lowered.begin(), lowered.end());
    for (size_t i = 1; i < lowered.size(); ++i) {
        if (lowered[i].first == lowered[i - 1].first) {
            const ArchiveEntry& entry = entries_[lowered[i].second];
            const ArchiveEntry& earlier = entries_[lowered[i - 1].second];
            warnings_.Add(ArchiveWarningKind::kDuplicateName, 1, [&] {
                return Format(
                    "%s: the entry at offset %u has that name too; Find gives that "
                    "one",
                    Place(entry).c_str(), earlier.offset);
            });
        }
    }
}

void Archive::ReadContents() {
    // The first blocks of each entry, enough for kContentBytes; entries that share them are
    // read once.
    struct Job {
        Span blocks;
        uint32_t bytes = 0;
        ContentKind content = ContentKind::kUnknown;
        Problem problem;
    };
    std::vector<Job> jobs;
    std::vector<size_t> jobOf(entries_.size(), SIZE_MAX);
    for (size_t i = 0; i < entries_.size(); ++i) {
        ArchiveEntry& entry = entries_[i];
        if (!entry.damage.ok()) {
            continue;
        }
        if (entry.size == 0) {
            entry.content = ContentKind::kOther;
            continue;
        }
        Job job;
        job.blocks = Span{spans_[i].first, 0};
        while (job.bytes < kContentBytes && job.blocks.count < spans_[i].count) {
            job.bytes += blocks_[job.blocks.first + job.blocks.count++].inflated;
        }
        if (!jobs.empty() && jobs.back().blocks.first == job.blocks.first &&
            jobs.back().blocks.count == job.blocks.count) {
            jobOf[i] = jobs.size() - 1;
            continue;
        }
        if (!Reserve(job.bytes)) {
            entry.damage = EntryError(entry, ArchiveErrorKind::kLimitExceeded,
                                      Format("reading its first %u bytes would pass the "
                                             "inflate limit of %llu bytes",
                                             job.bytes, Ull(limit_)));
            continue;
        }
        jobOf[i] = jobs.size();
        jobs.push_back(job);
    }

    // The first jobs' bytes are kept for Inflate, up to kKeptHeadBytes in all.
    size_t kept = 0;
    uint64_t keptBytes = 0;
    while (kept < jobs.size() && keptBytes + jobs[kept].bytes <= kKeptHeadBytes) {
        keptBytes += jobs[kept++].bytes;
    }
    heads_.resize(kept);
    const unsigned parts = std::min<size_t>(threads_, jobs.size() / kBlocksPerThread + 1);
    RunInParts(jobs.size(), parts, [&](size_t from, size_t to) {
        std::vector<uint8_t> scratch;
        for (size_t j = from; j < to; ++j) {
            Job& job = jobs[j];
            std::vector<uint8_t>& first = j < kept ? heads_[j].bytes : scratch;
            first.resize(job.bytes);
            job.problem = InflateBlocks(job.blocks, first, 1);
            if (job.problem.kind == ArchiveErrorKind::kNone) {
                job.content = ContentOf(first);
            }
        }
    });
    headIndex_.assign(entries_.size(), kNoHead);
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (jobOf[i] == SIZE_MAX) {
            continue;
        }
        const Job& job = jobs[jobOf[i]];
        entries_[i].content = job.content;
        if (job.problem.kind != ArchiveErrorKind::kNone) {
            entries_[i].damage = EntryError(entries_[i], job.problem.kind, job.problem.what);
        } else if (jobOf[i] < kept) {
            heads_[jobOf[i]].blocks = job.blocks.count;
            headIndex_[i] = static_cast<uint32_t>(jobOf[i]);
        }
    }
}

// Looks through the entries in order, ignoring ASCII case, and gives the first match. The pointer
// leads into entries_, which is what Inflate requires, and is good until the archive is opened
// again.
const ArchiveEntry* Archive::Find(std::string_view name) const {
    // Entries without a name hold an empty string, so an empty search would match the first of
    // them.
    if (name.empty()) {
        return nullptr;
    }
    for (const ArchiveEntry& entry : entries_) {
        if (entry.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), entry.name.begin(),
                       [](char a, char b) { return LowerAscii(a) == LowerAscii(b); })) {
            return &entry;
        }
    }
    return nullptr;
}

std::string Archive::Place(const ArchiveEntry& entry) const {
    if (entry.name.empty()) {
        return Format("index entry %u (CRC 0x%08X) at offset %u", entry.slot, entry.crc,
                      entry.offset);
    }
    return Format("%s at offset %u", Printable(entry.name).c_str(), entry.offset);
}

ArchiveError Archive::EntryError(const ArchiveEntry& entry, ArchiveErrorKind kind,
                                 const std::string& what) const {
    return ArchiveError{kind, name_ + ": " + Place(entry) + ": " + what};
}

bool Archive::Reserve(uint64_t bytes) const {
    uint64_t before = inflated_.bytes.load();
    do {
        if (bytes > limit_ - before) {
            return false;
        }
    } while (!inflated_.bytes.compare_exchange_weak(before, before + bytes));
    return true;
}

ArchiveError Archive::Checked(const ArchiveEntry& entry) const {
    const std::less<const ArchiveEntry*> before;
    if (before(&entry, entries_.data()) || !before(&entry, entries_.data() + entries_.size())) {
        return ArchiveError{ArchiveErrorKind::kNoSuchEntry,
                            name_ + ": " + Place(entry) + ": not an entry of this archive"};
    }
    if (!entry.damage.ok()) {
        return entry.damage;
    }
    return {};
}

ArchiveError Archive::Reserved(const ArchiveEntry& entry) const {
    if (!Reserve(entry.size)) {
        return EntryError(entry, ArchiveErrorKind::kLimitExceeded,
                          Format("inflating its %u bytes would pass the inflate limit of %llu "
                                 "bytes (%llu inflated before)",
                                 entry.size, Ull(limit_), Ull(inflated())));
    }
    return {};
}

ArchiveError Archive::Inflate(const ArchiveEntry& entry, std::vector<uint8_t>& bytes) const {
    return InflateWhole(entry, bytes);
}

ArchiveError Archive::Inflate(const ArchiveEntry& entry, ImageBytes& bytes) const {
    return InflateWhole(entry, bytes);
}

template <typename Bytes>
ArchiveError Archive::InflateWhole(const ArchiveEntry& entry, Bytes& bytes) const {
    bytes.clear();
    if (ArchiveError error = Checked(entry); !error.ok()) {
        return error;
    }
    if (ArchiveError error = Reserved(entry); !error.ok()) {
        return error;
    }
    try {
        bytes.resize(entry.size);
    } catch (const std::bad_alloc&) {
        return EntryError(entry, ArchiveErrorKind::kCannotAllocate,
                          Format("no memory for its %u bytes", entry.size));
    }
    if (ArchiveError error = InflateInto(entry, bytes); !error.ok()) {
        bytes.clear();
        return error;
    }
    return {};
}

ArchiveError Archive::Inflate(const ArchiveEntry& entry, std::span<uint8_t> bytes) const {
    if (ArchiveError error = Checked(entry); !error.ok()) {
        return error;
    }
    if (bytes.size() != entry.size) {
        return EntryError(entry, ArchiveErrorKind::kSizeDiffers,
                          Format("its %u bytes do not fit the room of %zu given for them",
                                 entry.size, bytes.size()));
    }
    if (ArchiveError error = Reserved(entry); !error.ok()) {
        return error;
    }
    return InflateInto(entry, bytes);
}

ArchiveError Archive::InflateInto(const ArchiveEntry& entry, std::span<uint8_t> bytes) const {
    const size_t index = static_cast<size_t>(&entry - entries_.data());
    Span blocks = spans_[index];
    std::span<uint8_t> rest(bytes);
    // The first blocks that Open inflated already.
    uint32_t firstNumber = 0;
    if (index < headIndex_.size() && headIndex_[index] != kNoHead) {
        const Head& head = heads_[headIndex_[index]];
        std::copy(head.bytes.begin(), head.bytes.end(), bytes.begin());
        rest = rest.subspan(head.bytes.size());
        blocks.first += head.blocks;
        blocks.count -= head.blocks;
        firstNumber = head.blocks;
    }
    if (const Problem problem = InflateBlocks(blocks, rest, threads_, firstNumber);
        problem.kind != ArchiveErrorKind::kNone) {
        return EntryError(entry, problem.kind, problem.what);
    }
    return {};
}

Archive::Problem Archive::InflateBlocks(Span blocks, std::span<uint8_t> out, unsigned threads,
                                        uint32_t firstNumber) const {
    // Where each block's bytes go; the blocks are independent streams, so the threads take
    // ranges of them.
    std::vector<uint64_t> starts(blocks.count + 1, 0);
    for (uint32_t i = 0; i < blocks.count; ++i) {
        starts[i + 1] = starts[i] + blocks_[blocks.first + i].inflated;
    }
    const unsigned parts = std::min<uint32_t>(threads, blocks.count / kBlocksPerThread + 1);
    std::mutex guard;
    std::optional<std::pair<size_t, Problem>> firstFailure;
    RunInParts(blocks.count, parts, [&](size_t from, size_t to) {
        BlockInflater inflater;
        for (size_t i = from; i < to; ++i) {
            const Block& block = blocks_[blocks.first + i];
            size_t produced = 0;
            const BlockResult result =
                inflater.Inflate(image_.subspan(block.data, block.deflated),
                                 out.subspan(starts[i], block.inflated), produced);
            if (result == BlockResult::kOk) {
                continue;
            }
            const std::string where = Format("block %zu at offset %llu", i + firstNumber,
                                             Ull(uint64_t{block.data} - kBlockHeaderBytes));
            Problem problem;
            switch (result) {
                case BlockResult::kDamaged:
                    problem = {ArchiveErrorKind::kInflateFailed,
                               where + ": its zlib stream is damaged"};
                    break;
                case BlockResult::kTooLong:
                    problem = {ArchiveErrorKind::kSizeDiffers,
                               Format("%s inflates to more than the %u bytes it declares",
                                      where.c_str(), block.inflated)};
                    break;
                case BlockResult::kTooShort:
                    problem = {ArchiveErrorKind::kSizeDiffers,
                               Format("%s inflates to %zu bytes, not the %u it declares",
                                      where.c_str(), produced, block.inflated)};
                    break;
                default:
                    problem = {ArchiveErrorKind::kCannotAllocate,
                               where + ": no memory for the inflater's state"};
                    break;
            }
            // The message names the first damaged block, whichever thread finds it.
            const std::lock_guard lock(guard);
            if (!firstFailure || i < firstFailure->first) {
                firstFailure.emplace(i, std::move(problem));
            }
            return;
        }
    });
    return firstFailure ? std::move(firstFailure->second) : Problem{};
}

}  // namespace veldmark
