#include "dxf/polyface.h"

#include <algorithm>
#include <cstring>

#include "dxf/group_text.h"
#include "scene/fixed_text.h"

namespace veldmark {

size_t PolyfaceBuilder::BitsHash::operator()(const Bits& key) const {
    uint64_t hash = 0;
    for (const uint32_t word : key.bits) {
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    }
    return static_cast<size_t>(hash ^ (hash >> 31));
}

void PolyfaceBuilder::Add(uint32_t layer, const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3* const corners[3] = {&a, &b, &c};
    Bits bits[3];
    for (int k = 0; k < 3; ++k) {
        static_assert(sizeof(Vec3) == sizeof(Bits::bits));
        std::memcpy(bits[k].bits, corners[k], sizeof bits[k].bits);
    }
    auto [found, added] = open_.try_emplace(layer);
    Open& open = found->second;
    if (!added) {
        // A new mesh when this face would pass a limit of the one open.
        const PolyfaceMesh& mesh = meshes_[open.mesh];
        size_t fresh = 0;
        for (int k = 0; k < 3; ++k) {
            const bool again = (k > 0 && bits[k] == bits[0]) || (k > 1 && bits[k] == bits[1]);
            fresh += !again && open.numbers.find(bits[k]) == open.numbers.end();
        }
        if (mesh.vertices.size() + fresh > PolyfaceMesh::kMost ||
            mesh.faces.size() + 1 > PolyfaceMesh::kMost) {
            open.numbers.clear();
            added = true;
        }
    }
    if (added) {
        open.mesh = meshes_.size();
        meshes_.push_back({layer, {}, {}});
    }
    PolyfaceMesh& mesh = meshes_[open.mesh];
    std::array<uint16_t, 3>& face = mesh.faces.emplace_back();
    for (int k = 0; k < 3; ++k) {
        const auto [number, fresh] =
            open.numbers.try_emplace(bits[k], static_cast<uint16_t>(mesh.vertices.size() + 1));
        if (fresh) {
            mesh.vertices.push_back(*corners[k]);
        }
        face[k] = number->second;
    }
}

std::vector<PolyfaceMesh> PolyfaceBuilder::Take() {
    open_.clear();
    return std::move(meshes_);
}

std::vector<PolyfacePart> PartsOf(const std::vector<PolyfaceMesh>& meshes, size_t most) {
    std::vector<PolyfacePart> parts;
    for (size_t m = 0; m < meshes.size(); ++m) {
        for (const bool faces : {false, true}) {
            const size_t count = faces ? meshes[m].faces.size() : meshes[m].vertices.size();
            size_t begin = 0;
            do {
                const size_t end = std::min(count, begin + most);
                parts.push_back({m, faces, begin, end});
                begin = end;
            } while (begin < count);
        }
    }
    return parts;
}

void WritePolyfacePart(GroupText& text, const PolyfaceMesh& mesh, const PolyfacePart& part,
                       std::string_view layer, uint64_t handle, uint64_t owner, VertexText form) {
    const uint64_t polyline = handle;
    if (!part.faces && part.begin == 0) {
        text.Text(0, "POLYLINE").Handle(5, polyline).Handle(330, owner).Text(100, "AcDbEntity");
        text.Text(8, layer).Text(100, "AcDbPolyFaceMesh").Int(66, 1);
        text.Point(10, 0.0, 0.0, 0.0).Int(70, 64);
        text.Int(71, static_cast<int64_t>(mesh.vertices.size()));
        text.Int(72, static_cast<int64_t>(mesh.faces.size()));
    }
    // The vertices' handles follow the POLYLINE's, the faces' the vertices'.
    uint64_t record = polyline + 1 + part.begin + (part.faces ? mesh.vertices.size() : 0);
    auto head = [&](const char* subclass) -> GroupText& {
        text.Text(0, "VERTEX").Handle(5, record++).Handle(330, polyline).Text(100, "AcDbEntity");
        return text.Text(8, layer).Text(100, subclass);
    };
    if (!part.faces) {
        for (size_t v = part.begin; v < part.end; ++v) {
            const Vec3& vertex = mesh.vertices[v];
            head("AcDbVertex").Text(100, "AcDbPolyFaceMeshVertex");
            if (form == VertexText::kFixed) {
                // " 10\n", the number and its line end, three times.
                char fixed[3 * (4 + kFixedTextMax + 1)];
                char* at = fixed;
                const float values[3] = {vertex.x, vertex.y, vertex.z};
                for (int c = 0; c < 3; ++c) {
                    std::memcpy(at, c == 0 ? " 10\n" : c == 1 ? " 20\n" : " 30\n", 4);
                    at = WriteFixed6(at + 4, values[c]);
                    *at++ = '\n';
                }
                text.Groups(std::string_view(fixed, static_cast<size_t>(at - fixed)));
            } else {
                text.Real(10, vertex.x).Real(20, vertex.y).Real(30, vertex.z);
            }
            // A polyface mesh's vertex: 128 (of a polyface mesh) and 64 (with its coordinates);
            // a face is 128 alone.
            text.Int(70, 192);
        }
        return;
    }
    for (size_t f = part.begin; f < part.end; ++f) {
        const std::array<uint16_t, 3>& face = mesh.faces[f];
        head("AcDbFaceRecord").Point(10, 0.0, 0.0, 0.0).Int(70, 128);
        text.Int(71, face[0]).Int(72, face[1]).Int(73, face[2]);
    }
    if (part.end == mesh.faces.size()) {
        text.Text(0, "SEQEND").Handle(5, record).Handle(330, polyline).Text(100, "AcDbEntity");
        text.Text(8, layer);
    }
}

void WritePolyface(GroupText& text, const PolyfaceMesh& mesh, std::string_view layer,
                   uint64_t handle, uint64_t owner, VertexText form) {
    WritePolyfacePart(text, mesh, {0, false, 0, mesh.vertices.size()}, layer, handle, owner, form);
    WritePolyfacePart(text, mesh, {0, true, 0, mesh.faces.size()}, layer, handle, owner, form);
}

}  // namespace veldmark
