#include "model/mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/text.h"
#include "wld/fragments/data30_31.h"
#include "wld/fragments/data36.h"
#include "wld/wld_file.h"

namespace veldmark {
namespace {

// Polygon word 0: a surface that players walk through (the crowns of trees).
constexpr uint16_t kPassable = 0x10;

// The result is perpendicular to both, and its length is twice the area of the triangle they span.
// FillNormals relies on that length for its weights.
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Minus(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The vector scaled to length 1; false (and unchanged) when it has no direction.
bool Normalise(Vec3& n) {
    // Summed in double: a component of 1e20 squares to 1e40, which a float cannot hold.
    const double length = std::sqrt(double{n.x} * n.x + double{n.y} * n.y + double{n.z} * n.z);
    // Written as a negated comparison so that a NaN length, for which every comparison is false,
    // is refused as well.
    if (!(length > 1e-12) || !std::isfinite(length)) {
        return false;
    }
    n = {static_cast<float>(n.x / length), static_cast<float>(n.y / length),
         static_cast<float>(n.z / length)};
    return true;
}

}  // namespace

std::string MeshBuilder::Where(const Data36& data) const {
    return origin_ + file_.Locate(data);
}

// Build does not repeat this test, so call it first: the centre is added to every vertex, and one
// NaN or infinity would spoil that coordinate in the whole mesh.
bool MeshBuilder::CentreIsFinite(const Data36& mesh) {
    if (std::isfinite(mesh.centreX) && std::isfinite(mesh.centreY) && std::isfinite(mesh.centreZ)) {
        return true;
    }
    Skip(ModelSkipKind::kCentreNotFinite, [&] {
        return Where(mesh) + Format(": its centre (%g, %g, %g) is not a finite point: left out",
                                    mesh.centreX, mesh.centreY, mesh.centreZ);
    });
    return false;
}

MeshBuilder::Materials MeshBuilder::MaterialsOf(const Data36& data) {
    Materials materials;
    materials.palette = PaletteOf(data);
    // Polygons take the fallback where ReadTriangles gives it: without a palette, for a run that
    // names no material of it, and after the runs.
    const std::vector<int32_t>* palette = materials.palette;
    const size_t polygonCount = data.polygons.size();
    size_t polygon = 0;
    bool needed = false;
    for (size_t r = 0; r < data.materialRunCount() && polygon < polygonCount && !needed; ++r) {
        const MaterialRun run = data.MaterialRunAt(r);
        needed =
            palette == nullptr || run.material >= palette->size() || (*palette)[run.material] < 0;
        polygon = std::min(polygonCount, polygon + run.count);
    }
    if (needed || polygon < polygonCount) {
        materials.fallback = materials_.Fallback();
    }
    return materials;
}

Mesh MeshBuilder::Build(const Data36& data, uint32_t region, const Materials& materials) {
    ModelReport& report = report_;
    Mesh mesh;
    mesh.name =
        data.name && !data.name->empty() ? *data.name : Format("MESH_%d", file_.IndexOf(&data));
    mesh.region = region;
    const size_t vertexCount = data.vertices.size();

    // The divisor is a power of two: its inverse gives the quotient exactly, as the scene's
    // tree has it.
    const float scale = 1.0f / Data36::Divisor(data.scaleShift);
    mesh.positions.reserve(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) {
        const MeshVertex v = data.vertices[i];
        mesh.positions.push_back({data.centreX + static_cast<float>(v.x) * scale,
                                  data.centreY + static_cast<float>(v.y) * scale,
                                  data.centreZ + static_cast<float>(v.z) * scale});
    }
    ReadUvs(data, mesh);
    const bool storedNormals = ReadNormals(data, mesh);
    if (options_.vertexColours) {
        ReadColours(data, mesh);
    }
    ReadTriangles(data, materials, mesh);
    if (!storedNormals || !missingNormals_.empty()) {
        FillNormals(mesh, storedNormals);
    }
    ++report.meshes;
    report.vertices += vertexCount;
    return mesh;
}

// The texture coordinates, in 256ths.
void MeshBuilder::ReadUvs(const Data36& data, Mesh& mesh) {
    const size_t count = mesh.positions.size();
    mesh.uvs.assign(count, Vec2{});
    if (data.uvCount() == count) {
        for (size_t i = 0; i < count; ++i) {
            const MeshUv uv = data.UvAt(i);
            mesh.uvs[i] = {uv.u / 256.0f, uv.v / 256.0f};
        }
    } else if (data.uvCount() != 0) {
        WrongLength(ModelSkipKind::kUvsWrongLength, data, "texture coordinates", data.uvCount(),
                    count);
    }
}

// The normals, in 127ths. False when the mesh has none to use.
bool MeshBuilder::ReadNormals(const Data36& data, Mesh& mesh) {
    const size_t count = mesh.positions.size();
    missingNormals_.clear();
    if (data.normalCount() != count) {
        if (data.normalCount() != 0) {
            WrongLength(ModelSkipKind::kNormalsWrongLength, data, "normals", data.normalCount(),
                        count);
        }
        return false;
    }
    mesh.normals.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const MeshNormal stored = data.NormalAt(i);
        Vec3 n{stored.x / 127.0f, stored.y / 127.0f, stored.z / 127.0f};
        if (!Normalise(n)) {
            missingNormals_.push_back(static_cast<uint32_t>(i));
        }
        mesh.normals[i] = n;
    }
    return true;
}

// The vertex colours, stored blue first.
void MeshBuilder::ReadColours(const Data36& data, Mesh& mesh) {
    const size_t count = mesh.positions.size();
    if (data.colourCount() == count) {
        mesh.colours.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const MeshColour colour = data.ColourAt(i);
            mesh.colours[i] = {colour.r, colour.g, colour.b, colour.a};
        }
    } else if (data.colourCount() != 0) {
        WrongLength(ModelSkipKind::kColoursWrongLength, data, "vertex colours", data.colourCount(),
                    count);
    }
}

