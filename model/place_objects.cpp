// The objects and lights of a zone, and the models of a file of models laid out to be seen.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/text.h"
#include "model/bounded.h"
#include "model/build_model.h"
#include "model/object_models.h"
#include "objects/placements.h"
#include "wld/fragments/data14.h"
#include "wld/wld_file.h"

namespace veldmark {
namespace {

// Degrees in one of the file's 512ths of a turn; exact, as are their products with whole
// 512ths.
constexpr float kDegreesPerUnit = 360.0f / ObjectPlacement::kTurn;

// There is no default, so a compiler can warn when a kind is added and not handled here; the
// return after the switch serves only values outside the cases.
ModelSkipKind KindOf(ObjectSkipKind kind) {
    switch (kind) {
        case ObjectSkipKind::kBadPlacement:
            return ModelSkipKind::kPlacementUnreadable;
        case ObjectSkipKind::kPlacementNotFinite:
            return ModelSkipKind::kPlacementNotFinite;
        case ObjectSkipKind::kBadLight:
            return ModelSkipKind::kLightUnreadable;
        case ObjectSkipKind::kLightWithoutSource:
            return ModelSkipKind::kLightWithoutSource;
        case ObjectSkipKind::kLightNotFinite:
            return ModelSkipKind::kLightNotFinite;
    }
    return ModelSkipKind::kPlacementUnreadable;
}

// What reading the file left out, in the model's report, each line naming the file.
void Report(const SkipList<ObjectSkipKind>& skipped, const std::string& file, ModelReport& report) {
    for (const Skip<ObjectSkipKind>& skip : skipped.entries()) {
        report.skipped.Add(KindOf(skip.kind), skip.count, [&] { return file + ": " + skip.first; });
    }
}

// An index past the end, or an entry with no fragment, still gives something to print, such as
// "fragment 12".
std::string PlaceOf(const WldFile& file, uint32_t fragment) {
    const EQWldDataFragment* placed =
        fragment < file.entryCount() ? file.fragments[fragment].get() : nullptr;
    return placed != nullptr ? file.Locate(*placed) : Format("fragment %u", fragment);
}

// The height below which a placement is parked: the zone's height below its lowest point, and
// at least 100 units (so that a flat zone parks nothing that stands just under its floor);
// none (the lowest float) for a zone without points.
float ParkedBelow(const ZoneModel& model) {
    constexpr double kLeastDepth = 100;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const Mesh& mesh : model.meshes) {
        for (const Vec3& p : mesh.positions) {
            low = std::min<double>(low, p.z);
            high = std::max<double>(high, p.z);
        }
    }
    return low <= high ? BoundedFloat(low - std::max(high - low, kLeastDepth))
                       : std::numeric_limits<float>::lowest();
}

void AddPlacements(const ZoneObjects& objects, const ModelOptions& options,
                   const TextureSource& zoneTextures, ModelResult& result) {
    const CompanionFile& from = objects.placements;
    if (from.file == nullptr) {
        return;
    }
    PlacementsResult read = ReadPlacements(*from.file);
    ModelReport& report = result.report;
    Report(read.skipped, from.name, report);
    if (objects.models.file == nullptr) {
        if (!read.placements.empty()) {
            report.skipped.Add(ModelSkipKind::kPlacementWithoutModel, read.placements.size(), [&] {
                return from.name +
                       ": no file of object models goes with it: its placements "
                       "are left out";
            });
        }
        return;
    }

    ObjectModelTable table(objects.models, options, result);
    std::vector<const Data14*> modelOf;
    std::unordered_map<const Data14*, int64_t> index;  // into objectModels; -1: left out
    modelOf.reserve(read.placements.size());
    for (const ObjectPlacement& placement : read.placements) {
        const Data14* model = table.Find(placement.model);
        modelOf.push_back(model);
        if (model != nullptr) {
            index.emplace(model, -1);
        }
    }
    // The models in the order of their file, each once.
    std::vector<std::unique_ptr<ObjectModel>> built;
    for (const Data14* model : table.all()) {
        if (auto at = index.find(model); at != index.end()) {
            if (std::unique_ptr<ObjectModel> object = table.Build(*model)) {
                at->second = static_cast<int64_t>(built.size());
                built.push_back(std::move(object));
            }
        }
    }
    std::vector<ObjectModel*> pointers;
    for (const auto& object : built) {
        pointers.push_back(object.get());
    }
    table.Finish(EitherSource(objects.modelTextures, zoneTextures), pointers);

    ZoneModel& model = result.model;
    const auto first = static_cast<uint32_t>(model.objectModels.size());
    for (auto& object : built) {
        model.objectModels.push_back(std::move(*object));
    }
    report.objectModels += static_cast<uint32_t>(built.size());
    model.placements.reserve(model.placements.size() + read.placements.size());
    const float parkedBelow = ParkedBelow(model);
    for (size_t i = 0; i < read.placements.size(); ++i) {
        const ObjectPlacement& placement = read.placements[i];
        const int64_t at = modelOf[i] != nullptr ? index.at(modelOf[i]) : -1;
        if (at < 0) {
            report.skipped.Add(ModelSkipKind::kPlacementWithoutModel, 1, [&] {
                return from.name + ": " + PlaceOf(*from.file, placement.fragment) + ": places " +
                       placement.model + ", which " +
                       (modelOf[i] == nullptr ? objects.models.name + " does not hold"
                                              : "is left out");
            });
            continue;
        }
        Placement placed;
        placed.model = first + static_cast<uint32_t>(at);
        placed.fragment = placement.fragment;
        placed.position = {placement.position[0], placement.position[1], placement.position[2]};
        placed.heading = placement.rotation[0] * kDegreesPerUnit;
        placed.pitch = placement.rotation[1] * kDegreesPerUnit;
        placed.roll = placement.rotation[2] * kDegreesPerUnit;
        placed.scale = placement.scale;
        if (!options.keepParked && placed.position.z < parkedBelow) {
            ++report.parked;
            continue;
        }
        model.placements.push_back(placed);
    }
    report.placements = static_cast<uint32_t>(model.placements.size());
}

void AddLights(const CompanionFile& from, ModelResult& result) {
    if (from.file == nullptr) {
        return;
    }
    LightsResult read = ReadLights(*from.file);
    ModelReport& report = result.report;
    Report(read.skipped, from.name, report);
    for (PointLight& light : read.lights) {
        // Written as a negation so that NaN is caught too; radius <= 0 would let it through.
        if (!(light.radius > 0)) {
            report.skipped.Add(ModelSkipKind::kLightWithoutReach, 1, [&] {
                return from.name + ": " + PlaceOf(*from.file, light.fragment) +
                       Format(": a light of radius %g reaches nothing", light.radius);
            });
            continue;
        }
        Light added;
        added.fragment = light.fragment;
        added.name = std::move(light.source);
        added.position = {light.position[0], light.position[1], light.position[2]};
        added.radius = light.radius;
        added.colour = light.colour;
        added.level = light.level;
        result.model.lights.push_back(std::move(added));
    }
    report.lights = static_cast<uint32_t>(result.model.lights.size());
}

// "nekpine1" names NEKPINE1_ACTORDEF.
bool Names(const std::string& asked, const std::string& model) {
    const std::string upper = UpperCase(asked);
    return upper == model || upper + "_ACTORDEF" == model;
}

// The box of a model's points seen from above, in its own space.
Footprint FootprintOf(const ObjectModel& model) {
    Footprint box;
    for (const Mesh& mesh : model.meshes) {
        for (const Vec3& p : mesh.positions) {
            box.Add(p);
        }
    }
    return box;
}

}  // namespace

