#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace veldmark {

// A WLD file to load, as the user named it.
struct WldInput {
    ArchiveError error;       // why there is none; its message names the input
    std::string displayName;  // "zone.s3d:gfaydark.wld", or the path of a plain file
    std::vector<uint8_t> bytes;
    bool fromArchive = false;
    SkipList<ArchiveWarningKind> warnings;  // of the archive it came from
    bool ok() const { return error.ok(); }
};

// Resolves what a user names on the command line into the bytes of a WLD file:
// - "zone.s3d": the zone's WLD: the entry named after the archive ("zone.wld"), else the only
//   WLD entry that holds a BSP tree (fragment type 0x21); an error lists the WLD entries when
//   no single one does;
// - "zone.s3d:objects.wld": that entry, in any case;
// - any other file: its bytes, for the WLD loader to judge (only the header of a file that
//   does not begin as a WLD file).
// An archive is told by its magic, never by its extension; a path that exists as a whole is
// a file even when it holds a colon.
WldInput ResolveWldInput(const std::string& argument, const ArchiveOptions& options = {});

// Whether a WLD file's records hold a BSP tree: a walk over the record headers alone.
bool HoldsBspTree(std::span<const uint8_t> wld);

}  // namespace veldmark
