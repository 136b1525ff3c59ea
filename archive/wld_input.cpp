#include "archive/wld_input.h"

#include <cstring>
#include <optional>

#include "base/text.h"
#include "wld/wld_file.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

// The WLD that an argument names, taken out of its archive.
struct WldInput {
    ArchiveError error;       // why there is none; its message names the input
    std::string displayName;  // "zone.s3d:gfaydark.wld"
    ImageBytes bytes;
};

constexpr uint32_t kBspTreeType = 0x21;
constexpr uint32_t kEndMarker = 0xFFFFFFFF;

// Checks no bounds: the caller makes sure that four bytes lie at `offset`. The copy allows offsets
// that are not aligned to a word.
uint32_t WordAt(std::span<const uint8_t> bytes, uint64_t offset) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

// Serves as the `wanted` callback of ReadFileBytes, so its answer decides whether the rest of the
// file is read. The size is tested first because WordAt does not test it.
bool BeginsAsWld(std::span<const uint8_t> header) {
    return header.size() >= WldHeader::kBytes && WordAt(header, 0) == WldHeader::kMagic &&
           WordAt(header, 4) == WldHeader::kVersion;
}

std::string EntryLabel(const ArchiveEntry& entry) {
    // An entry without a name goes by its CRC: 0x5942C027 becomes "5942c027".
    return entry.name.empty() ? Format("%08x", entry.crc) : entry.name;
}

void TakeEntry(const Archive& archive, const ArchiveEntry& entry, const std::string& path,
               WldInput& input) {
    // The name is set before inflating, so that a failed input still says which entry was meant.
    input.displayName = path + ":" + EntryLabel(entry);
    input.error = archive.Inflate(entry, input.bytes);
}

// The zone's own WLD: the entry named after the archive, else the only WLD with a BSP tree.
void TakeZoneWld(const Archive& archive, const std::string& path, WldInput& input) {
    const std::string named = fs::path(path).stem().string() + ".wld";
    if (const ArchiveEntry* entry = archive.Find(named);
        entry != nullptr && entry->content == ContentKind::kWld) {
        return TakeEntry(archive, *entry, path, input);
    } else if (entry != nullptr && !entry->damage.ok()) {
        // The zone's own entry is damaged (or past the inflate limit): that is the reason.
        input.error = entry->damage;
        return;
    }
    std::vector<std::string> wlds;
    std::vector<std::string> withTree;
    std::optional<ArchiveError> failure;
    ImageBytes bytes;
    for (const ArchiveEntry& entry : archive.entries()) {
        if (!entry.damage.ok() && !failure) {
            failure = entry.damage;  // it may have been the zone's WLD
        }
        if (entry.content != ContentKind::kWld) {
            continue;
        }
        wlds.push_back(EntryLabel(entry));
        if (ArchiveError error = archive.Inflate(entry, bytes); !error.ok()) {
            failure = failure.value_or(std::move(error));
            continue;
        }
        if (HoldsBspTree(bytes)) {
            withTree.push_back(EntryLabel(entry));
            if (withTree.size() == 1) {
                input.displayName = path + ":" + withTree.back();
                input.bytes.swap(bytes);
            }
        }
    }
    if (withTree.size() == 1) {
        return;
    }
    input.bytes.clear();
    input.displayName = path;
    if (withTree.empty() && failure) {
        input.error = *failure;
        return;
    }
    const std::string start = Format("%s: no entry is named %s, and ", path.c_str(), named.c_str());
    if (wlds.empty()) {
        input.error = {ArchiveErrorKind::kNoZoneWld, start + "no entry holds a WLD file"};
    } else if (withTree.empty()) {
        input.error = {ArchiveErrorKind::kNoZoneWld,
                       start + Format("none of its WLD entries (%s) holds a BSP tree; name one "
                                      "as %s:ENTRY",
                                      Listed(wlds).c_str(), path.c_str())};
    } else {
        input.error = {ArchiveErrorKind::kNoZoneWld,
                       start + Format("%zu of its WLD entries hold a BSP tree (%s); name one "
                                      "as %s:ENTRY",
                                      withTree.size(), Listed(withTree).c_str(), path.c_str())};
    }
}

}  // namespace

