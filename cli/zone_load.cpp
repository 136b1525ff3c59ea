/*
 * Loads zone files and decides whether an export may go on. LoadZone opens the input and reads its
 * WLD data, LoadForExport adds the export's own conditions before and after that, and
 * TreeFitsExport judges the scene once its tree has been built. A false result comes with a line
 * on `err`.
 */
#include "cli/commands.h"

namespace veldmark::cli {

bool LoadZone(const std::string& argument, const Limits& limits, ZoneInput& input, WldFile& file,
              std::ostream& err) {
    const bool opened = input.Open(argument, limits.archive);
    // Warnings are printed before the result of Open is looked at, so they also appear for an
    // input that could not be opened.
    for (const std::string& warning : input.Warnings()) {
        err << argument << ": warning: " << warning << '\n';
    }
    if (!opened) {
        err << input.error().message << '\n';
        return false;
    }
    if (!input.Load(file, limits.load)) {
        err << input.name() << ": " << file.report().Describe() << '\n';
        return false;
    }
    return true;
}

bool LoadForExport(const ExportOptions& options, const std::string& input,
                   const std::filesystem::path& output, ZoneInput& zone, Scene& scene,
                   std::ostream& err) {
    std::error_code ignored;
    if (std::filesystem::equivalent(input, output, ignored)) {
        err << input << ": the output " << output.string() << " is the input itself\n";
        return false;
    }
    if (options.view) {
        scene.viewDirection = *options.view;
    }
    // With --partial a failed load still counts, provided the input itself has no error; the scene
    // then holds what was read.
    return LoadZone(input, options.limits, zone, scene.loadedFile, err) ||
           (options.partial && zone.error().ok());
}

bool TreeFitsExport(const ExportOptions& options, const std::string& input, const Scene& scene,
                    std::ostream& err) {
    const std::vector<std::string> problems = scene.buildReport().Problems();
    for (const std::string& problem : problems) {
        err << input << ": " << problem << '\n';
    }
    // --partial lets a tree with problems through, but not a missing tree, which the next check
    // refuses.
    if (!problems.empty() && !options.partial) {
        return false;
    }
    if (!scene.treeBuilt) {
        err << input << ": Nothing to save.\n";
        return false;
    }
    return true;
}

}  // namespace veldmark::cli
