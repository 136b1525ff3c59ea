#include <map>
#include <memory>
#include <utility>

#include "base/text.h"
#include "cli/character_export.h"
#include "cli/commands.h"
#include "scene/scene.h"
#include "wld/fragment_types.h"
#include "wld/wld_file.h"

namespace veldmark::cli {
namespace {

// Returns whether the tree was built without skipping anything.
bool PrintTree(const std::string& path, Scene& scene, const BuildOptions& options,
               std::ostream& out, std::ostream& err) {
    scene.BuildTree(options);
    const BuildReport& built = scene.buildReport();
    if (!scene.treeBuilt) {
        out << (built.skipped.Count(BuildSkipKind::kEmptyTree) != 0
                    ? "  tree       none: the BSP tree has no nodes\n"
                    : "  tree       none: the file has no BSP tree\n");
    }
    if (scene.treeBuilt) {
        Print(out, "  tree       %u nodes, %u leaves, %u with a mesh, %u triangles\n", built.nodes,
              built.leaves, built.leavesWithMesh, built.triangles);
        const Node& root = *scene.root;
        if (root.boundsValid) {
            Print(out, "  bounds     %g %g %g to %g %g %g\n", root.min.x, root.min.y, root.min.z,
                  root.max.x, root.max.y, root.max.z);
        }
    }
    const auto problems = built.Problems();
    // A file without a tree can also have no problems; printing this line for it would claim a
    // build that never took place.
    if (problems.empty() && scene.treeBuilt) {
        out << "  build      nothing skipped\n";
    }
    // The label stands before the first problem only; blanks of the same width replace it
    // afterwards, so that the problems line up.
    const char* label = "  build      ";
    for (const std::string& problem : problems) {
        out << label << problem << '\n';
        err << path << ": " << problem << '\n';
        label = "             ";
    }
    return problems.empty();
}

bool InfoOne(const std::string& path, const Limits& limits, Zone& zone, std::ostream& out,
             std::ostream& err) {
    const bool loaded = LoadZone(path, ZoneOptionsOf(limits), zone, err);
    Scene& scene = zone.scene();
    const WldFile& file = zone.file();
    bool entriesRead = true;
    if (zone.archive() != nullptr) {
        entriesRead = PrintEntries(*zone.archive(), path, out, err);
    }
    if (!zone.opened()) {
        Print(out, "%s\n  load       FAILED: %s\n", path.c_str(), zone.error().message.c_str());
        return false;
    }
    const LoadReport& report = file.report();

    out << zone.name() << '\n';
    if (report.header) {
        const WldHeader& header = *report.header;
        Print(out,
              "  header     magic 0x%08X, version 0x%08X, %u fragments declared, "
              "string table %u bytes\n",
              header.magic, header.version, header.fragmentCount, header.stringTableSize);
    }
    const uint32_t read = file.FragmentsRead();
    if (loaded) {
        Print(out, "  load       complete: %u fragments (%s)\n", read, report.reason.c_str());
    } else {
        Print(out, "  load       FAILED: %s\n", report.Describe().c_str());
        Print(out, "             %u fragments read before the failure\n", read);
    }

    std::map<uint32_t, uint32_t> counts;
    for (const auto& fragment : file.fragments) {
        if (fragment) {
            ++counts[fragment->type];
        }
    }
    const char* label = "  types      ";
    for (const auto& [type, count] : counts) {
        const std::string className(FragmentClassName(type));
        Print(out, "%s0x%02X %-13s %7u\n", label, type, className.c_str(), count);
        label = "             ";
    }
    if (HoldsCharacters(file)) {
        PrintCharacters(file, out);
    }
    const bool clean = PrintTree(path, scene, limits.build, out, err);
    return loaded && clean && entriesRead;
}

}  // namespace

// The command is about to end: its last zone (the file's image, the fragments, the tree) goes
// back to the system with the process, not block by block. This pointer keeps it reachable, so
// leak checkers do not count it as lost; outside this file, the store cannot be left out.
Zone* zoneKeptUntilExit = nullptr;

int Info(const std::vector<std::string>& files, std::ostream& out, std::ostream& err,
         const Limits& limits) {
    bool allLoaded = true;
    for (const std::string& path : files) {
        try {
            auto zone = std::make_unique<Zone>();
            allLoaded = InfoOne(path, limits, *zone, out, err) && allLoaded;
            if (&path == &files.back()) {
                // A zone kept by an earlier call (in a test) goes now.
                const std::unique_ptr<Zone> earlier{
                    std::exchange(zoneKeptUntilExit, zone.release())};
            }
        } catch (const std::bad_alloc&) {
            err << "out of memory while reading " << path << '\n';
            allLoaded = false;
        }
    }
    return allLoaded ? 0 : 1;
}

}  // namespace veldmark::cli