ModelResult BuildZoneModel(const WldFile& file, const TextureSource& textures,
                           const ZoneObjects& objects, const ModelOptions& options) {
    ModelResult result = BuildZoneModel(file, textures, options);
    AddZoneObjects(objects, options, result, textures);
    return result;
}

void AddZoneObjects(const ZoneObjects& objects, const ModelOptions& options, ModelResult& zone,
                    const TextureSource& zoneTextures) {
    AddPlacements(objects, options, zoneTextures, zone);
    AddLights(objects.lights, zone);
}

// In rows seen from above, as many rows as columns, the first row at the top (+y): each in a
// cell as wide as its column's widest model and as deep as its row's deepest, centred in it, with a
// gap of a tenth of the models' mean size between cells.
void LayOutSideBySide(ZoneModel& model) {
    std::vector<Footprint> boxes;
    for (const ObjectModel& object : model.objectModels) {
        boxes.push_back(FootprintOf(object));
    }
    model.placements = SideBySide(boxes);
}

std::vector<Placement> SideBySide(const std::vector<Footprint>& boxes) {
    std::vector<Placement> placements;
    const size_t count = boxes.size();
    if (count == 0) {
        return placements;
    }
    const auto columns = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    const size_t rows = (count + columns - 1) / columns;
    std::vector<double> widths(columns, 0.0), depths(rows, 0.0);
    double sizes = 0;
    for (size_t i = 0; i < count; ++i) {
        const Footprint& box = boxes[i];
        widths[i % columns] = std::max(widths[i % columns], box.width());
        depths[i / columns] = std::max(depths[i / columns], box.depth());
        sizes += std::max(box.width(), box.depth());
    }
    const double gap = std::max(1.0, sizes / static_cast<double>(count) / 10);
    std::vector<double> left(columns, 0.0), top(rows, 0.0);
    for (size_t c = 1; c < columns; ++c) {
        left[c] = left[c - 1] + widths[c - 1] + gap;
    }
    for (size_t r = 1; r < rows; ++r) {
        top[r] = top[r - 1] - depths[r - 1] - gap;
    }
    for (size_t i = 0; i < count; ++i) {
        const Footprint& box = boxes[i];
        const size_t c = i % columns;
        const size_t r = i / columns;
        Placement placement;
        placement.model = static_cast<uint32_t>(i);
        const double centreX = left[c] + widths[c] / 2;
        const double centreY = top[r] - depths[r] / 2;
        placement.position = {BoundedFloat(centreX - (box.minX + box.maxX) / 2),
                              BoundedFloat(centreY - (box.minY + box.maxY) / 2), 0.0f};
        placements.push_back(placement);
    }
    return placements;
}

