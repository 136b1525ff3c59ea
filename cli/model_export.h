#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "model/build_model.h"

namespace veldmark::cli {

// The format that a file name's extension names for the zone model (".glb", ".gltf", ".dxf";
// ".obj" only with --textured), if any.
std::optional<ModelFormat> ModelFormatOfPath(const std::filesystem::path& path, bool textured);
std::string_view ExtensionOf(ModelFormat format);  // "glb", "gltf", "obj" or "dxf"

// Builds the zone model of `input` and writes it to `output`; false after a line on `err`.
// `threads` go to the writer that takes them (the drawing's).
bool ExportModel(const ExportOptions& options, const std::string& input,
                 const std::filesystem::path& output, ModelFormat format, unsigned threads,
                 std::ostream& out, std::ostream& err);

// Builds the scene tree and the zone model of `input` and writes the DXF drawing to `output`;
// false after a line on `err`.
// `threads` make the text of the faces (0: one a core, up to 8).
bool ExportDrawing(const ExportOptions& options, const std::string& input,
                   const std::filesystem::path& output, unsigned threads, std::ostream& out,
                   std::ostream& err);

// Whether a model build left out only bitmaps, which leave their materials untextured: the
// model is whole without them.
bool OnlyBitmaps(const ModelReport& report);

}  // namespace veldmark::cli
