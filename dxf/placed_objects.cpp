#include "dxf/placed_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dxf/group_text.h"
#include "dxf/insert_frame.h"
#include "model/materials.h"

namespace veldmark {
namespace {

bool Finite(const Vec3& point) {
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

bool Within(const Box& box, const Vec3& point) {
    return point.x >= box.min.x && point.x <= box.max.x && point.y >= box.min.y &&
           point.y <= box.max.y && point.z >= box.min.z && point.z <= box.max.z;
}

// One triangle of an object model, its corners in the primitive's order.
struct ModelTriangle {
    // These point into the zone model, so a triangle is good only while the model stays as it is.
    const Mesh& mesh;
    const Primitive& primitive;
    const uint32_t* corners;
    uint32_t key;

    const Vec3& Corner(int k) const { return mesh.positions[corners[k]]; }
    bool finite() const { return Finite(Corner(0)) && Finite(Corner(1)) && Finite(Corner(2)); }
};

// Calls visit(triangle) for each triangle of `object` in the order its block holds them: mesh
// by mesh, primitive by primitive, each primitive's in its order.
template <typename Visit>
void ForEachTriangle(const ObjectModel& object, const LayerKeys& keys, Visit&& visit) {
    for (const Mesh& mesh : object.meshes) {
        for (const Primitive& primitive : mesh.primitives) {
            for (size_t t = 0; t < primitive.triangleCount(); ++t) {
                const bool passable = t < primitive.passable.size() && primitive.passable[t] != 0;
                visit(ModelTriangle{mesh, primitive, primitive.indices.data() + 3 * t,
                                    keys.Of(primitive.material, passable)});
            }
        }
    }
}

// The block of `object`: its faces counted, their keys marked used, their corners gathered.
ObjectBlock BlockOf(const ZoneModel& model, uint32_t index, const LayerKeys& keys,
                    PlacedObjects& objects) {
    const ObjectModel& object = model.objectModels[index];
    ObjectBlock block;
    block.model = index;
    std::vector<bool> taken;
    const Mesh* takenOf = nullptr;
    ForEachTriangle(object, keys, [&](const ModelTriangle& triangle) {
        auto described = [&] {
            return object.name + ": the triangle " +
                   DescribeCorners(triangle.Corner(0), triangle.Corner(1), triangle.Corner(2));
        };
        // Tested before anything is counted, so that a triangle left out marks no key and adds no
        // corner. WriteBlockFaces makes the same test, which keeps the faces written equal to the
        // faces counted.
        if (!triangle.finite()) {
            objects.skipped.Add(DxfSkipKind::kNotFinite, 1, [&] {
                return described() + " has a corner that is no finite number: left out";
            });
            return;
        }
        if (triangle.key == keys.unknown()) {
            objects.skipped.Add(DxfSkipKind::kMaterialUnknown, 1, [&] {
                return described() +
                       Format(" is of material %u, which the zone model does not hold: on layer 0",
                              triangle.primitive.material);
            });
        }
        objects.used[triangle.key] = true;
        ++block.faces;
        // Indices start from 0 again in each mesh, so the flags start afresh when the mesh
        // changes. Two points at the same place but of different index are both kept.
        if (takenOf != &triangle.mesh) {
            takenOf = &triangle.mesh;
            taken.assign(triangle.mesh.positions.size(), false);
        }
        for (int k = 0; k < 3; ++k) {
            if (!taken[triangle.corners[k]]) {
                taken[triangle.corners[k]] = true;
                block.corners.push_back(triangle.Corner(k));
            }
        }
    });
    return block;
}

// The text of a block's corners, each distinct corner of a mesh formatted once, as the zone's
// faces have theirs: its three groups as corner 0 (" 10\nx\n 20\ny\n 30\nz\n"), numbered for
// each use by the second column of its codes.
class BlockCorners {
public:
    explicit BlockCorners(const PlacementTransform* transform) : transform_(transform) {}

    void Put(GroupText& text, const Mesh& mesh, uint32_t index, int number) {
        if (mesh_ != &mesh) {
            mesh_ = &mesh;
            texts_.clear();
            of_.assign(mesh.positions.size(), kNone);
        }
        if (of_[index] == kNone) {
            of_[index] = static_cast<uint32_t>(corners_.size());
            const auto start = static_cast<uint32_t>(texts_.size());
            GroupText made(texts_);
            const Vec3 p = transform_ != nullptr ? transform_->Point(mesh.positions[index])
                                                 : mesh.positions[index];
            Corner corner{start, 0, 0, 0};
            made.Real(10, p.x);
            corner.y = static_cast<uint8_t>(texts_.size() - start);
            made.Real(20, p.y);
            corner.z = static_cast<uint8_t>(texts_.size() - start);
            made.Real(30, p.z);
            corner.length = static_cast<uint8_t>(texts_.size() - start);
            corners_.push_back(corner);
        }
        const Corner& corner = corners_[of_[index]];
        char numbered[3 * kLongestGroup];
        std::memcpy(numbered, texts_.data() + corner.start, corner.length);
        const auto digit = static_cast<char>('0' + number);
        numbered[2] = numbered[corner.y + 2] = numbered[corner.z + 2] = digit;
        text.Groups(std::string_view(numbered, corner.length));
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    // A code's line and a float's: "-1.17549435e-38" is the longest.
    static constexpr size_t kLongestGroup = 4 + 16 + 1;
    // The offsets count from start and fit a byte, as three groups take at most 3 * 21 = 63 bytes.
    struct Corner {
        uint32_t start;  // in texts_
        uint8_t y;       // where its second and third groups start
        uint8_t z;
        uint8_t length;
    };

    const PlacementTransform* transform_;
    const Mesh* mesh_ = nullptr;
    std::string texts_;
    std::vector<Corner> corners_;
    std::vector<uint32_t> of_;  // the corner of each of the mesh's points, or kNone
};

}  // namespace

std::string BlockName(std::string_view model) {
    constexpr std::string_view kModel = "_ACTORDEF";
    // The name must be longer than the ending: one that is just "_ACTORDEF" keeps it rather than
    // becoming empty, and the subtraction below cannot wrap. The ending matches in either case, so
    // "Pine_ActorDef" gives "Pine".
    if (model.size() > kModel.size() &&
        UpperCase(model.substr(model.size() - kModel.size())) == kModel) {
        model.remove_suffix(kModel.size());
    }
    return SymbolName(model);
}

Box PlacedObjects::StandingIn(const Box& zone, const std::vector<Placement>& placements) const {
    if (zone.empty) {
        return box;
    }
    Box standing;
    for (const Insert& insert : inserts) {
        // The placement's point decides, not the box: an insert that stands inside adds its whole
        // box, parts beyond the zone included, and one that only reaches in adds nothing.
        if (Within(zone, placements[insert.placement].position)) {
            standing.Add(insert.box);
        }
    }
    return standing;
}

PlacedObjects PlaceObjects(const ZoneModel& model, const LayerKeys& keys) {
    PlacedObjects objects;
    objects.used.assign(keys.count(), false);
    // The block of each object model, once the inserts are known: -1 for none.
    std::vector<int64_t> blockOf(model.objectModels.size(), -1);
    for (uint32_t p = 0; p < model.placements.size(); ++p) {
        const Placement& placement = model.placements[p];
        auto leftOut = [&](DxfSkipKind kind, const std::string& why) {
            objects.skipped.Add(kind, 1, [&] {
                return Format("placement %u (fragment %u) ", p, placement.fragment) + why +
                       ": left out";
            });
        };
        if (placement.model >= model.objectModels.size()) {
            leftOut(DxfSkipKind::kPlacementWithoutModel,
                    Format("places object model %u of the zone model's %zu", placement.model,
                           model.objectModels.size()));
            continue;
        }
        const std::string& name = model.objectModels[placement.model].name;
        if (!Finite(placement.position)) {
            const Vec3& at = placement.position;
            leftOut(DxfSkipKind::kPlacementNotFinite,
                    Format("of %s stands at (%g, %g, %g)", name.c_str(), at.x, at.y, at.z));
            continue;
        }
        if (placement.boundedScale() == 0) {
            leftOut(DxfSkipKind::kPlacementOfNoSize,
                    "of " + name + " has scale 0 and draws nothing");
            continue;
        }
        blockOf[placement.model] = 0;
        // The insert holds its model's index in block until the last loop puts the block's index
        // there. With four models and placements of 3, 1 and 3, blockOf is now -1, 0, -1, 0;
        // making the blocks turns it into -1, 0, -1, 1, and the inserts end with blocks 1, 0 and
        // 1.
        objects.inserts.push_back({p, placement.model, {}});
    }

    UniqueNames names;
    for (uint32_t m = 0; m < model.objectModels.size(); ++m) {
        if (blockOf[m] < 0) {
            continue;
        }
        blockOf[m] = static_cast<int64_t>(objects.blocks.size());
        // A placed model whose triangles are all left out still gets a block, with no faces, so
        // that every insert has one to name.
        ObjectBlock block = BlockOf(model, m, keys, objects);
        block.name = names.Make(BlockName(model.objectModels[m].name));
        objects.faces += block.faces;
        objects.blocks.push_back(std::move(block));
    }
    for (PlacedObjects::Insert& insert : objects.inserts) {
        insert.block = static_cast<uint32_t>(blockOf[insert.block]);
        const Placement& placement = model.placements[insert.placement];
        const PlacementTransform transform(placement);
        // The corners are transformed one by one because a box round a turned box can be larger
        // than the object.
        for (const Vec3& corner : objects.blocks[insert.block].corners) {
            insert.box.Add(transform.Point(corner));
        }
        objects.box.Add(insert.box);
    }
    return objects;
}

void WriteBlockFaces(GroupText& text, const ZoneModel& model, const ObjectBlock& block,
                     const LayerKeys& keys, const LayerTable& layers, uint64_t handle,
                     uint64_t owner, const PlacementTransform* transform) {
    BlockCorners corners(transform);
    ForEachTriangle(model.objectModels[block.model], keys, [&](const ModelTriangle& triangle) {
        if (!triangle.finite()) {
            return;
        }
        text.Text(0, "3DFACE").Handle(5, handle++).Handle(330, owner).Text(100, "AcDbEntity");
        text.Text(8, layers.layers[layers.ofKey[triangle.key]].name).Text(100, "AcDbFace");
        for (int k = 0; k < 4; ++k) {
            corners.Put(text, triangle.mesh, triangle.corners[k < 3 ? k : 2], k);
        }
    });
}

std::vector<PolyfaceMesh> BlockPolyfaces(const ZoneModel& model, const ObjectBlock& block,
                                         const LayerKeys& keys, const LayerTable& layers,
                                         const PlacementTransform* transform) {
    PolyfaceBuilder meshes;
    ForEachTriangle(model.objectModels[block.model], keys, [&](const ModelTriangle& triangle) {
        if (!triangle.finite()) {
            return;
        }
        Vec3 corners[3];
        for (int k = 0; k < 3; ++k) {
            corners[k] =
                transform != nullptr ? transform->Point(triangle.Corner(k)) : triangle.Corner(k);
        }
        meshes.Add(layers.ofKey[triangle.key], corners[0], corners[1], corners[2]);
    });
    return meshes.Take();
}

void WriteInsert(GroupText& text, const Placement& placement, std::string_view block,
                 uint64_t handle, uint64_t owner, std::string_view layer) {
    const InsertFrame frame = InsertFrameOf(placement);
    text.Text(0, "INSERT").Handle(5, handle).Handle(330, owner).Text(100, "AcDbEntity");
    text.Text(8, layer).Text(100, "AcDbBlockReference").Text(2, block);
    // An upright insert has the world's axes, so its position goes out as it stands and code 210
    // is left at its default, (0, 0, 1). Otherwise the point and the angle are in the axes that
    // the extrusion sets, and mean nothing without it.
    if (frame.upright) {
        // The model's floats, in their own shortest text.
        text.Real(10, placement.position.x).Real(20, placement.position.y);
        text.Real(30, placement.position.z);
    } else {
        text.Point(10, frame.point[0], frame.point[1], frame.point[2]);
    }
    // PlaceObjects tests this same bounded scale for 0, so the inserts it lists are not written
    // with scale 0.
    const float scale = placement.boundedScale();
    text.Real(41, scale).Real(42, scale).Real(43, scale);
    if (frame.upright) {
        text.Real(50, static_cast<float>(frame.angle));
    } else {
        text.Real(50, frame.angle);
        text.Point(210, frame.extrusion[0], frame.extrusion[1], frame.extrusion[2]);
    }
}

}  // namespace veldmark
