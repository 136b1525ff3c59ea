#include "model/build_model.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "base/available_cores.h"
#include "base/in_parallel.h"
#include "base/text.h"
#include "model/materials.h"
#include "model/mesh_builder.h"
#include "wld/fragments/data22.h"
#include "wld/fragments/data30_31.h"
#include "wld/fragments/data36.h"
#include "wld/wld_file.h"

namespace veldmark {
namespace {

class ModelBuilder {
public:
    ModelBuilder(const WldFile& file, const ModelOptions& options, ModelResult& result)
        : file_(file),
          options_(options),
          result_(result),
          materials_(file, result.report),
          meshes_(file, options, materials_, result.report) {}

    void Build(const TextureSource& textures) {
        uint32_t region = 0;
        std::unordered_set<const Data36*> placed;
        std::vector<Job> jobs;  // the meshes to build, in the order of their regions
        for (const auto& fragment : file_.fragments) {
            if (!fragment || fragment->type != Data22::kType) {
                continue;
            }
            ++region;
            const auto* data22 = dynamic_cast<const Data22*>(fragment.get());
            const EQWldDataFragment* target = data22 != nullptr ? data22->mesh.target : nullptr;
            if (target == nullptr) {
                continue;
            }
            const auto* mesh =
                target->type == Data36::kType ? dynamic_cast<const Data36*>(target) : nullptr;
            if (mesh == nullptr) {
                Skip(ModelSkipKind::kMeshOfOtherType, [&] {
                    return file_.Locate(*data22) + ": the mesh reference names " +
                           file_.Locate(*target) + ", which is no mesh";
                });
                continue;
            }
            // World-space meshes placed twice would stand twice in the same place.
            if (!placed.insert(mesh).second) {
                Skip(ModelSkipKind::kMeshPlacedTwice, [&] {
                    return file_.Locate(*data22) + ": names " + file_.Locate(*mesh) +
                           ", which an earlier region places already";
                });
                continue;
            }
            if (meshes_.CentreIsFinite(*mesh)) {
                jobs.push_back({mesh, region, meshes_.MaterialsOf(*mesh)});
            }
        }
        BuildRegionMeshes(jobs);
        if (options_.textures) {
            materials_.LoadTextures(textures, options_.texturePixelBudget, options_.threads,
                                    result_.model.textures);
        }
        result_.model.materials = std::move(materials_.materials());
    }

private:
    struct Job {
        const Data36* mesh;
        uint32_t region;
        MeshBuilder::Materials materials;
    };

    // The meshes in pieces of consecutive meshes of about kPiecePolygons polygons, on the
    // threads the options allow, each piece with a builder and a report of its own; the
    // reports are added up in the order of the pieces, which is that of the meshes.
    void BuildRegionMeshes(const std::vector<Job>& jobs) {
        constexpr size_t kPiecePolygons = 32768;
        std::vector<size_t> starts;  // each piece's first job, then the end
        size_t polygons = kPiecePolygons;
        for (size_t j = 0; j < jobs.size(); ++j) {
            if (polygons >= kPiecePolygons) {
                starts.push_back(j);
                polygons = 0;
            }
            polygons += jobs[j].mesh->polygons.size();
        }
        starts.push_back(jobs.size());
        const size_t pieces = starts.size() - 1;
        std::vector<Mesh>& meshes = result_.model.meshes;
        const size_t first = meshes.size();
        meshes.resize(first + jobs.size());
        std::vector<ModelReport> reports(pieces);
        std::mutex telling;
        uint64_t total = 0;
        for (const Job& job : jobs) {
            total += job.mesh->polygons.size();
        }
        const unsigned most =
            options_.threads != 0 ? options_.threads : std::min(AvailableCores(), 8u);
        const uint64_t work =
            std::max<uint64_t>(1, total / std::max<uint64_t>(1, options_.polygonsPerThread));
        const auto threads = static_cast<unsigned>(std::min<uint64_t>(most, work));
        InParallel(pieces, threads, [&](size_t piece) {
            MeshBuilder builder(file_, options_, materials_, reports[piece]);
            for (size_t j = starts[piece]; j < starts[piece + 1]; ++j) {
                meshes[first + j] = builder.Build(*jobs[j].mesh, jobs[j].region, jobs[j].materials);
                if (options_.regionMeshBuilt) {
                    const std::lock_guard lock(telling);
                    options_.regionMeshBuilt(*jobs[j].mesh);
                }
            }
        });
        ModelReport& report = result_.report;
        for (const ModelReport& piece : reports) {
            report.meshes += piece.meshes;
            report.vertices += piece.vertices;
            report.triangles += piece.triangles;
            report.visibleTriangles += piece.visibleTriangles;
            report.invisibleTriangles += piece.invisibleTriangles;
            report.passableTriangles += piece.passableTriangles;
            for (const auto& skip : piece.skipped.entries()) {
                report.skipped.Add(skip.kind, skip.count, [&] { return skip.first; });
            }
        }
    }

