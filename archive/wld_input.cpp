#include "archive/wld_input.h"

#include <cstring>
#include <optional>

#include "archive/file_bytes.h"
#include "wld/text.h"
#include "wld/wld_file.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBspTreeType = 0x21;
constexpr uint32_t kEndMarker = 0xFFFFFFFF;

uint32_t WordAt(std::span<const uint8_t> bytes, uint64_t offset) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

bool BeginsAsWld(std::span<const uint8_t> header) {
    return header.size() >= WldHeader::kBytes && WordAt(header, 0) == WldHeader::kMagic &&
           WordAt(header, 4) == WldHeader::kVersion;
}

std::string EntryLabel(const ArchiveEntry& entry) {
    return entry.name.empty() ? Format("%08x", entry.crc) : entry.name;
}

// "gfaydark.wld, objects.wld and lights.wld"
std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += i == 0 ? "" : i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

void TakeEntry(const Archive& archive, const ArchiveEntry& entry, const std::string& path,
               WldInput& input) {
    input.displayName = path + ":" + EntryLabel(entry);
    input.error = archive.Inflate(entry, input.bytes);
}

// The zone's own WLD: the entry named after the archive, else the only WLD with a BSP tree.
void TakeZoneWld(const Archive& archive, const std::string& path, WldInput& input) {
    const std::string named = fs::path(path).stem().string() + ".wld";
    if (const ArchiveEntry* entry = archive.Find(named);
        entry != nullptr && entry->content == ContentKind::kWld) {
        return TakeEntry(archive, *entry, path, input);
    }
    std::vector<std::string> wlds;
    std::vector<std::string> withTree;
    std::optional<ArchiveError> failure;
    std::vector<uint8_t> bytes;
    for (const ArchiveEntry& entry : archive.entries()) {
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
    uint64_t at = uint64_t{WldHeader::kBytes} + WordAt(wld, 20);
    for (uint32_t n = 0; n < count && at <= wld.size() && wld.size() - at >= 8; ++n) {
        const uint32_t size = WordAt(wld, at);
        if (size == kEndMarker) {
            break;
        }
        if (WordAt(wld, at + 4) == kBspTreeType) {
            return true;
        }
        at += 8 + uint64_t{size};
    }
    return false;
}

WldInput ResolveWldInput(const std::string& argument, const ArchiveOptions& options) {
    WldInput input;
    input.displayName = argument;
    std::string path = argument;
    std::optional<std::string> entryName;
    std::error_code unknown;
    if (!fs::exists(argument, unknown)) {
        const size_t colon = argument.rfind(':');
        if (colon != std::string::npos && colon > 0 &&
            fs::exists(argument.substr(0, colon), unknown)) {
            path = argument.substr(0, colon);
            entryName = argument.substr(colon + 1);
        }
    }

    Archive archive;
    if (ArchiveError opened = archive.Open(path, options); !opened.ok()) {
        const bool otherKind = opened.kind == ArchiveErrorKind::kNotAnArchive ||
                               opened.kind == ArchiveErrorKind::kShortHeader;
        if (entryName || !otherKind) {
            input.error = std::move(opened);
            return input;
        }
        std::string error;
        if (!ReadFileBytes(path, WldHeader::kBytes, BeginsAsWld, input.bytes, error)) {
            input.error = {ArchiveErrorKind::kCannotOpen, path + ": " + error};
        }
        return input;
    }
    input.fromArchive = true;
    input.warnings = archive.warnings();
    if (!entryName) {
        TakeZoneWld(archive, path, input);
        return input;
    }

    const ArchiveEntry* entry = archive.Find(*entryName);
    if (entry == nullptr) {
        std::vector<std::string> wlds;
        for (const ArchiveEntry& other : archive.entries()) {
            if (other.content == ContentKind::kWld) {
                wlds.push_back(EntryLabel(other));
            }
        }
        input.error = {ArchiveErrorKind::kNoSuchEntry,
                       Format("%s: no entry is named %s%s%s", path.c_str(), entryName->c_str(),
                              wlds.empty() ? "; it holds no WLD file" : "; its WLD entries are ",
                              Listed(wlds).c_str())};
        return input;
    }
    if (entry->damage.ok() && entry->content != ContentKind::kWld) {
        input.displayName = path + ":" + EntryLabel(*entry);
        input.error = {ArchiveErrorKind::kNotAWld,
                       Format("%s: %s holds %s data, not a WLD file", path.c_str(),
                              archive.Place(*entry).c_str(), ContentName(entry->content))};
        return input;
    }
    TakeEntry(archive, *entry, path, input);
    return input;
}

}  // namespace veldmark