bool HoldsBspTree(std::span<const uint8_t> wld) {
    if (wld.size() < WldHeader::kBytes || WordAt(wld, 0) != WldHeader::kMagic) {
        return false;
    }
    const uint32_t count = WordAt(wld, 8);
    // The first record follows the header and as many bytes as the word at offset 20 tells. The
    // sum is kept in 64 bits so that large sizes cannot wrap it around.
    uint64_t at = uint64_t{WldHeader::kBytes} + WordAt(wld, 20);
    // Testing `at` against the size first keeps the subtraction from going below zero; the 8 bytes
    // are the size and type words read in the loop.
    for (uint32_t n = 0; n < count && at <= wld.size() && wld.size() - at >= 8; ++n) {
        const uint32_t size = WordAt(wld, at);
        // Tested before the type, so that the word after the marker is not taken for one.
        if (size == kEndMarker) {
            break;
        }
        if (WordAt(wld, at + 4) == kBspTreeType) {
            return true;
        }
        // The size leaves out the record's own two words: a record at 100 with size 20 is followed
        // by one at 128.
        at += 8 + uint64_t{size};
    }
    return false;
}

namespace {

// The file and the entry that an argument names: "zone.s3d:objects.wld" is an entry of
// zone.s3d unless a file has that whole name.
struct Named {
    std::string path;
    std::optional<std::string> entry;
};

Named Split(const std::string& argument) {
    std::error_code unknown;
    if (!fs::exists(argument, unknown)) {
        // The last colon separates the entry, so "a:b.s3d:x.wld" gives "a:b.s3d" and "x.wld" if
        // that file exists. If it does not, the whole argument stays the path and errors show it
        // as typed.
        const size_t colon = argument.rfind(':');
        if (colon != std::string::npos && colon > 0 &&
            fs::exists(argument.substr(0, colon), unknown)) {
            return {argument.substr(0, colon), argument.substr(colon + 1)};
        }
    }
    return {argument, std::nullopt};
}

// Whether an archive that failed to open is a file of another kind, which the WLD loader is to
// judge.
bool NotAnArchive(const ArchiveError& opened, const Named& named) {
    // Once an entry is named, the file has to be an archive, and the error stands. A file too
    // short for the archive header may still be meant for the WLD loader.
    return !named.entry && (opened.kind == ArchiveErrorKind::kNotAnArchive ||
                            opened.kind == ArchiveErrorKind::kShortHeader);
}

// Takes the WLD that the argument names out of an open archive.
void TakeFromArchive(const Archive& archive, const Named& named, WldInput& input) {
    const std::string& path = named.path;
    if (!named.entry) {
        TakeZoneWld(archive, path, input);
        return;
    }
    const ArchiveEntry* entry = archive.Find(*named.entry);
    if (entry == nullptr) {
        std::vector<std::string> wlds;
        for (const ArchiveEntry& other : archive.entries()) {
            if (other.content == ContentKind::kWld) {
                wlds.push_back(EntryLabel(other));
            }
        }
        input.error = {ArchiveErrorKind::kNoSuchEntry,
                       Format("%s: no entry is named %s%s%s", path.c_str(), named.entry->c_str(),
                              wlds.empty() ? "; it holds no WLD file" : "; its WLD entries are ",
                              Listed(wlds).c_str())};
        return;
    }
    if (entry->damage.ok() && entry->content != ContentKind::kWld) {
        input.displayName = path + ":" + EntryLabel(*entry);
        input.error = {ArchiveErrorKind::kNotAWld,
                       Format("%s: %s holds %s data, not a WLD file", path.c_str(),
                              archive.Place(*entry).c_str(), ContentName(entry->content))};
        return;
    }
    TakeEntry(archive, *entry, path, input);
}

}  // namespace

