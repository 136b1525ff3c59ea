#include "model/surfaces.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>
#include <thread>

#include "base/available_cores.h"

namespace veldmark {

Mesh CollectSurfaces(const ZoneModel& model, SurfaceKind kind, std::string name) {
    Mesh merged;
    merged.name = std::move(name);
    // A mesh without primitives adds no vertices, so it does not count here. Colours go in for all
    // vertices or none, which keeps the list parallel to positions.
    const bool colours = std::all_of(model.meshes.begin(), model.meshes.end(), [](const Mesh& m) {
        return !m.colours.empty() || m.primitives.empty();
    });
    std::vector<int64_t> primitiveOf;  // by material; the collision mesh has one primitive
    std::vector<uint32_t> newIndex;
    constexpr uint32_t kUnused = UINT32_MAX;
    for (const Mesh& mesh : model.meshes) {
        // Starts afresh for each mesh: a vertex is shared between the triangles and primitives of
        // one mesh, never between meshes.
        newIndex.assign(mesh.positions.size(), kUnused);
        for (const Primitive& primitive : mesh.primitives) {
            const bool invisible = !model.materials[primitive.material].visible();
            if (kind == SurfaceKind::kInvisible && !invisible) {
                continue;
            }
            const uint32_t material =
                kind == SurfaceKind::kInvisible ? primitive.material : kNoMaterial;
            const size_t slot = kind == SurfaceKind::kInvisible ? material : 0;
            if (slot >= primitiveOf.size()) {
                primitiveOf.resize(slot + 1, -1);
            }
            for (size_t t = 0; t < primitive.triangleCount(); ++t) {
                if (kind == SurfaceKind::kCollision && primitive.passable[t] != 0) {
                    continue;
                }
                if (primitiveOf[slot] < 0) {
                    // Made when the first triangle is kept, so no primitive is left empty.
                    // Invisible materials 7 and 2, met in that order, become primitives 0 and 1.
                    primitiveOf[slot] = static_cast<int64_t>(merged.primitives.size());
                    merged.primitives.push_back({material, {}, {}});
                }
                Primitive& target = merged.primitives[static_cast<size_t>(primitiveOf[slot])];
                for (int k = 0; k < 3; ++k) {
                    const uint32_t index = primitive.indices[3 * t + k];
                    if (newIndex[index] == kUnused) {
                        newIndex[index] = static_cast<uint32_t>(merged.positions.size());
                        merged.positions.push_back(mesh.positions[index]);
                        merged.normals.push_back(mesh.normals[index]);
                        merged.uvs.push_back(mesh.uvs[index]);
                        if (colours) {
                            merged.colours.push_back(mesh.colours[index]);
                        }
                    }
                    target.indices.push_back(newIndex[index]);
                }
                target.passable.push_back(primitive.passable[t]);
            }
        }
    }
    return merged;
}

TextureFiles EncodeTextures(const ZoneModel& model, int compressionLevel, unsigned threads) {
    TextureFiles files;
    std::set<std::string> taken;
    for (const Texture& texture : model.textures) {
        std::string stem = texture.fileName.substr(0, texture.fileName.rfind('.'));
        for (char& c : stem) {
            const auto u = static_cast<unsigned char>(c);
            c = std::isalnum(u) || c == '-' || c == '_' ? static_cast<char>(std::tolower(u)) : '_';
        }
        if (stem.empty()) {
            stem = "texture";
        }
        const std::string kind = texture.keyed ? "_keyed" : texture.glow ? "_glow" : "";
        std::string name = stem + kind;
        for (int n = 2; !taken.insert(name).second; ++n) {
            name = stem + kind + "_" + std::to_string(n);
        }
        files.names.push_back(std::move(name));
    }
    files.pngs.resize(model.textures.size());
    if (threads == 0) {
        threads = std::min(AvailableCores(), 8u);
    }
    threads = std::min<unsigned>(threads, static_cast<unsigned>(model.textures.size()));
    std::atomic<size_t> next = 0;
    auto work = [&] {
        for (size_t i = next++; i < model.textures.size(); i = next++) {
            files.pngs[i] = EncodePng(model.textures[i].image, compressionLevel);
        }
    };
    std::vector<std::jthread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    return files;
}

}  // namespace veldmark
