#include "objects/placements.h"

#include <cmath>
#include <cstring>

#include "base/text.h"

namespace veldmark {
namespace {

bool Finite(std::initializer_list<float> values) {
    for (const float value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

// The bytes after the name of a fragment that the table keeps without a class of its own.
const DataWithName* Raw(const EQWldDataFragment* fragment, uint32_t type) {
    return fragment != nullptr && fragment->type == type
               ? dynamic_cast<const DataWithName*>(fragment)
               : nullptr;
}

// A cursor over a body as the file holds it: the name field (the table keeps its text, not
// its bytes; nothing here reads it) and the bytes after it, so that the offsets in messages are
// offsets in the body. The bytes go to `scratch`, which serves one body after another.
struct Body {
    Body(const DataWithName& fragment, std::vector<uint8_t>& scratch)
        : bytes(WithNameField(fragment, scratch)),
          cursor(bytes.data(), static_cast<uint32_t>(bytes.size())) {
        cursor.Skip(4);
    }
    static std::vector<uint8_t>& WithNameField(const DataWithName& fragment,
                                               std::vector<uint8_t>& bytes) {
        bytes.assign(4, 0);
        bytes.insert(bytes.end(), fragment.raw.begin(), fragment.raw.end());
        return bytes;
    }

    std::vector<uint8_t>& bytes;
    ReadCursor cursor;
};

std::string Why(const ReadCursor& cursor) {
    return cursor.Failure().empty() ? "the body does not decode" : cursor.Failure();
}

bool DecodePlacement(const WldFile& file, const DataWithName& raw, ObjectPlacement& placement,
                     std::string& why, std::vector<uint8_t>& scratch) {
    Body body(raw, scratch);
    ReadCursor& cursor = body.cursor;
    const int32_t model = cursor.I32();
    placement.flags = cursor.U32();
    cursor.I32();  // a reference that nothing here uses
    if (placement.flags & ObjectPlacement::kHasWord1) {
        cursor.U32();
    }
    if (placement.flags & ObjectPlacement::kHasLocation) {
        for (float& value : placement.position) {
            value = cursor.F32();
        }
        for (float& value : placement.rotation) {
            value = cursor.F32();
        }
        cursor.U32();
    }
    if (placement.flags & ObjectPlacement::kHasBoundingScale) {
        cursor.F32();
    }
    if (placement.flags & ObjectPlacement::kHasScale) {
        placement.scale = cursor.F32();
    }
    if (placement.flags & ObjectPlacement::kHasWord5) {
        cursor.U32();
    }
    if (placement.flags & ObjectPlacement::kHasColourTrack) {
        placement.colourTrack = cursor.I32();
    }
    const uint32_t tail = cursor.U32();
    if (cursor.Fits(tail, 1, "trailing bytes")) {
        cursor.Skip(tail);
    }
    if (!cursor.AtEnd()) {
        why = Why(cursor);
        return false;
    }
    const auto name = file.StringAt(model);
    if (model >= 0 || !name) {
        why = Format("the model reference %d names no text of the string table", model);
        return false;
    }
    placement.model = std::string(*name);
    return true;
}

bool DecodeSource(const DataWithName& raw, LightSource& source, std::string& why,
                  std::vector<uint8_t>& scratch) {
    Body body(raw, scratch);
    ReadCursor& cursor = body.cursor;
    source.name = raw.name.value_or("");
    source.flags = cursor.U32();
    source.frameCount = cursor.U32();
    if (source.flags & LightSource::kHasCurrentFrame) {
        source.currentFrame = cursor.U32();
    }
    if (source.flags & LightSource::kHasSleep) {
        source.sleepMs = cursor.U32();
    }
    if ((source.flags & LightSource::kHasLevels) && cursor.Fits(source.frameCount, 4, "levels")) {
        source.levels.resize(source.frameCount);
        for (float& level : source.levels) {
            level = cursor.F32();
        }
    }
    if ((source.flags & LightSource::kHasColours) &&
        cursor.Fits(source.frameCount, 12, "colours")) {
        source.colours.resize(source.frameCount);
        for (auto& colour : source.colours) {
            for (float& channel : colour) {
                channel = cursor.F32();
            }
        }
    }
    if (!cursor.AtEnd()) {
        why = Why(cursor);
        return false;
    }
    return true;
}

}  // namespace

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
        const DataWithName* raw = Raw(file.fragments[i].get(), ObjectPlacement::kType);
        if (raw == nullptr) {
            continue;
        }
        ObjectPlacement placement;
        placement.fragment = i;
        std::string why;
        if (!DecodePlacement(file, *raw, placement, why, scratch)) {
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
        const DataWithName* raw = Raw(file.fragments[i].get(), PointLight::kType);
        if (raw == nullptr) {
            continue;
        }
        auto skip = [&](ObjectSkipKind kind, const std::string& why) {
            result.skipped.Add(kind, 1, [&] { return file.Locate(*raw) + ": " + why; });
        };
        Body body(*raw, scratch);
        ReadCursor& cursor = body.cursor;
        PointLight light;
        light.fragment = i;
        const int32_t use = cursor.I32();
        light.flags = cursor.U32();
        for (float& value : light.position) {
            value = cursor.F32();
        }
        light.radius = cursor.F32();
        if (!cursor.AtEnd()) {
            skip(ObjectSkipKind::kBadLight, Why(cursor));
            continue;
        }

        // The light's 0x1C names its source, by number or by name.
        const DataWithName* useRaw = Raw(file.FindFragment(use), PointLight::kUseType);
        const DataWithName* sourceRaw = nullptr;
        if (useRaw != nullptr && useRaw->raw.size() >= 4) {
            int32_t sourceRef;
            std::memcpy(&sourceRef, useRaw->raw.data(), sizeof sourceRef);
            sourceRaw = Raw(file.FindFragment(sourceRef), LightSource::kType);
        }
        if (sourceRaw == nullptr) {
            skip(ObjectSkipKind::kLightWithoutSource,
                 Format("reference %d does not lead through a 0x1C to a light source 0x1B", use));
            continue;
        }
        LightSource source;
        std::string why;
        if (!DecodeSource(*sourceRaw, source, why, scratch)) {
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