    // The text comes as a callable and is passed on without being run here. The callers' lambdas
    // capture loop variables by reference, so they must not be kept beyond the call.
    template <typename Describe>
    void Skip(ModelSkipKind kind, Describe&& describe, uint64_t count = 1) {
        result_.report.skipped.Add(kind, count, std::forward<Describe>(describe));
    }

    const WldFile& file_;
    const ModelOptions& options_;
    ModelResult& result_;
    // Must stay declared before meshes_, whose constructor receives it: members are initialised in
    // the order of declaration.
    MaterialTable materials_;
    MeshBuilder meshes_;
};

}  // namespace

// A kind not listed here counts as the zone's own, so a new object or light kind must be added.
// kModelNotFound also gives false.
bool ConcernsObjects(ModelSkipKind kind) {
    switch (kind) {
        case ModelSkipKind::kPlacementUnreadable:
        case ModelSkipKind::kPlacementNotFinite:
        case ModelSkipKind::kPlacementWithoutModel:
        case ModelSkipKind::kModelChainBroken:
        case ModelSkipKind::kModelNeedsSkeleton:
        case ModelSkipKind::kModelOfOtherKind:
        case ModelSkipKind::kLightUnreadable:
        case ModelSkipKind::kLightWithoutSource:
        case ModelSkipKind::kLightNotFinite:
        case ModelSkipKind::kLightWithoutReach:
            return true;
        default:
            return false;
    }
}

// Bitmaps that cannot be had leave their materials untextured, and placements, models and
// lights that lead nowhere are left out: the model is whole without them. What a file gets
// wrong in its meshes and materials, and a model asked for that is not there, are failures.
bool IsWarning(ModelSkipKind kind) {
    switch (kind) {
        case ModelSkipKind::kBitmapMissing:
        case ModelSkipKind::kBitmapUndecodable:
        case ModelSkipKind::kTextureBudgetSpent:
            return true;
        default:
            return ConcernsObjects(kind);
    }
}

bool OnlyWarnings(const ModelReport& report) {
    return std::all_of(report.skipped.entries().begin(), report.skipped.entries().end(),
                       [](const auto& skip) { return IsWarning(skip.kind); });
}

// Several kinds share a phrase, so the phrase alone does not identify the kind. Without a default
// case, a compiler can warn when a new kind has none.
const char* CountNoun(ModelSkipKind kind) {
    switch (kind) {
        case ModelSkipKind::kMeshOfOtherType:
            return "such mesh references skipped";
        case ModelSkipKind::kMeshPlacedTwice:
            return "regions skipped";
        case ModelSkipKind::kCentreNotFinite:
            return "meshes left out";
        case ModelSkipKind::kNoPalette:
            return "meshes without a palette";
        case ModelSkipKind::kMaterialOfOtherType:
            return "such palette entries";
        case ModelSkipKind::kMaterialOutOfRange:
            return "such runs";
        case ModelSkipKind::kRunsShort:
            return "polygons without a material";
        case ModelSkipKind::kPolygonDropped:
            return "such polygons dropped";
        case ModelSkipKind::kUvsWrongLength:
        case ModelSkipKind::kNormalsWrongLength:
        case ModelSkipKind::kColoursWrongLength:
            return "such lists left out";
        case ModelSkipKind::kTextureChainBroken:
            return "such texture chains";
        case ModelSkipKind::kNoFrames:
            return "texture lists without frames";
        case ModelSkipKind::kBitmapMissing:
            return "bitmaps missing";
        case ModelSkipKind::kBitmapUndecodable:
            return "bitmaps not decoded";
        case ModelSkipKind::kTextureBudgetSpent:
            return "bitmaps left out";
        case ModelSkipKind::kPlacementUnreadable:
        case ModelSkipKind::kPlacementNotFinite:
        case ModelSkipKind::kPlacementWithoutModel:
            return "such placements left out";
        case ModelSkipKind::kModelChainBroken:
        case ModelSkipKind::kModelNeedsSkeleton:
        case ModelSkipKind::kModelOfOtherKind:
            return "such models left out";
        case ModelSkipKind::kModelNotFound:
            return "models asked for";
        case ModelSkipKind::kLightUnreadable:
        case ModelSkipKind::kLightWithoutSource:
        case ModelSkipKind::kLightNotFinite:
        case ModelSkipKind::kLightWithoutReach:
            return "such lights left out";
    }
    // Reached only by a value that is none of the enumerators.
    return "skipped";
}

size_t Mesh::triangleCount() const {
    size_t count = 0;
    for (const Primitive& primitive : primitives) {
        count += primitive.triangleCount();
    }
    return count;
}

ModelResult BuildZoneModel(const WldFile& file, const TextureSource& textures,
                           const ModelOptions& options) {
    ModelResult result;
    // The builder is a temporary that fills result through its reference and is gone before the
    // return.
    ModelBuilder(file, options, result).Build(textures);
    return result;
}

}  // namespace veldmark
