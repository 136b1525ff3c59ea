#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "scene/export_file.h"
#include "scene/node.h"
#include "scene/scene.h"
#include "wld/wld_file.h"
#include "zone/zone.h"

namespace veldmark::cli {

// The whole command line: parses `argv`, runs the command it names and returns the exit
// status. Nothing escapes it: running out of memory is one line naming the file in hand.
// `errIsTerminal`: `err` is a terminal, where batches show how far they are.
int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
        bool errIsTerminal = false);

// The limits that every command that reads files takes from its options (--max-file-size
// sets load.maxFileBytes and archive.maxFileBytes alike).
struct Limits {
    LoadOptions load;
    BuildOptions build;
    ArchiveOptions archive;  // for a zone named in its archive
};

// The zone's limits of the command's; no companions unless asked for.
ZoneOptions ZoneOptionsOf(const Limits& limits);

// Opens the zone that `argument` names (a WLD file, "zone.s3d" or "zone.s3d:entry.wld") into
// `zone` (OpenZone). Writes the archive's warnings and what stopped the load to `err`, each
// line naming the input. Returns whether the load completed; `zone.opened()` is false when
// nothing could be loaded at all.
bool LoadZone(const std::string& argument, const ZoneOptions& options, Zone& zone,
              std::ostream& err);

// Prints each of `lines` (a SkipList's, of any room: see WarningLine) as "FILE: warning:
// LINE", the one form of every warning the command line gives.
void PrintWarnings(std::ostream& err, const std::string& file,
                   const std::vector<std::string>& lines);

// Each command writes its report to `out` and one line per failed file to `err`, naming the
// file, and returns the process exit status: 0 only when every file succeeded.

// The header, how the load ended, the number of fragments of each type and the scene tree,
// for each file.
int Info(const std::vector<std::string>& files, std::ostream& out, std::ostream& err,
         const Limits& limits = {});

// The dump text of every fragment, in table order.
int Dump(const std::string& file, std::ostream& out, std::ostream& err, const Limits& limits = {});

// The files of the zone model: glTF as one .glb or as a .gltf with its .bin and PNG files,
// OBJ with its .mtl and PNG files, and the DXF drawing (the tree's faces on the model's layers).
enum class ModelFormat { kGlb, kGltf, kObj, kDxf };

struct ExportOptions {
    std::optional<Vector> view;              // the direction that orders the triangles
    std::optional<ExportFormat> format;      // otherwise the output's extension says it
    std::optional<ModelFormat> modelFormat;  // --format glb or gltf
    bool textured = false;                   // OBJ of the zone model: materials, textures, normals
    bool invisible = false;      // the model's invisible surfaces, in a node of their own
    bool vertexColours = false;  // glTF: the baked light of each vertex as COLOR_0
    bool collision = false;      // the surfaces a walker collides with, as one more mesh
    bool partial = false;        // export what was read before a failed load
    // DXF: the triangles as polyface meshes (--dxf-faces polyface), not 3DFACEs; the inserts
    // that lean written as faces in place.
    bool polyface = false;
    bool explodeLeaning = false;
    // The zone model's objects and lights, from the files beside the zone unless named (see
    // companions/companions.h); --model writes one object model alone.
    std::string objects;       // the placements: a WLD file or ARCHIVE:ENTRY
    std::string objectModels;  // the models they place: an object archive or a WLD file
    std::string lights;
    bool noObjects = false;
    bool noLights = false;
    bool keepParked = false;  // the placements parked far below the zone, which are left out
    std::string model;        // of a file of models, or of the zone's object models
    // Characters: every model to a file of its own in outDir; the tracks of further character
    // files; pairs MODEL=SOURCE of models that take another's animations.
    bool split = false;
    std::vector<std::string> animations;
    std::vector<std::string> animationSources;
    std::string outDir;               // with it, every input goes to DIR/NAME.EXT
    unsigned jobs = 0;                // inputs exported at once; 0: the machine's cores
    std::vector<std::string> inputs;  // without it: IN.wld and OUT
    Limits limits;
    bool progress = false;  // a batch shows how far it is on `err`, a terminal
};

// The zone's limits and companions of the export's options; `withCompanions` for the zone
// model's formats.
ZoneOptions ZoneOptionsOf(const ExportOptions& options, bool withCompanions);

// For an export of `input` to `output`: refuses an output that is the input itself, opens the
// zone and gives its scene the view direction. False after a line on `err`, unless --partial
// asks for what a load that stopped has read.
bool LoadForExport(const ExportOptions& options, const std::string& input,
                   const std::filesystem::path& output, bool withCompanions, Zone& zone,
                   std::ostream& err);
// Writes what the scene's tree build skipped to `err`, one line each; whether the export goes
// on: a tree was built, whole or with --partial ("Nothing to save." when there is none).
bool TreeFitsExport(const ExportOptions& options, const std::string& input, const Scene& scene,
                    std::ostream& err);

// Writes the geometry of each input as an ICAD script or a Wavefront OBJ file, or its zone
// model as glTF or textured OBJ.
int Export(const ExportOptions& options, std::ostream& out, std::ostream& err);

// "X,Y,Z" as a direction; none when it is not three finite numbers.
std::optional<Vector> ParseView(const std::string& text);

// The entries of each archive: inflated size, bytes stored, offset, content and name.
int List(const std::vector<std::string>& archives, std::ostream& out, std::ostream& err,
         const ArchiveOptions& limits = {});
// The table that List prints for one archive; false when an entry is damaged (told on `err`).
bool PrintEntries(const Archive& archive, const std::string& path, std::ostream& out,
                  std::ostream& err);

struct ExtractOptions {
    std::string archive;
    std::vector<std::string> entries;  // every entry when none is named
    std::string outDir;
    ArchiveOptions limits;
    bool progress = false;  // shows how far it is on `err`, a terminal
};

// Writes entries of an archive to files of their names in outDir, and never outside it.
int Extract(const ExtractOptions& options, std::ostream& out, std::ostream& err);

}  // namespace veldmark::cli
