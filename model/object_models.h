#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/build_model.h"
#include "model/materials.h"
#include "model/mesh_builder.h"

namespace veldmark {

class Data14;
class WldFile;

// The object models of one file of models, built when first asked for: each model fragment
// (0x14) whose first sprite leads through a 0x2D to a mesh (0x36) becomes an ObjectModel with
// its meshes in its own space. The file's materials are a palette of their own until Finish
// puts them, and their textures, after those already in the zone model.
class ObjectModelTable {
public:
    ObjectModelTable(const CompanionFile& models, const ModelOptions& options, ModelResult& result);

    // The model fragment of that name (in any case); null when the file has none.
    const Data14* Find(const std::string& name) const;
    // The model fragments of the file, in file order.
    const std::vector<const Data14*>& all() const { return all_; }

    // Builds the model, or null when it has no mesh to build: what it is made of instead is
    // reported (once a model), and the placements of it are to be left out.
    std::unique_ptr<ObjectModel> Build(const Data14& fragment);

    // Reports the models left out by kind, by name; loads the textures of the materials that
    // the built models use from `textures` (within what is left of the pixel budget); puts
    // the materials after the zone model's, renaming those whose names are taken, and points
    // the given meshes at them.
    void Finish(const TextureSource& textures, std::vector<ObjectModel*> built);

private:
    // Models left out because of what they are, gathered to be listed by name: for each kind
    // of skip, the place of the first, and the names by what they are made of.
    struct LeftOut {
        std::string first;
        std::vector<std::pair<std::string, std::vector<std::string>>> byWhat;
    };

    const CompanionFile& models_;
    std::string origin_;  // "zone_obj.wld: ", or nothing when the file is the input itself
    const ModelOptions& options_;
    ModelResult& result_;
    MaterialTable materials_;
    MeshBuilder meshes_;
    std::vector<const Data14*> all_;
    std::unordered_map<std::string, const Data14*> byName_;  // upper case
    std::map<ModelSkipKind, LeftOut> leftOut_;
};

}  // namespace veldmark
