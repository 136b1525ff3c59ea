#include "wavefront/obj_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "base/text.h"
#include "io/output_set.h"

namespace veldmark {
namespace {

// Names in OBJ and MTL end at white space: it becomes '_'.
std::string Word(const std::string& name) {
    std::string word = name.empty() ? "unnamed" : name;
    for (char& c : word) {
        if (static_cast<unsigned char>(c) <= ' ') {
            c = '_';
        }
    }
    return word;
}

// Text with numbers in their shortest form that reads back to the same float.
class Text {
public:
    explicit Text(std::string& out) : out_(out) {}

    Text& operator<<(std::string_view text) {
        out_.append(text);
        return *this;
    }
    Text& operator<<(char c) {
        out_.push_back(c);
        return *this;
    }
    Text& operator<<(float value) {
        char buffer[32];
        // -0 reads as 0: one spelling of zero.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value == 0 ? 0.0f : value);
        out_.append(buffer, end.ptr);
        return *this;
    }
    Text& operator<<(uint64_t value) {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, end.ptr);
        return *this;
    }

private:
    std::string& out_;
};

class ObjBuilder {
public:
    ObjBuilder(const ZoneModel& model, const TextureFiles& textures, const ObjOptions& options,
               const std::string& baseName)
        : model_(model), textures_(textures), options_(options), baseName_(baseName) {}

    ObjAsset Build() {
        asset_.obj.reserve(64 * 1024);
        asset_.mtl = "# Veldmark 1.1\n";
        Text obj(asset_.obj);
        obj << "# Veldmark 1.1\nmtllib " << baseName_ << ".mtl\n";
        for (const Mesh& mesh : model_.meshes) {
            asset_.objects += AddMesh(mesh, false);
        }
        if (options_.invisible) {
            AddMesh(CollectSurfaces(model_, SurfaceKind::kInvisible, "invisible"), true);
        }
        if (options_.collision) {
            AddMesh(CollectSurfaces(model_, SurfaceKind::kCollision, "collision"), true);
        }
        uint64_t placed = 0;
        for (const Placement& placement : model_.placements) {
            const uint64_t vertices = VerticesOf(placement);
            if (vertices >
                options_.placedVertexBudget - std::min(placed, options_.placedVertexBudget)) {
                asset_.skipped.Add(ObjSkipKind::kPlacementOverBudget, 1, [&] {
                    return Format(
                        "the placement of %s (fragment %u) is left out of the OBJ: its %llu "
                        "vertices would pass its budget of %llu placed vertices (glTF writes each "
                        "model once and places them all)",
                        model_.objectModels[placement.model].name.c_str(), placement.fragment,
                        static_cast<unsigned long long>(vertices),
                        static_cast<unsigned long long>(options_.placedVertexBudget));
                });
                continue;
            }
            placed += vertices;
            asset_.placements += AddPlacement(placement);
        }
        asset_.materials = static_cast<uint32_t>(written_.size());
        asset_.textures = static_cast<uint32_t>(asset_.images.size());
        return std::move(asset_);
    }

private:
    // The primitives of the mesh that are written: none of invisible materials, unless merged.
    std::vector<const Primitive*> Written(const Mesh& mesh, bool merged) const {
        std::vector<const Primitive*> written;
        for (const Primitive& primitive : mesh.primitives) {
            if (!primitive.indices.empty() &&
                (merged || model_.materials[primitive.material].visible())) {
                written.push_back(&primitive);
            }
        }
        return written;
    }

    bool AddMesh(const Mesh& mesh, bool merged) {
        const std::vector<const Primitive*> written = Written(mesh, merged);
        if (written.empty()) {
            return false;
        }
        Text(asset_.obj) << "o " << Word(mesh.name) << '\n';
        AddVertices(mesh, written, nullptr);
        return true;
    }

    uint64_t VerticesOf(const Placement& placement) const {
        uint64_t vertices = 0;
        if (placement.model < model_.objectModels.size()) {
            for (const Mesh& mesh : model_.objectModels[placement.model].meshes) {
                vertices += mesh.positions.size();
            }
        }
        return vertices;
    }

    // The model's triangles where the placement puts them, as an object of their own named
    // after the model and the placement's fragment.
    bool AddPlacement(const Placement& placement) {
        if (placement.model >= model_.objectModels.size()) {
            return false;
        }
        const ObjectModel& object = model_.objectModels[placement.model];
        const PlacementTransform transform(placement);
        bool named = false;
        for (const Mesh& mesh : object.meshes) {
            const std::vector<const Primitive*> written = Written(mesh, false);
            if (written.empty()) {
                continue;
            }
            if (!named) {
                Text obj(asset_.obj);
                obj << "o " << Word(object.name);
                if (placement.fragment != 0) {
                    obj << '_' << uint64_t{placement.fragment};
                }
                obj << '\n';
                named = true;
            }
            AddVertices(mesh, written, &transform);
        }
        return named;
    }

