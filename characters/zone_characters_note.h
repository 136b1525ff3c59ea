// The warning that a zone's own file holds skeletons too, which the zone's exports leave out.
#pragma once

#include <optional>
#include <string>

#include "wld/wld_file.h"

namespace veldmark {

// "the file holds a BSP tree and N skeletons: ...", when `file` holds both; none otherwise.
// The command line prints it and the window shows it, in the same words.
std::optional<std::string> ZoneCharactersNote(const WldFile& file);

}  // namespace veldmark
