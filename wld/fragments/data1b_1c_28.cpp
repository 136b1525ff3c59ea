#include "wld/fragments/data1b_1c_28.h"

#include <cstring>

#include "wld/fragments/raw_body.h"

namespace veldmark {

bool LightSource::Decode(const DataWithName& raw, std::string& why, std::vector<uint8_t>& scratch) {
    RawBody body(raw, scratch);
    ReadCursor& cursor = body.cursor;
    name = raw.name.value_or("");
    flags = cursor.U32();
    frameCount = cursor.U32();
    if (flags & kHasCurrentFrame) {
        currentFrame = cursor.U32();
    }
    if (flags & kHasSleep) {
        sleepMs = cursor.U32();
    }
    if ((flags & kHasLevels) && cursor.Fits(frameCount, 4, "levels")) {
        levels.resize(frameCount);
        for (float& level : levels) {
            level = cursor.F32();
        }
    }
    if ((flags & kHasColours) && cursor.Fits(frameCount, 12, "colours")) {
        colours.resize(frameCount);
        for (auto& colour : colours) {
            for (float& channel : colour) {
                channel = cursor.F32();
            }
        }
    }
    if (!cursor.AtEnd()) {
        why = body.Why();
        return false;
    }
    return true;
}

bool LightUse::Decode(const DataWithName& raw) {
    if (raw.raw.size() < sizeof source) {
        return false;
    }
    std::memcpy(&source, raw.raw.data(), sizeof source);
    return true;
}

bool PointLightFields::Decode(const DataWithName& raw, std::string& why,
                              std::vector<uint8_t>& scratch) {
    RawBody body(raw, scratch);
    ReadCursor& cursor = body.cursor;
    use = cursor.I32();
    flags = cursor.U32();
    for (float& value : position) {
        value = cursor.F32();
    }
    radius = cursor.F32();
    if (!cursor.AtEnd()) {
        why = body.Why();
        return false;
    }
    return true;
}

}  // namespace veldmark