    // The mesh's `v`, `vt` and `vn`, moved by `transform` when there is one, and the faces of
    // the written primitives, a `usemtl` each.
    void AddVertices(const Mesh& mesh, const std::vector<const Primitive*>& written,
                     const PlacementTransform* transform) {
        Text obj(asset_.obj);
        for (const Vec3& local : mesh.positions) {
            const Vec3 p = transform != nullptr ? transform->Point(local) : local;
            obj << "v " << p.x << ' ' << p.y << ' ' << p.z << '\n';
        }
        for (const Vec2& uv : mesh.uvs) {
            obj << "vt " << uv.u << ' ' << uv.v << '\n';
        }
        for (const Vec3& local : mesh.normals) {
            const Vec3 n = transform != nullptr ? transform->Normal(local) : local;
            obj << "vn " << n.x << ' ' << n.y << ' ' << n.z << '\n';
        }
        // A mirrored placement turns the corners' order round with the normals.
        const bool reversed = transform != nullptr && transform->mirrors();
        for (const Primitive* primitive : written) {
            obj << "usemtl " << MaterialName(primitive->material) << '\n';
            for (size_t i = 0; i < primitive->indices.size(); i += 3) {
                obj << 'f';
                for (int k = 0; k < 3; ++k) {
                    const uint64_t index = first_ + primitive->indices[i + (reversed ? 2 - k : k)];
                    obj << ' ' << index << '/' << index << '/' << index;
                }
                obj << '\n';
            }
            asset_.triangles += primitive->triangleCount();
        }
        first_ += mesh.positions.size();
    }

    // The MTL name of a model material, its entry written when first used.
    const std::string& MaterialName(uint32_t index) {
        if (const auto found = written_.find(index); found != written_.end()) {
            return found->second;
        }
        Text mtl(asset_.mtl);
        if (index == kNoMaterial) {
            mtl << "\nnewmtl collision\nKa 0 0 0\nKd 0.5 0.5 0.5\nKs 0 0 0\nd 1\nillum 1\n";
            return written_.emplace(index, "collision").first->second;
        }
        const Material& material = model_.materials[index];
        const std::string name = Word(material.name);
        float opacity = material.opacity;
        if (material.method == RenderMethod::kInvisible) {
            opacity = 0.25f;
        }
        mtl << "\nnewmtl " << name << "\nKa 0 0 0\nKd 1 1 1\nKs 0 0 0\nd " << opacity
            << "\nillum 1\n";
        // A texture without a PNG file (its encoding failed) is left out.
        if (!material.frames.empty() && material.frames.front() < textures_.pngs.size() &&
            !textures_.pngs[material.frames.front()].empty()) {
            const uint32_t texture = material.frames.front();
            const std::string file = baseName_ + "_" + textures_.names.at(texture) + ".png";
            mtl << "map_Kd " << file << '\n';
            if (material.method == RenderMethod::kMasked ||
                material.method == RenderMethod::kAdditive) {
                mtl << "map_d " << file << '\n';
            }
            if (images_.emplace(texture, true).second) {
                asset_.images.emplace_back(file, &textures_.pngs.at(texture));
            }
        }
        return written_.emplace(index, name).first->second;
    }

    const ZoneModel& model_;
    const TextureFiles& textures_;
    const ObjOptions& options_;
    const std::string& baseName_;
    ObjAsset asset_;
    uint64_t first_ = 1;  // the number of the mesh's first vertex
    std::map<uint32_t, std::string> written_;
    std::map<uint32_t, bool> images_;
};

}  // namespace

const char* CountNoun(ObjSkipKind kind) {
    switch (kind) {
        case ObjSkipKind::kPlacementOverBudget:
            return "placements left out of the OBJ";
    }
    return "skipped";
}

ObjAsset MakeObj(const ZoneModel& model, const TextureFiles& textures, const ObjOptions& options,
                 const std::string& baseName) {
    return ObjBuilder(model, textures, options, baseName).Build();
}

Result<ObjReport, OutputError> WriteObj(const ZoneModel& model, const TextureFiles& textures,
                                        const std::filesystem::path& target,
                                        const ObjOptions& options) {
    const std::string baseName = target.stem().string();
    const ObjAsset asset = MakeObj(model, textures, options, baseName);
    const std::filesystem::path folder = target.parent_path();
    OutputSet files;
    for (const auto& [name, png] : asset.images) {
        files.Add(folder / name, *png);
    }
    files.Add(folder / (baseName + ".mtl"), asset.mtl);
    files.Add(target, asset.obj);  // last: it names the others
    if (OutputResult written = files.Commit(); !written.ok()) {
        return written;
    }
    return asset.report();
}

}  // namespace veldmark
