#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/available_cores.h"
#include "io/replacement_file.h"

namespace veldmark {

class Scene;

enum class ExportFormat { kScr, kObj };

// The format that a file name's extension names, ignoring case ("zone.OBJ"), if any.
std::optional<ExportFormat> FormatOfPath(const std::filesystem::path& path);
std::string_view ExtensionOf(ExportFormat format);  // "scr" or "obj"

// Writes the scene's export tree to `target` in `format`, resetting and counting
// `verticesSaved`. The text goes to a new file beside the target that replaces it only once
// every byte is written, so a failed export leaves an existing target as it was and no
// partial file behind. `threads` make the text (0: as many as there are cores, up to 8).
OutputResult ExportTree(Scene& scene, const std::filesystem::path& target, ExportFormat format,
                        unsigned threads = 0);

// The threads that `threads` asks for: itself, or for 0 the cores there are, up to 8.
unsigned WriterThreads(unsigned threads);

}  // namespace veldmark