ModelResult BuildModelLibrary(const WldFile& file, const TextureSource& textures,
                              const ModelOptions& options) {
    ModelResult result;
    const CompanionFile models{&file, ""};
    ObjectModelTable table(models, options, result);
    std::vector<std::unique_ptr<ObjectModel>> built;
    bool named = false;
    for (const Data14* fragment : table.all()) {
        if (!options.model.empty() && !(fragment->name && Names(options.model, *fragment->name))) {
            continue;
        }
        named = true;
        if (std::unique_ptr<ObjectModel> object = table.Build(*fragment)) {
            built.push_back(std::move(object));
        }
        if (!options.model.empty()) {
            break;  // the first of that name, as references find it
        }
    }
    if (!named && !options.model.empty()) {
        result.report.skipped.Add(ModelSkipKind::kModelNotFound, 1, [&] {
            std::vector<std::string> names;
            for (const Data14* fragment : table.all()) {
                if (fragment->name) {
                    names.push_back(*fragment->name);
                }
            }
            return "no model is named " + options.model +
                   (names.empty() ? "; the file holds no model"
                                  : "; its models are " + Listed(names));
        });
    }
    std::vector<ObjectModel*> pointers;
    for (const auto& object : built) {
        pointers.push_back(object.get());
    }
    table.Finish(textures, pointers);
    for (auto& object : built) {
        result.model.objectModels.push_back(std::move(*object));
    }
    result.report.objectModels = static_cast<uint32_t>(result.model.objectModels.size());
    if (options.model.empty()) {
        LayOutSideBySide(result.model);
    } else if (!result.model.objectModels.empty()) {
        result.model.placements.push_back(Placement{});
    }
    result.report.placements = static_cast<uint32_t>(result.model.placements.size());
    return result;
}

}  // namespace veldmark
