#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "scene/export_file.h"
#include "scene/node.h"
#include "scene/scene.h"
#include "wld/wld_file.h"

namespace veldmark::cli {

// The whole command line: parses `argv`, runs the command it names and returns the exit
// status. Nothing escapes it: running out of memory is one line naming the file in hand.
int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The limits that every command that reads files takes from its options.
struct Limits {
    LoadOptions load;
    BuildOptions build;
};

// Each command writes its report to `out` and one line per failed file to `err`, naming the
// file, and returns the process exit status: 0 only when every file succeeded.

// The header, how the load ended, the number of fragments of each type and the scene tree,
// for each file.
int Info(const std::vector<std::string>& files, std::ostream& out, std::ostream& err,
         const Limits& limits = {});

// The dump text of every fragment, in table order.
int Dump(const std::string& file, std::ostream& out, std::ostream& err, const Limits& limits = {});

struct ExportOptions {
    std::optional<Vector> view;          // the direction that orders the triangles
    std::optional<ExportFormat> format;  // otherwise the output's extension says it
    bool partial = false;                // export what was read before a failed load
    std::string outDir;                  // with it, every input goes to DIR/NAME.EXT
    unsigned jobs = 0;                   // inputs exported at once; 0: the machine's cores
    std::vector<std::string> inputs;     // without it: IN.wld and OUT
    Limits limits;
};

// Writes the geometry of each input as an ICAD script or a Wavefront OBJ file.
int Export(const ExportOptions& options, std::ostream& out, std::ostream& err);

// "X,Y,Z" as a direction; none when it is not three finite numbers.
std::optional<Vector> ParseView(const std::string& text);

}  // namespace veldmark::cli
