/*
 * Turns the field structs for placements, lights and models into fragment bodies, one function for
 * each body layout, and hands each back as a BodyWriter that WldBuilder::Fragment accepts. Where a
 * body has a flags word that selects fields, the caller's flags alone decide which are written, so
 * a value set in the struct without its bit is dropped. References are written as given and must
 * already be valid numbers.
 */
#include "tools/object_bodies.h"

#include <algorithm>

namespace veldmark {

BodyWriter PlacementBody(const PlacementFields& placement) {
    BodyWriter body;
    body.I32(placement.name).I32(placement.model).U32(placement.flags).I32(0);
    // The optional fields stand in ascending order of their bits, with no tags between them, so
    // this order is the layout. The default 0x32E selects bits 0x2, 0x4, 0x8 and 0x100 of those
    // tested here, which with no trailing bytes makes a body of 60 bytes.
    if (placement.flags & 0x1) {
        body.U32(0);
    }
    if (placement.flags & 0x2) {
        for (float value : placement.position) {
            body.F32(value);
        }
        for (float value : placement.rotation) {
            body.F32(value);
        }
        body.U32(0);
    }
    if (placement.flags & 0x4) {
        body.F32(placement.boundingScale);
    }
    if (placement.flags & 0x8) {
        body.F32(placement.scale);
    }
    if (placement.flags & 0x10) {
        body.U32(0);
    }
    if (placement.flags & 0x100) {
        body.I32(placement.colourTrack);
    }
    body.U32(static_cast<uint32_t>(placement.trailing.size()));
    return body.Bytes(placement.trailing.data(), placement.trailing.size());
}

BodyWriter LightSourceBody(const LightSourceFields& source) {
    BodyWriter body;
    // One count serves both lists, so give them the same length when both of their bits are set.
    const size_t frames = std::max(source.levels.size(), source.colours.size());
    body.I32(source.name).U32(source.flags).U32(static_cast<uint32_t>(frames));
    if (source.flags & 0x2) {
        body.U32(source.sleepMs);
    }
    if (source.flags & 0x4) {
        for (float level : source.levels) {
            body.F32(level);
        }
    }
    if (source.flags & 0x10) {
        for (const auto& colour : source.colours) {
            body.F32(colour[0]).F32(colour[1]).F32(colour[2]);
        }
    }
    return body;
}

BodyWriter ModelBody(int32_t name, int32_t sprite, int32_t callback) {
    return BodyWriter()
        .I32(name)
        .U32(0x80)
        .I32(callback)
        .U32(1)  // entries: levels of detail
        .U32(1)  // references: sprites
        .U32(0)  // reserved, in the place of fragment2
        .U32(1)
        .U32(0)
        .F32(1e30f)
        .I32(sprite)
        .U32(0);  // no text
}

BodyWriter UseBody(int32_t reference) {
    return BodyWriter().I32(0).I32(reference).U32(0);
}

BodyWriter LightUseBody(int32_t source) {
    return BodyWriter().I32(0).I32(source).U32(0);
}

BodyWriter PointLightBody(int32_t use, std::array<float, 3> position, float radius) {
    return BodyWriter()
        .I32(0)
        .I32(use)
        .U32(0x100)
        .F32(position[0])
        .F32(position[1])
        .F32(position[2])
        .F32(radius);
}

}  // namespace veldmark