// Only reports; the callers leave the mesh's array as it was. `has` is the number of whole entries
// in the list, not its bytes.
void MeshBuilder::WrongLength(ModelSkipKind kind, const Data36& data, const char* what, size_t has,
                              size_t vertices) {
    Skip(kind, [&] {
        return Where(data) + Format(": %zu %s for %zu vertices: left out", has, what, vertices);
    });
}

// The mesh's palette, or null with a warning.
const std::vector<int32_t>* MeshBuilder::PaletteOf(const Data36& data) {
    const Data31* palette = data.MaterialPalette();
    if (palette == nullptr) {
        Skip(ModelSkipKind::kNoPalette, [&] {
            return Where(data) +
                   ": FRAGMENT1 names no material palette (type 0x31); its polygons are "
                   "left untextured";
        });
        return nullptr;
    }
    return &materials_.Palette(*palette);
}

// The material runs give the polygons their materials, entries of the mesh's palette.
void MeshBuilder::ReadTriangles(const Data36& data, const Materials& materials, Mesh& mesh) {
    ModelReport& report = report_;
    const std::vector<int32_t>* palette = materials.palette;
    const size_t polygonCount = data.polygons.size();
    const size_t runCount = data.materialRunCount();
    const size_t vertexCount = mesh.positions.size();
    std::vector<int32_t> primitiveOf;  // by model material

    size_t polygon = 0;
    auto take = [&](size_t end, uint32_t material) {
        Primitive* target = nullptr;  // the material's, once a polygon of the run is kept
        for (; polygon < end; ++polygon) {
            const MeshPolygon p = data.polygons[polygon];
            if (p.vertex1 >= vertexCount || p.vertex2 >= vertexCount || p.vertex3 >= vertexCount) {
                Skip(ModelSkipKind::kPolygonDropped, [&] {
                    return Where(data) + Format(
                                             ": polygon %zu names vertex %u, beyond the mesh's %zu "
                                             "vertices",
                                             polygon, std::max({p.vertex1, p.vertex2, p.vertex3}),
                                             vertexCount);
                });
                continue;
            }
            ++report.triangles;
            const bool passable = (p.word0 & kPassable) != 0;
            report.passableTriangles += passable;
            if (materials_.materials()[material].visible()) {
                ++report.visibleTriangles;
            } else {
                ++report.invisibleTriangles;
                if (!options_.invisible) {
                    continue;
                }
            }
            if (target == nullptr) {
                if (material >= primitiveOf.size()) {
                    primitiveOf.resize(material + 1, -1);
                }
                if (primitiveOf[material] < 0) {
                    primitiveOf[material] = static_cast<int32_t>(mesh.primitives.size());
                    mesh.primitives.push_back({material, {}, {}});
                }
                // Room for the rest of the run.
                target = &mesh.primitives[primitiveOf[material]];
                target->indices.reserve(target->indices.size() + 3 * (end - polygon));
                target->passable.reserve(target->passable.size() + (end - polygon));
            }
            // The stored order winds against the normals: last corner first.
            target->indices.insert(target->indices.end(), {p.vertex3, p.vertex2, p.vertex1});
            target->passable.push_back(passable);
        }
    };
    for (size_t r = 0; r < runCount && polygon < polygonCount; ++r) {
        const MaterialRun run = data.MaterialRunAt(r);
        const size_t end = std::min(polygonCount, polygon + run.count);
        uint32_t material = 0;
        if (palette == nullptr) {
            material = materials.fallback;
        } else if (run.material >= palette->size() || (*palette)[run.material] < 0) {
            if (run.material >= palette->size()) {
                Skip(ModelSkipKind::kMaterialOutOfRange, [&] {
                    return Where(data) +
                           Format(
                               ": run %zu names material %u, beyond the palette's %zu; "
                               "its polygons are left untextured",
                               r, run.material, palette->size());
                });
            }
            material = materials.fallback;
        } else {
            material = static_cast<uint32_t>((*palette)[run.material]);
        }
        take(end, material);
    }
    if (polygon < polygonCount) {
        Skip(
            ModelSkipKind::kRunsShort,
            [&] {
                return Where(data) +
                       Format(
                           ": the material runs cover %zu of %zu polygons; the rest are "
                           "left untextured",
                           polygon, polygonCount);
            },
            polygonCount - polygon);
        take(polygonCount, materials.fallback);
    }
}

