#include "cli/commands.h"

namespace veldmark::cli {

ZoneOptions ZoneOptionsOf(const Limits& limits) {
    ZoneOptions zone;
    zone.load = limits.load;
    zone.archive = limits.archive;
    zone.withCompanions = false;
    return zone;
}

ZoneOptions ZoneOptionsOf(const ExportOptions& options, bool withCompanions) {
    ZoneOptions zone = ZoneOptionsOf(options.limits);
    zone.withCompanions = withCompanions;
    CompanionOptions& named = zone.companions;
    named.placements = options.objects;
    named.models = options.objectModels;
    named.lights = options.lights;
    named.noObjects = options.noObjects;
    named.noLights = options.noLights;
    named.modelsAlone = !options.model.empty();
    return zone;
}

bool LoadZone(const std::string& argument, const ZoneOptions& options, Zone& zone,
              std::ostream& err) {
    zone = OpenZone(argument, options);
    PrintWarnings(err, argument, zone.Warnings().Lines());
    if (!zone.opened()) {
        err << zone.error().message << '\n';
        return false;
    }
    PrintWarnings(err, zone.name(), zone.file().report().warnings.Lines());
    if (!zone.loaded()) {
        err << zone.loadFailure().message << '\n';
        return false;
    }
    return true;
}

bool LoadForExport(const ExportOptions& options, const std::string& input,
                   const std::filesystem::path& output, bool withCompanions, Zone& zone,
                   std::ostream& err) {
    std::error_code ignored;
    if (std::filesystem::equivalent(input, output, ignored)) {
        err << input << ": the output " << output.string() << " is the input itself\n";
        return false;
    }
    const bool loaded = LoadZone(input, ZoneOptionsOf(options, withCompanions), zone, err);
    if (options.view) {
        zone.scene().viewDirection = *options.view;
    }
    return loaded || (options.partial && zone.opened());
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
