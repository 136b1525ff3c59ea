// The whole path from bytes to text: load, dump every fragment, build the tree, and write it
// in both formats; the placements and lights that a file may hold; the zone model, written as
// GLB, glTF and textured OBJ in memory: of the file alone, with the file as its own placements,
// object models and lights, and as a file of models laid out; and the DXF drawing of the tree
// on the model's layers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "dxf/dxf_writer.h"
#include "fuzz/fuzz_support.h"
#include "gltf/gltf_writer.h"
#include "model/build_model.h"
#include "objects/placements.h"
#include "scene/scene.h"
#include "scene/text_sink.h"
#include "tools/whole_path.h"
#include "tools/zone_generator.h"
#include "wavefront/obj_writer.h"

namespace {

bool Finite(const veldmark::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every index in range, every number finite, every list as long as the positions.
void CheckMesh(const veldmark::ZoneModel& model, const veldmark::Mesh& mesh) {
    VELDMARK_FUZZ_CHECK(mesh.normals.size() == mesh.positions.size());
    VELDMARK_FUZZ_CHECK(mesh.uvs.size() == mesh.positions.size());
    VELDMARK_FUZZ_CHECK(mesh.colours.empty() || mesh.colours.size() == mesh.positions.size());
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        VELDMARK_FUZZ_CHECK(Finite(mesh.positions[i]) && Finite(mesh.normals[i]));
        VELDMARK_FUZZ_CHECK(std::isfinite(mesh.uvs[i].u) && std::isfinite(mesh.uvs[i].v));
    }
    for (const veldmark::Primitive& primitive : mesh.primitives) {
        VELDMARK_FUZZ_CHECK(primitive.material < model.materials.size());
        VELDMARK_FUZZ_CHECK(primitive.indices.size() == 3 * primitive.passable.size());
        for (uint32_t index : primitive.indices) {
            VELDMARK_FUZZ_CHECK(index < mesh.positions.size());
        }
    }
}

void CheckModel(const veldmark::ZoneModel& model) {
    for (const veldmark::Mesh& mesh : model.meshes) {
        CheckMesh(model, mesh);
    }
    for (const veldmark::Material& material : model.materials) {
        for (uint32_t frame : material.frames) {
            VELDMARK_FUZZ_CHECK(frame < model.textures.size());
        }
    }
    for (const veldmark::ObjectModel& object : model.objectModels) {
        for (const veldmark::Mesh& mesh : object.meshes) {
            CheckMesh(model, mesh);
        }
    }
    for (const veldmark::Placement& placement : model.placements) {
        VELDMARK_FUZZ_CHECK(placement.model < model.objectModels.size());
        const veldmark::PlacementTransform transform(placement);
        for (const veldmark::Mesh& mesh : model.objectModels[placement.model].meshes) {
            for (const veldmark::Vec3& p : mesh.positions) {
                VELDMARK_FUZZ_CHECK(Finite(transform.Point(p)));
            }
        }
        const veldmark::Quaternion q = placement.rotation();
        VELDMARK_FUZZ_CHECK(std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1) < 1e-5);
    }
    for (const veldmark::Light& light : model.lights) {
        VELDMARK_FUZZ_CHECK(Finite(light.position) && light.radius > 0);
    }
}

// The model's files in memory, with every option.
void Write(const veldmark::ModelResult& built) {
    using namespace veldmark;
    const TextureFiles textures = EncodeTextures(built.model, 1, 1);
    for (bool binary : {true, false}) {
        GltfOptions options;
        options.binary = binary;
        options.invisible = options.vertexColours = options.collision = true;
        const GltfAsset asset = MakeGltf(built.model, textures, options, "zone");
        VELDMARK_FUZZ_CHECK(GlbBytes(asset).size() % 4 == 0);
        VELDMARK_FUZZ_CHECK(asset.triangles >= built.report.visibleTriangles);
        VELDMARK_FUZZ_CHECK(asset.placements <= built.model.placements.size());
    }
    const ObjAsset obj =
        MakeObj(built.model, textures, {.invisible = true, .collision = true}, "zone");
    VELDMARK_FUZZ_CHECK(obj.placements <= built.model.placements.size());
}

