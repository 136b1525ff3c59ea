#include "cli/model_export.h"

#include "gltf/gltf_writer.h"
#include "io/file_names.h"
#include "model/build_model.h"
#include "wavefront/obj_writer.h"
#include "wld/text.h"

namespace veldmark::cli {

namespace fs = std::filesystem;

bool OnlyBitmaps(const ModelReport& report) {
    for (const auto& skip : report.skipped.entries()) {
        if (skip.kind != ModelSkipKind::kBitmapMissing &&
            skip.kind != ModelSkipKind::kBitmapUndecodable &&
            skip.kind != ModelSkipKind::kTextureBudgetSpent) {
            return false;
        }
    }
    return true;
}

std::optional<ModelFormat> ModelFormatOfPath(const fs::path& path, bool textured) {
    const std::string extension = LowerExtension(path);
    if (extension == ".glb") {
        return ModelFormat::kGlb;
    }
    if (extension == ".gltf") {
        return ModelFormat::kGltf;
    }
    if (extension == ".obj" && textured) {
        return ModelFormat::kObj;
    }
    if (extension == ".dxf") {
        return ModelFormat::kDxf;
    }
    return std::nullopt;
}

std::string_view ExtensionOf(ModelFormat format) {
    switch (format) {
        case ModelFormat::kGlb:
            return "glb";
        case ModelFormat::kGltf:
            return "gltf";
        case ModelFormat::kObj:
            return "obj";
        case ModelFormat::kDxf:
            return "dxf";
    }
    return "glb";
}

bool ExportModel(const ExportOptions& options, const std::string& input, const fs::path& output,
                 ModelFormat format, unsigned threads, std::ostream& out, std::ostream& err) {
    if (format == ModelFormat::kDxf) {
        return ExportDrawing(options, input, output, threads, out, err);
    }
    std::error_code ignored;
    if (fs::equivalent(input, output, ignored)) {
        err << input << ": the output " << output.string() << " is the input itself\n";
        return false;
    }
    WldFile file;
    ZoneInput zone;
    if (!LoadZone(input, options.limits, zone, file, err) &&
        (!options.partial || !zone.error().ok())) {
        return false;
    }
    ModelOptions modelOptions;
    // The collision mesh takes the invisible walls too.
    modelOptions.invisible = options.invisible || options.collision;
    modelOptions.vertexColours = options.vertexColours;
    const ModelResult built =
        BuildZoneModel(file, zone.BitmapsOf(FolderTextureSource), modelOptions);
    for (const std::string& problem : built.report.Problems()) {
        err << input << ": " << problem << '\n';
    }
    if (!OnlyBitmaps(built.report) && !options.partial) {
        return false;
    }
    if (built.model.empty()) {
        err << input << ": Nothing to save.\n";
        return false;
    }
    const uint32_t fragments = file.FragmentsRead();
    file.Release();

    const TextureFiles textures = EncodeTextures(built.model);
    OutputResult result;
    uint32_t meshes = 0;
    uint64_t triangles = 0;
    uint32_t materials = 0;
    size_t pictures = 0;
    if (format == ModelFormat::kObj) {
        ObjAsset asset;
        result = WriteObj(built.model, textures, output,
                          {.invisible = options.invisible, .collision = options.collision}, &asset);
        meshes = asset.objects;
        triangles = asset.triangles;
        materials = asset.materials;
        pictures = asset.images.size();
    } else {
        GltfOptions gltf;
        gltf.binary = format == ModelFormat::kGlb;
        gltf.invisible = options.invisible;
        gltf.vertexColours = options.vertexColours;
        gltf.collision = options.collision;
        gltf.name = fs::path(input).stem().string();
        GltfAsset asset;
        result = WriteGltf(built.model, textures, output, gltf, &asset);
        meshes = asset.nodes;
        triangles = asset.triangles;
        materials = asset.materials;
        pictures = asset.textures;
    }
    if (!result.ok()) {
        err << input << ": " << result.message << '\n';
        return false;
    }
    Print(out, "%s -> %s: %u fragments, %u meshes, %llu triangles, %u materials, %zu textures\n",
          input.c_str(), output.c_str(), fragments, meshes,
          static_cast<unsigned long long>(triangles), materials, pictures);
    return true;
}

}  // namespace veldmark::cli