namespace {

// How a named input is read: once, its header first; an archive or a WLD file whole, within
// the size limit, anything else its header alone (which tells what it is).
ReadRequest InputRequest(const ArchiveOptions& options) {
    const ReadRequest archive = ArchiveReadRequest(options);
    ReadRequest request;
    request.headBytes = WldHeader::kBytes;
    request.wanted = [archive](std::span<const uint8_t> head, std::optional<uint64_t> size) {
        return BeginsAsWld(head) ||
               archive.wanted(head.first(std::min<size_t>(head.size(), Archive::kHeaderBytes)),
                              size);
    };
    request.maxBytes = options.maxFileBytes;
    return request;
}

// The bytes of the file that `named` names, read once; an archive among them is opened.
// False, with the error, when the file cannot be read or is a damaged archive; a file of
// another kind is left to the WLD loader, `bytes` holding its header.
struct ReadNamed {
    Failure<ReadError> unread;  // why the file could not be read
    std::shared_ptr<Archive> archive;
    ImageBytes bytes;
    ArchiveError error;
};

ReadNamed ReadInput(const Named& named, const ArchiveOptions& options) {
    ReadNamed result;
    const FileRead read = ReadFileBytes(named.path, InputRequest(options), result.bytes);
    if (!read.ok()) {
        result.unread = read.failure();
        return result;
    }
    auto archive = std::make_shared<Archive>();
    ArchiveError opened =
        archive->Open(std::move(result.bytes), named.path, options, read.value().size.value_or(0));
    if (opened.ok()) {
        result.archive = std::move(archive);
        return result;
    }
    if (NotAnArchive(opened, named)) {
        result.bytes = archive->TakeBytes();
        return result;
    }
    result.error = std::move(opened);
    return result;
}

}  // namespace

bool ZoneInput::Open(const std::string& argument, const ArchiveOptions& options) {
    return Open(argument, options, {});
}

bool ZoneInput::Open(const std::string& argument, const ArchiveOptions& options,
                     const std::function<void()>& archiveRead) {
    *this = ZoneInput{};
    name_ = argument;
    const Named named = Split(argument);
    path_ = named.path;
    ReadNamed read = ReadInput(named, options);
    if (!read.unread.ok()) {
        // A plain file's failure is the WLD loader's to tell, in its words; an entry's is the
        // archive's.
        if (named.entry) {
            error_ = {ArchiveErrorOf(read.unread.kind), named.path + ": " + read.unread.message};
            return false;
        }
        unread_ = std::move(read.unread);
        return true;
    }
    if (!read.error.ok()) {
        error_ = std::move(read.error);
        return false;
    }
    if (!read.archive) {
        bytes_ = std::move(read.bytes);
        return true;
    }
    archive_ = std::move(read.archive);
    if (archiveRead) {
        archiveRead();
    }
    WldInput input;
    input.displayName = argument;
    TakeFromArchive(*archive_, named, input);
    name_ = std::move(input.displayName);
    error_ = std::move(input.error);
    bytes_ = std::move(input.bytes);
    return error_.ok();
}

bool ZoneInput::Load(WldFile& file, const LoadOptions& options) {
    if (!unread_.ok()) {
        return file.Unreadable(LoadErrorOf(unread_.kind), unread_.message);
    }
    return file.Load(std::move(bytes_), options);
}

std::vector<std::string> ZoneInput::Warnings() const {
    return archive_ ? archive_->warnings().Lines() : std::vector<std::string>{};
}

ZoneInput::Bitmaps ZoneInput::BitmapsOf(
    const std::function<Bitmaps(const fs::path&)>& folderBitmaps) const {
    if (!archive_) {
        const fs::path folder = fs::path(path_).parent_path();
        // A bare "gfaydark.wld" has an empty parent path, which stands for the current folder.
        return folderBitmaps(folder.empty() ? fs::path(".") : folder);
    }
    // The archive stays open for as long as the source lives.
    return [archive = archive_](std::string_view name) -> std::optional<std::vector<uint8_t>> {
        const ArchiveEntry* entry = archive->Find(name);
        std::vector<uint8_t> bytes;
        // A missing bitmap and one that fails to inflate look the same to the caller; the error's
        // message is dropped.
        if (entry == nullptr || !archive->Inflate(*entry, bytes).ok()) {
            return std::nullopt;
        }
        return bytes;
    };
}

}  // namespace veldmark
