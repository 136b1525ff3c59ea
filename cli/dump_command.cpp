#include "cli/commands.h"
#include "scene/scene.h"

namespace veldmark::cli {

int Dump(const std::string& path, std::ostream& out, std::ostream& err, const Limits& limits) {
    Zone zone;
    const bool loaded = LoadZone(path, ZoneOptionsOf(limits), zone, err);
    Scene& scene = zone.scene();
    const WldFile& file = zone.file();
    // After a failed decode the last entry is the fragment that failed; it is left out.
    for (uint32_t i = 1; i <= file.FragmentsRead(); ++i) {
        if (file.fragments[i]) {
            file.fragments[i]->Dump(out);
        }
    }
    out.flush();
    if (!loaded) {
        return 1;
    }
    if (!out) {
        err << path << ": cannot write the dump\n";
        return 1;
    }
    // Every record decodes; the tree may still name what is not there.
    scene.BuildTree(limits.build);
    const auto problems = scene.buildReport().Problems();
    for (const std::string& problem : problems) {
        err << path << ": " << problem << '\n';
    }
    return problems.empty() ? 0 : 1;
}

}  // namespace veldmark::cli
