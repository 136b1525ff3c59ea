#include "model/object_models.h"

#include <algorithm>
#include <set>

#include "base/text.h"
#include "wld/fragments/data07_2d.h"
#include "wld/fragments/data10_11.h"
#include "wld/fragments/data14.h"
#include "wld/fragments/data26_27.h"
#include "wld/fragments/data2c.h"
#include "wld/fragments/data36.h"
#include "wld/wld_file.h"

namespace veldmark {
namespace {

template <typename T>
const T* As(const EQWldDataFragment* fragment) {
    return fragment != nullptr && fragment->type == T::kType ? dynamic_cast<const T*>(fragment)
                                                             : nullptr;
}

// A fragment without a name, or with an empty one, is called after its index: fragment 12 becomes
// MODEL_12. Find does not know these made-up names, as byName_ takes only the fragment's own.
std::string NameOf(const WldFile& file, const EQWldDataFragment& fragment) {
    return fragment.name && !fragment.name->empty() ? *fragment.name
                                                    : Format("MODEL_%d", file.IndexOf(&fragment));
}

}  // namespace

// The table keeps references to its three arguments, so they must outlive it, and models.file must
// not be null. meshes_ is given materials_ and both are given origin_, so the order in which the
// members are declared matters.
ObjectModelTable::ObjectModelTable(const CompanionFile& models, const ModelOptions& options,
                                   ModelResult& result)
    : models_(models),
      origin_(models.name.empty() ? "" : models.name + ": "),
      options_(options),
      result_(result),
      materials_(*models.file, result.report, origin_),
      meshes_(*models.file, options, materials_, result.report, origin_) {
    const WldFile& file = *models.file;
    for (uint32_t i = 1; i < file.entryCount(); ++i) {
        if (const auto* model = As<Data14>(file.fragments[i].get())) {
            all_.push_back(model);
            if (model->name) {
                // emplace keeps the entry that is there, so of several models with one name the
                // first in the file is found.
                byName_.emplace(UpperCase(*model->name), model);
            }
        }
    }
}

const Data14* ObjectModelTable::Find(const std::string& name) const {
    // Real names are in upper case already.
    auto found = byName_.find(name);
    if (found == byName_.end()) {
        found = byName_.find(UpperCase(name));
    }
    return found == byName_.end() ? nullptr : found->second;
}

std::unique_ptr<ObjectModel> ObjectModelTable::Build(const Data14& fragment) {
    const WldFile& file = *models_.file;
    const std::string name = NameOf(file, fragment);
    auto broken = [&](const std::string& why) {
        result_.report.skipped.Add(ModelSkipKind::kModelChainBroken, 1, [&] {
            return origin_ + file.Locate(fragment) + ": " + name + " " + why + ": left out";
        });
        return nullptr;
    };
    auto leftOut = [&](ModelSkipKind kind, const std::string& what) {
        LeftOut& list = leftOut_[kind];
        if (list.byWhat.empty()) {
            list.first = file.Locate(fragment);
        }
        auto group = std::find_if(list.byWhat.begin(), list.byWhat.end(),
                                  [&](const auto& entry) { return entry.first == what; });
        if (group == list.byWhat.end()) {
            group = list.byWhat.insert(list.byWhat.end(), {what, {}});
        }
        group->second.push_back(name);
        return nullptr;
    };
    // Further sprites are levels of detail for the distance; the first is the nearest.
    const EQWldDataFragment* sprite =
        fragment.references.empty() ? nullptr : fragment.references.front().target;
    if (sprite == nullptr) {
        const FragmentRef* named = fragment.references.empty() ? nullptr : &fragment.references[0];
        return broken(named == nullptr || named->IsEmpty() || !named->text
                          ? "names no sprite"
                          : "names " + *named->text + ", which is not there");
    }
    if (As<Data11>(sprite) != nullptr) {
        return leftOut(ModelSkipKind::kModelNeedsSkeleton,
                       "made of a skeleton (0x11 -> 0x10): a character, built with its bones by "
                       "the characters' export");
    }
    if (As<Data07>(sprite) != nullptr || As<Data27>(sprite) != nullptr) {
        return leftOut(ModelSkipKind::kModelOfOtherKind,
                       Format("sprites (0x%02X), not meshes", sprite->type));
    }
    const auto* use = As<Data2D>(sprite);
    if (use == nullptr) {
        return broken("names " + file.Locate(*sprite) + ", which is no mesh reference (0x2D)");
    }
    const EQWldDataFragment* target = use->reference.target;
    if (As<Data2C>(target) != nullptr) {
        return leftOut(ModelSkipKind::kModelOfOtherKind, "meshes of the older form (0x2C)");
    }
    const auto* mesh = As<Data36>(target);
    if (mesh == nullptr) {
        return broken(target == nullptr ? "names " + file.Locate(*use) + ", which names no mesh"
                                        : "names " + file.Locate(*use) + ", which names " +
                                              file.Locate(*target) + ", no mesh (0x36)");
    }
    if (!meshes_.CentreIsFinite(*mesh)) {
        return nullptr;
    }
    auto model = std::make_unique<ObjectModel>();
    model->name = name;
    model->fragment = static_cast<uint32_t>(file.IndexOf(&fragment));
    model->meshes.push_back(meshes_.Build(*mesh, 0));
    return model;
}

void ObjectModelTable::Finish(const TextureSource& textures, std::vector<ObjectModel*> built) {
    for (const auto& entry : leftOut_) {
        // Not a structured binding: clang 14 cannot capture one in the lambda.
        const LeftOut& left = entry.second;
        size_t count = 0;
        std::string text;
        for (const auto& [what, names] : left.byWhat) {
            count += names.size();
            text += (text.empty() ? "" : "; ") + what + ": " + Listed(names);
        }
        result_.report.skipped.Add(entry.first, count, [&] {
            return origin_ + left.first +
                   (count > 1 ? Format(" and %zu more models", count - 1) : std::string()) +
                   ": left out, " + text;
        });
    }
    ZoneModel& model = result_.model;
    if (options_.textures) {
        uint64_t used = 0;
        for (const Texture& texture : model.textures) {
            used += uint64_t{texture.image.width} * texture.image.height;
        }
        const uint64_t budget = options_.texturePixelBudget;
        materials_.LoadTextures(textures, used < budget ? budget - used : 0, options_.threads,
                                model.textures);
    }
    // The file's materials after the zone's: a name that is taken gets a number.
    const auto first = static_cast<uint32_t>(model.materials.size());
    std::set<std::string> taken;
    for (const Material& material : model.materials) {
        taken.insert(material.name);
    }
    for (Material& material : materials_.materials()) {
        const std::string base = material.name;
        for (int n = 2; !taken.insert(material.name).second; ++n) {
            material.name = base + "_" + std::to_string(n);
        }
        model.materials.push_back(std::move(material));
    }
    for (ObjectModel* object : built) {
        for (Mesh& mesh : object->meshes) {
            for (Primitive& primitive : mesh.primitives) {
                primitive.material += first;
            }
        }
    }
}

}  // namespace veldmark
