#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"

namespace veldmark {

struct LoadOptions;
class WldFile;

// A zone as the user names it: a WLD file, or a zone archive with the entry to load, and the
// place its bitmaps come from. The file is read once, when it is opened (a pipe or a FIFO as
// well as a file); an archive's entry is inflated once, then.
class ZoneInput {
public:
    // The bytes of a bitmap file found by its name in any case, or none.
    using Bitmaps = std::function<std::optional<std::vector<uint8_t>>(std::string_view name)>;

    // Finds what `argument` names: "zone.s3d" is the zone's WLD, the entry named after the
    // archive ("zone.wld"), else the only WLD entry that holds a BSP tree (fragment type 0x21),
    // and an error lists the WLD entries when no single one does; "zone.s3d:objects.wld" is that
    // entry, in any case; any other file is the WLD loader's to judge. An archive is told by its
    // magic, never by its extension; a path that exists as a whole is a file even when it holds
    // a colon. False, with the reason in error(), when no WLD can be had.
    bool Open(const std::string& argument, const ArchiveOptions& options = {});
    // The same, calling `archiveRead` as soon as an archive is read, before its zone's entry is
    // inflated: what needs the archive alone (archive(), the companions) may start meanwhile.
    // Not called for a plain file, nor when the archive cannot be read.
    bool Open(const std::string& argument, const ArchiveOptions& options,
              const std::function<void()>& archiveRead);
    // Loads it into `file`, as WldFile::Load does. An archive's entry is handed over to the file,
    // so a zone is loaded once.
    bool Load(WldFile& file, const LoadOptions& options);

    // "zone.s3d:gfaydark.wld", or the path of a plain file.
    const std::string& name() const { return name_; }
    const ArchiveError& error() const { return error_; }
    // The archive it came from, or null for a plain file.
    const Archive* archive() const { return archive_.get(); }
    // The same, to keep: the zone's companions and bitmaps are read from it, on any thread.
    std::shared_ptr<const Archive> SharedArchive() const { return archive_; }
    // What the archive gets wrong without failing, one line each; none for a plain file.
    std::vector<std::string> Warnings() const;
    // The bitmaps of the zone: its archive's entries, or the files beside a plain WLD file.
    // `folderBitmaps` makes the source for a folder (the model's own).
    Bitmaps BitmapsOf(
        const std::function<Bitmaps(const std::filesystem::path&)>& folderBitmaps) const;

private:
    std::string name_;
    std::string path_;  // the file itself: the archive, or the WLD file
    ArchiveError error_;
    std::shared_ptr<Archive> archive_;
    ImageBytes bytes_;           // the inflated entry of an archive, or the plain file
    Failure<ReadError> unread_;  // why a plain file could not be read
};

// Whether a WLD file's records hold a BSP tree: a walk over the record headers alone.
bool HoldsBspTree(std::span<const uint8_t> wld);

}  // namespace veldmark
