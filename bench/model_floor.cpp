// The GLB export without its file: `model_floor ZONE.wld OUT.glb` does what `veldmark-cli export
// ZONE.wld OUT.glb` does up to writing (sets its heap up, loads the zone, checks its tree, builds
// the model, frees the file, encodes the textures) and writes nothing. process_bench runs it, then
// `cp` of the GLB, as the floor that the whole export cannot go below: the same model built, the
// same bytes written by the plainest writer.
#include <iostream>
#include <sstream>

#include "base/huge_page_heap.h"
#include "base/huge_page_pool.h"
#include "cli/model_export.h"
#include "model/surfaces.h"
#include "zone/zone.h"

int main(int argc, char** argv) {
    using namespace veldmark;
    if (!PlaceHeapInHugePages().empty()) {  // as veldmark-cli sets its memory up
        huge_page_pool::TurnOn();
    }
    if (argc != 3) {
        std::cerr << "usage: model_floor ZONE.wld OUT.glb\n";
        return 2;
    }
    const std::string input = argv[1];
    cli::ExportOptions options;
    std::ostringstream err;
    Zone zone;
    if (!cli::LoadForExport(options, input, argv[2], true, zone, err)) {
        std::cerr << err.str();
        return 1;
    }
    if (HoldsTree(zone.file())) {  // as the export checks the tree first
        BuildOptions build = options.limits.build;
        build.writersOnly = true;
        zone.scene().BuildTree(build);
        zone.scene().ReleaseTree();
    }
    ModelResult built;
    if (!cli::BuildModel(
            options, input, zone,
            {.model = ModelOptions{.threads = 0, .regionMeshBuilt = cli::GiveBackAsBuilt(zone)}},
            built, err)) {
        std::cerr << err.str();
        return 1;
    }
    zone = Zone();
    const TextureFiles textures = EncodeTextures(built.model);
    std::cout << built.model.meshes.size() << " meshes, " << textures.pngs.size() << " textures\n";
    return 0;
}
