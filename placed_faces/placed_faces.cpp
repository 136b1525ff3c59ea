#include "placed_faces/placed_faces.h"

#include "scene/corner_texts.h"
#include "scene/text_file.h"
#include "scene/text_sink.h"

namespace veldmark {
namespace {

// The room one triangle's text may take: three corners at their longest and the fixed lines.
constexpr size_t kTriangleBytes = 3 * (SeparatedPoint<' '>::kLongest + 3) + 16;

template <bool kObj>
char* PutTriangle(char* out, const std::array<Vec3, 3>& corners) {
    if constexpr (!kObj) {
        out = PutLiteral(out, "3DFACE\n");
    }
    for (const Vec3& corner : corners) {
        if constexpr (kObj) {
            out = PutLiteral(out, "v ");
        }
        out = SeparatedPoint<(kObj ? ' ' : ',')>::Put(out, corner);
        *out++ = '\n';
    }
    if constexpr (kObj) {
        return PutLiteral(out, "f -3 -2 -1\n\n\n");
    }
    return PutLiteral(out, "\n\n");
}

// A model name as one OBJ word: white space becomes '_'.
std::string GroupName(const std::string& name) {
    std::string word = name.empty() ? "unnamed" : name;
    for (char& c : word) {
        if (static_cast<unsigned char>(c) <= ' ') {
            c = '_';
        }
    }
    return word;
}

template <bool kObj>
PlacedFacesReport WriteAll(const ZoneModel& model, TextSink& out) {
    PlacedFacesReport report;
    for (const Placement& placement : model.placements) {
        if (placement.model >= model.objectModels.size()) {
            continue;
        }
        const ObjectModel& object = model.objectModels[placement.model];
        const PlacementTransform transform(placement);
        bool begun = false;
        for (const Mesh& mesh : object.meshes) {
            for (const Primitive& primitive : mesh.primitives) {
                if (primitive.material >= model.materials.size() ||
                    !model.materials[primitive.material].visible()) {
                    continue;
                }
                for (size_t i = 0; i + 2 < primitive.indices.size(); i += 3) {
                    std::array<Vec3, 3> corners;
                    bool inside = true;
                    for (int k = 0; k < 3; ++k) {
                        const uint32_t index = primitive.indices[i + k];
                        inside = inside && index < mesh.positions.size();
                        if (inside) {
                            corners[k] = transform.Point(mesh.positions[index]);
                        }
                    }
                    if (!inside) {
                        continue;
                    }
                    if (transform.mirrors()) {
                        std::swap(corners[1], corners[2]);
                    }
                    if (!begun) {
                        begun = true;
                        ++report.placements;
                        if constexpr (kObj) {
                            out.Write("g " + GroupName(object.name) + "\n");
                        }
                    }
                    char* at = out.Reserve(kTriangleBytes);
                    out.Commit(PutTriangle<kObj>(at, corners));
                    ++report.triangles;
                }
            }
        }
    }
    return report;
}

}  // namespace

bool HasPlacedFaces(const ZoneModel& model) {
    for (const Placement& placement : model.placements) {
        if (placement.model >= model.objectModels.size()) {
            continue;
        }
        for (const Mesh& mesh : model.objectModels[placement.model].meshes) {
            for (const Primitive& primitive : mesh.primitives) {
                if (primitive.triangleCount() != 0 && primitive.material < model.materials.size() &&
                    model.materials[primitive.material].visible()) {
                    return true;
                }
            }
        }
    }
    return false;
}

PlacedFacesReport WritePlacedFaces(const ZoneModel& model, ExportFormat format, TextSink& out) {
    return format == ExportFormat::kObj ? WriteAll<true>(model, out) : WriteAll<false>(model, out);
}

Result<PlacedFacesReport, OutputError> WritePlacedFaces(const ZoneModel& model, ExportFormat format,
                                                        const std::filesystem::path& target) {
    return WriteTextFile(target,
                         [&](TextSink& out) { return WritePlacedFaces(model, format, out); });
}

}  // namespace veldmark
