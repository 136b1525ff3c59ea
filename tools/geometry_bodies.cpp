#include "tools/geometry_bodies.h"

namespace veldmark {

BodyWriter MeshBody(const MeshFields& mesh) {
    const auto count = [](const std::vector<uint8_t>& list, size_t elementBytes) {
        return static_cast<uint16_t>(list.size() / elementBytes);
    };
    BodyWriter body;
    body.I32(mesh.name).U32(mesh.flags);
    body.I32(mesh.fragment1).I32(0).I32(0).I32(0);
    body.F32(mesh.centre[0]).F32(mesh.centre[1]).F32(mesh.centre[2]);
    body.Zeros(12);  // PARAMS2
    body.F32(mesh.radius);
    body.Zeros(24);  // PARAMS4
    body.U16(static_cast<uint16_t>(mesh.vertices.size()))
        .U16(count(mesh.list2, 4))
        .U16(count(mesh.list3, 3))
        .U16(count(mesh.list4, 4))
        .U16(static_cast<uint16_t>(mesh.triangles.size()))
        .U16(count(mesh.list6, 4))
        .U16(count(mesh.list7, 4))
        .U16(count(mesh.list8, 4))
        .U16(0)
        .U16(mesh.scaleShift);
    for (const auto& vertex : mesh.vertices) {
        body.I16(vertex[0]).I16(vertex[1]).I16(vertex[2]);
    }
    body.Bytes(mesh.list2.data(), mesh.list2.size());
    body.Bytes(mesh.list3.data(), mesh.list3.size());
    body.Bytes(mesh.list4.data(), mesh.list4.size());
    for (const auto& triangle : mesh.triangles) {
        body.U16(0).U16(triangle[0]).U16(triangle[1]).U16(triangle[2]);
    }
    body.Bytes(mesh.list6.data(), mesh.list6.size());
    body.Bytes(mesh.list7.data(), mesh.list7.size());
    body.Bytes(mesh.list8.data(), mesh.list8.size());
    return body.Pad4();
}

BodyWriter RegionBody(const RegionFields& region) {
    BodyWriter body;
    body.I32(region.name).U32(region.mesh ? 0x181 : 0x81).I32(0);
    // SIZE1, SIZE2, PARAMS1, SIZE3, SIZE4, the second parameter word, SIZE5, SIZE6
    body.Words({0, 0, 0, 0, 0, 0, 0, 1});
    body.U16(static_cast<uint16_t>(region.visibility.size()));
    body.Bytes(region.visibility.data(), region.visibility.size());
    for (float value : region.sphere) {
        body.F32(value);
    }
    body.U32(0);  // no region text
    if (region.mesh) {
        body.I32(*region.mesh);
    }
    return body.Pad4();
}

BodyWriter BspTreeBody(int32_t name, const std::vector<BspNode>& nodes) {
    BodyWriter body;
    body.I32(name).U32(static_cast<uint32_t>(nodes.size()));
    for (const BspNode& node : nodes) {
        body.F32(node.normalX).F32(node.normalY).F32(node.normalZ).F32(node.distance);
        body.U32(node.region).U32(node.front).U32(node.back);
    }
    return body;
}

}  // namespace veldmark
