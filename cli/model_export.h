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
// `threads` build the region meshes and go to the writer that takes them (the drawing's).
bool ExportModel(const ExportOptions& options, const std::string& input,
                 const std::filesystem::path& output, ModelFormat format, unsigned threads,
                 std::ostream& out, std::ostream& err);

// Builds the scene tree and the zone model of `input` and writes the DXF drawing to `output`;
// false after a line on `err`.
// `threads` make the text of the faces (0: one a core, up to 8).
bool ExportDrawing(const ExportOptions& options, const std::string& input,
                   const std::filesystem::path& output, unsigned threads, std::ostream& out,
                   std::ostream& err);

// Writes the models of a file of models (HoldsModelsAlone), laid out as the glTF export lays
// them out, as ICAD script or plain OBJ text; false after a line on `err` ("Nothing to save."
// when no model has anything to draw).
bool ExportPlacedModels(const ExportOptions& options, const std::string& input, Zone& zone,
                        const std::filesystem::path& output, ExportFormat format, std::ostream& out,
                        std::ostream& err);

// Builds what `build` asks of `zone` (BuildZone; it must ask for the model) as the export's
// options ask: a zone's regions with the objects and lights of its companions (found beside the
// zone or named), read while the regions are built; the models of a file of models (no BSP
// tree), side by side; or the one model that --model names, of either. Tells what the
// companions say on `err`; false after a line there when one of them cannot be used.
// `used`, when given, gets the names of the companions that the model took (the lights' only
// `withLights`).
bool BuildModel(const ExportOptions& options, const std::string& input, Zone& zone,
                ZoneBuildOptions build, ModelResult& built, std::ostream& err,
                std::vector<std::string>* used = nullptr, bool withLights = true);

// What an export that writes the zone's model and nothing else gives its model build as
// ModelOptions::regionMeshBuilt: each region mesh's bytes go back to the system once the mesh is
// in the model, so that the file's image and the model are not held whole together.
std::function<void(const Data36&)> GiveBackAsBuilt(Zone& zone);

// Writes what a model build left out to `err`, one line each in the report's order: the kinds
// that are warnings (IsWarning) as warnings, the others, which stop the export unless
// --partial, as "INPUT: LINE".
void PrintModelReport(std::ostream& err, const std::string& input, const ModelReport& report);

// "; companions: zone.s3d:objects.wld, zone_obj.s3d and zone.s3d:lights.wld" for the output
// line, or nothing when none was taken.
std::string CompanionsText(const std::vector<std::string>& used);

}  // namespace veldmark::cli
