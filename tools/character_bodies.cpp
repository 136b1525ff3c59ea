#include "tools/character_bodies.h"

namespace veldmark {

BodyWriter SkeletonBody(const SkeletonFields& skeleton) {
    const bool hasSkins = !skeleton.skins.empty();
    BodyWriter body;
    body.I32(skeleton.name)
        .U32(0x2 | (hasSkins ? 0x200u : 0u))
        .U32(static_cast<uint32_t>(skeleton.bones.size()))
        .U32(0)  // reserved, in the place of fragment1
        .F32(skeleton.radius);
    for (const BoneFields& bone : skeleton.bones) {
        body.I32(bone.name).U32(bone.flags).I32(bone.track).I32(bone.attachedMesh);
        body.U32(static_cast<uint32_t>(bone.children.size()));
        for (uint32_t child : bone.children) {
            body.U32(child);
        }
    }
    if (hasSkins) {
        body.U32(static_cast<uint32_t>(skeleton.skins.size()));
        for (int32_t skin : skeleton.skins) {
            body.I32(skin);
        }
        for (size_t i = 0; i < skeleton.skins.size(); ++i) {
            body.U32(2);
        }
    }
    return body;
}

BodyWriter TrackDefinitionBody(int32_t name, const std::vector<ShortFrame>& frames) {
    BodyWriter body;
    body.I32(name).U32(0x8).U32(static_cast<uint32_t>(frames.size()));
    for (const ShortFrame& frame : frames) {
        for (int16_t value : frame.rotation) {
            body.I16(value);
        }
        for (int16_t value : frame.translation) {
            body.I16(value);
        }
        body.I16(frame.scale);
    }
    return body;
}

BodyWriter FloatTrackDefinitionBody(int32_t name, const std::vector<std::array<float, 8>>& frames) {
    BodyWriter body;
    body.I32(name).U32(0).U32(static_cast<uint32_t>(frames.size()));
    for (const auto& frame : frames) {
        for (float value : frame) {
            body.F32(value);
        }
    }
    return body;
}

BodyWriter TrackBody(int32_t name, int32_t definition, std::optional<uint32_t> sleepMs) {
    BodyWriter body;
    body.I32(name).I32(definition).U32(sleepMs ? 0x5 : 0x4);
    if (sleepMs) {
        body.U32(*sleepMs);
    }
    return body;
}

uint32_t WriteTrack(WldBuilder& wld, const std::string& name, const std::vector<ShortFrame>& frames,
                    std::optional<uint32_t> sleepMs) {
    const uint32_t definition =
        wld.Fragment(0x12, TrackDefinitionBody(wld.String(name + "DEF"), frames));
    return wld.Fragment(0x13,
                        TrackBody(wld.String(name), static_cast<int32_t>(definition), sleepMs));
}

}  // namespace veldmark
