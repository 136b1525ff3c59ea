#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "cli/commands.h"

namespace veldmark::cli {

// The format that a file name's extension names for the zone model (".glb", ".gltf"; ".obj"
// only with --textured), if any.
std::optional<ModelFormat> ModelFormatOfPath(const std::filesystem::path& path, bool textured);
std::string_view ExtensionOf(ModelFormat format);  // "glb", "gltf" or "obj"

// Builds the zone model of `input` and writes it to `output`; false after a line on `err`.
bool ExportModel(const ExportOptions& options, const std::string& input,
                 const std::filesystem::path& output, ModelFormat format, std::ostream& out,
                 std::ostream& err);

}  // namespace veldmark::cli
