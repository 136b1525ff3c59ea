/*
 * Lays out the bodies of mesh, region, BSP tree and material fragments from plain values. The body
 * functions don't touch a file; the caller passes their result to WldBuilder::Fragment, which
 * returns the number that later bodies refer to. WriteMaterial does this for a whole material,
 * writing what is referred to before what refers to it.
 */
#include "tools/geometry_bodies.h"

namespace veldmark {

BodyWriter MeshBody(const MeshFields& mesh) {
    // The lists arrive as raw bytes, so each must be a whole number of elements: 8 bytes of list2
    // count as 2. The count fields have 16 bits, which limits a list to 65535 elements.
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
    // The counts precede the lists and must keep the same order. The 0 is the count of list 9, so
    // nothing is written for it after list8.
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
    for (size_t i = 0; i < mesh.triangles.size(); ++i) {
        const auto& triangle = mesh.triangles[i];
        // polygonWords may be shorter than the triangles, or empty; the rest get 0.
        body.U16(i < mesh.polygonWords.size() ? mesh.polygonWords[i] : 0);
        body.U16(triangle[0]).U16(triangle[1]).U16(triangle[2]);
    }
    body.Bytes(mesh.list6.data(), mesh.list6.size());
    body.Bytes(mesh.list7.data(), mesh.list7.size());
    body.Bytes(mesh.list8.data(), mesh.list8.size());
    // Three-byte elements and 6-byte vertices can leave the length off a multiple of 4.
    return body.Pad4();
}

// Appends 4 bytes, low byte first, the element size that MeshBody counts for list6 to list8: a
// count of 300 and material 1 give 2C 01 01 00.
void AddRun(std::vector<uint8_t>& list, uint16_t count, uint16_t material) {
    for (uint16_t value : {count, material}) {
        list.push_back(static_cast<uint8_t>(value));
        list.push_back(static_cast<uint8_t>(value >> 8));
    }
}

BodyWriter RegionBody(const RegionFields& region) {
    BodyWriter body;
    // Bit 0x100 is set exactly when the mesh reference is written at the end.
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
    // Each node adds 28 bytes to these 8, so the body needs no padding.
    body.I32(name).U32(static_cast<uint32_t>(nodes.size()));
    for (const BspNode& node : nodes) {
        body.F32(node.normalX).F32(node.normalY).F32(node.normalZ).F32(node.distance);
        body.U32(node.region).U32(node.front).U32(node.back);
    }
    return body;
}

}  // namespace veldmark

namespace veldmark {

BodyWriter BitmapNameBody(int32_t name, const std::string& file) {
    // The count less one, then each name with its NUL, scrambled.
    BodyWriter body;
    body.I32(name).U32(0).U16(static_cast<uint16_t>(file.size() + 1));
    // c_str() ends in a NUL, so size() + 1 characters can be read. "SKY.BMP" gives 10 + 8 = 18
    // bytes, padded to 20.
    return body.Scrambled(std::string_view(file.c_str(), file.size() + 1)).Pad4();
}

BodyWriter TextureListBody(int32_t name, const std::vector<int32_t>& frames,
                           std::optional<uint32_t> delay) {
    BodyWriter body;
    // Bit 0x8 announces the delay word between the count and the frames. A delay of 0 is still
    // written; only an absent one is left out.
    body.I32(name).U32(delay ? 0x18 : 0x10).U32(static_cast<uint32_t>(frames.size()));
    if (delay) {
        body.U32(*delay);
    }
    for (int32_t frame : frames) {
        body.I32(frame);
    }
    return body;
}

BodyWriter TextureUseBody(int32_t list) {
    return BodyWriter().I32(0).I32(list).U32(0x50);
}

// `texture` is the number of a 0x05 fragment, or 0 from WriteMaterial when there are no files.
BodyWriter MaterialBody(int32_t name, uint32_t renderBits, int32_t texture) {
    BodyWriter body;
    body.I32(name).U32(0x2).U32(renderBits).U32(0x004E4E4E);
    return body.F32(0.0f).F32(0.75f).I32(texture).U32(0).F32(0.0f);
}

BodyWriter PaletteBody(int32_t name, const std::vector<int32_t>& materials) {
    BodyWriter body;
    body.I32(name).U32(0).U32(static_cast<uint32_t>(materials.size()));
    for (int32_t material : materials) {
        body.I32(material);
    }
    return body;
}

// Returns the number of the 0x30 fragment. Two files make six fragments in front of nothing else:
// two 0x03, then one each of 0x04, 0x05 and 0x30, five in all with no files giving just the last.
uint32_t WriteMaterial(WldBuilder& wld, const std::string& name, uint32_t renderBits,
                       const std::vector<std::string>& files, std::optional<uint32_t> delay) {
    int32_t texture = 0;
    if (!files.empty()) {
        std::vector<int32_t> frames;
        for (const std::string& file : files) {
            // Cuts at the first dot, so "A.B.BMP" gives "A"; a name without a dot is kept whole.
            const std::string stem = file.substr(0, file.find('.'));
            frames.push_back(
                static_cast<int32_t>(wld.Fragment(0x03, BitmapNameBody(wld.String(stem), file))));
        }
        const uint32_t list =
            wld.Fragment(0x04, TextureListBody(wld.String(name + "_SPRITE"), frames, delay));
        texture =
            static_cast<int32_t>(wld.Fragment(0x05, TextureUseBody(static_cast<int32_t>(list))));
    }
    return wld.Fragment(0x30, MaterialBody(wld.String(name + "_MDF"), renderBits, texture));
}

}  // namespace veldmark