// Every value of a group code of reals (10 to 59, 110 to 149, 210 to 239) is a finite number.
bool RealsAreFinite(const std::string& drawing) {
    size_t at = 0;
    while (at < drawing.size()) {
        const size_t codeEnd = drawing.find('\n', at);
        const size_t valueEnd = drawing.find('\n', codeEnd + 1);
        if (codeEnd == std::string::npos || valueEnd == std::string::npos) {
            return false;
        }
        const int code = std::atoi(drawing.c_str() + at);
        if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) ||
            (code >= 210 && code <= 239)) {
            const std::string value = drawing.substr(codeEnd + 1, valueEnd - codeEnd - 1);
            char* end = nullptr;
            const double number = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !std::isfinite(number)) {
                return false;
            }
        }
        at = valueEnd + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veldmark;
    const WholePathResult result = RunWholePath(std::span(data, size));
    VELDMARK_FUZZ_CHECK(result.treeBuilt == result.exportRootSet);
    VELDMARK_FUZZ_CHECK(result.scrWritten && result.objWritten);
    VELDMARK_FUZZ_CHECK(result.scrVertices == result.objVertices);
    VELDMARK_FUZZ_CHECK(static_cast<uint32_t>(result.scrVertices) == 3 * result.triangles);

    // One loaded file for the model and the drawing's tree, as the drawing's export has it.
    Scene scene;
    const WldFile& file = scene.loadedFile;
    scene.loadedFile.Load(std::span(data, size));
    ReadPlacements(file);
    ReadLights(file);

    const ModelResult built =
        BuildZoneModel(file, FindSampleBitmap, {.invisible = true, .vertexColours = true});
    CheckModel(built.model);
    VELDMARK_FUZZ_CHECK(built.report.visibleTriangles + built.report.invisibleTriangles ==
                        built.report.triangles);
    Write(built);

    // The drawing: every finite triangle of the tree, and no number that is not finite.
    scene.BuildTree({.writersOnly = true});
    std::string drawing;
    TextSink out(&drawing);
    const DxfReport drawn = WriteDxf(scene, built.model, out, {.threads = 1});
    VELDMARK_FUZZ_CHECK(out.Finish());
    VELDMARK_FUZZ_CHECK(drawn.faces + drawn.skipped.Count(DxfSkipKind::kNotFinite) ==
                        scene.buildReport().triangles);
    VELDMARK_FUZZ_CHECK(RealsAreFinite(drawing));
    VELDMARK_FUZZ_CHECK(drawing.size() >= 8 &&
                        drawing.compare(drawing.size() - 8, 8, "  0\nEOF\n") == 0);

    // The file as its own companions: its placements of its own models, and its lights.
    const ZoneObjects objects{
        {&file, "objects.wld"}, {&file, "models.wld"}, FindSampleBitmap, {&file, "lights.wld"}};
    const ModelResult placed =
        BuildZoneModel(file, FindSampleBitmap, objects, {.invisible = true, .vertexColours = true});
    CheckModel(placed.model);
    VELDMARK_FUZZ_CHECK(placed.report.placements == placed.model.placements.size());
    Write(placed);
    // Their drawing: an insert of every placement but those of scale 0, no number that is not
    // finite however they are turned and scaled.
    drawing.clear();
    TextSink placedText(&drawing);
    const DxfReport placedDrawn = WriteDxf(scene, placed.model, placedText, {.threads = 1});
    VELDMARK_FUZZ_CHECK(placedText.Finish());
    VELDMARK_FUZZ_CHECK(placedDrawn.inserts +
                            placedDrawn.skipped.Count(DxfSkipKind::kPlacementOfNoSize) ==
                        placed.model.placements.size());
    VELDMARK_FUZZ_CHECK(placedDrawn.blocks <= placed.model.objectModels.size());
    VELDMARK_FUZZ_CHECK(RealsAreFinite(drawing));
    const ModelResult library = BuildModelLibrary(file, FindSampleBitmap);
    CheckModel(library.model);
    VELDMARK_FUZZ_CHECK(library.model.placements.size() == library.model.objectModels.size());
    Write(library);
    return 0;
}