// Normals where the file has none (or a zero one): the mean of the faces around the vertex,
// weighted by their area; straight up where no face gives a direction.
void MeshBuilder::FillNormals(Mesh& mesh, bool storedNormals) {
    std::vector<Vec3> sums(mesh.positions.size());
    for (const Primitive& primitive : mesh.primitives) {
        for (size_t t = 0; t + 2 < primitive.indices.size(); t += 3) {
            const uint32_t* corner = primitive.indices.data() + t;
            // Uses the corners in their reversed order, so the face points to the same side as
            // stored normals do. It is deliberately not normalised: right-angled legs of 2 and 2
            // give length 4, legs of 1 and 1 give length 1, the same 4 to 1 ratio as the areas.
            const Vec3 face = Cross(Minus(mesh.positions[corner[1]], mesh.positions[corner[0]]),
                                    Minus(mesh.positions[corner[2]], mesh.positions[corner[0]]));
            for (int k = 0; k < 3; ++k) {
                Vec3& sum = sums[corner[k]];
                sum = {sum.x + face.x, sum.y + face.y, sum.z + face.z};
            }
        }
    }
    auto fill = [&](uint32_t i) {
        Vec3 n = sums[i];
        // Fails for a vertex that no kept triangle uses, for triangles without area, and where the
        // faces around it cancel out.
        if (!Normalise(n)) {
            n = {0.0f, 0.0f, 1.0f};
        }
        mesh.normals[i] = n;
    };
    if (!storedNormals) {
        mesh.normals.resize(mesh.positions.size());
        for (uint32_t i = 0; i < mesh.positions.size(); ++i) {
            fill(i);
        }
    } else {
        // Only the listed vertices are replaced; the other stored normals stay as read.
        for (uint32_t i : missingNormals_) {
            fill(i);
        }
    }
}

}  // namespace veldmark
