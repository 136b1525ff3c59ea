#include "objects/placements.h"

#include <cmath>

#include "base/text.h"
#include "wld/fragments/raw_body.h"

namespace veldmark {
namespace {

// False as soon as one value is an infinity or a NaN; the readers pass it the floats that they
// keep in a record.
bool Finite(std::initializer_list<float> values) {
    for (const float value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// without a noun. The last return serves values outside the enumeration.
const char* CountNoun(ObjectSkipKind kind) {
    switch (kind) {
        case ObjectSkipKind::kBadPlacement:
        case ObjectSkipKind::kPlacementNotFinite:
            return "such placements skipped";
        case ObjectSkipKind::kBadLight:
        case ObjectSkipKind::kLightWithoutSource:
        case ObjectSkipKind::kLightNotFinite:
            return "such lights skipped";
    }
    return "skipped";
}

PlacementsResult ReadPlacements(const WldFile& file) {
    PlacementsResult result;
    std::vector<uint8_t> scratch;
    for (uint32_t i = 1; i <= file.FragmentsRead(); ++i) {
        const DataWithName* raw = RawOf(file.fragments[i].get(), ObjectPlacement::kType);
        if (raw == nullptr) {
            continue;
        }
        ObjectPlacement placement;
        placement.fragment = i;
        std::string why;
        if (!placement.Decode(file, *raw, why, scratch)) {
            result.skipped.Add(ObjectSkipKind::kBadPlacement, 1,
                               [&] { return file.Locate(*raw) + ": " + why; });
            continue;
        }
        const auto& [x, y, z] = placement.position;
        const auto& [heading, second, third] = placement.rotation;
        if (!Finite({x, y, z, heading, second, third, placement.scale})) {
            result.skipped.Add(ObjectSkipKind::kPlacementNotFinite, 1, [&] {
                return file.Locate(*raw) + ": the placement of " + placement.model +
                       " has a position, angle or scale that is no finite number";
            });
            continue;
        }
        result.placements.push_back(std::move(placement));
    }
    return result;
}

LightsResult ReadLights(const WldFile& file) {
    LightsResult result;
    std::vector<uint8_t> scratch;
    for (uint32_t i = 1; i <= file.FragmentsRead(); ++i) {
        const DataWithName* raw = RawOf(file.fragments[i].get(), PointLight::kType);
        if (raw == nullptr) {
            continue;
        }
        auto skip = [&](ObjectSkipKind kind, const std::string& why) {
            result.skipped.Add(kind, 1, [&] { return file.Locate(*raw) + ": " + why; });
        };
        PointLightFields fields;
        std::string why;
        if (!fields.Decode(*raw, why, scratch)) {
            skip(ObjectSkipKind::kBadLight, why);
            continue;
        }
        PointLight light;
        light.fragment = i;
        light.flags = fields.flags;
        light.position = fields.position;
        light.radius = fields.radius;

        // The light's 0x1C names its source, by number or by name.
        const DataWithName* useRaw = RawOf(file.FindFragment(fields.use), LightUse::kType);
        const DataWithName* sourceRaw = nullptr;
        if (LightUse use; useRaw != nullptr && use.Decode(*useRaw)) {
            sourceRaw = RawOf(file.FindFragment(use.source), LightSource::kType);
        }
        if (sourceRaw == nullptr) {
            skip(ObjectSkipKind::kLightWithoutSource,
                 Format("reference %d does not lead through a 0x1C to a light source 0x1B",
                        fields.use));
            continue;
        }
        LightSource source;
        if (!source.Decode(*sourceRaw, why, scratch)) {
            skip(ObjectSkipKind::kBadLight, file.Locate(*sourceRaw) + ", its source: " + why);
            continue;
        }
        light.source = source.name;
        if (!source.levels.empty()) {
            light.level = source.levels.front();
        }
        if (!source.colours.empty()) {
            light.colour = source.colours.front();
        }
        const auto& [x, y, z] = light.position;
        const auto& [r, g, b] = light.colour;
        if (!Finite({x, y, z, light.radius, light.level, r, g, b})) {
            skip(ObjectSkipKind::kLightNotFinite,
                 "a position, radius, level or colour is no finite number");
            continue;
        }
        result.lights.push_back(std::move(light));
    }
    return result;
}

}  // namespace veldmark
