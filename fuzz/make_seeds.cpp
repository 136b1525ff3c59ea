// Writes the fuzzers' seed corpora, one folder per target, from the sample zone, a small
// terrain zone and the sample body of each fragment class:
//   make_seeds DIR
//     DIR/fuzz_file/...        whole files
//     DIR/fuzz_characters/...  character files
//     DIR/fuzz_bitmap/...      bitmap files
//     DIR/fuzz_dataNN/...      bodies of type 0xNN
//     DIR/fuzz_archive/...     PFS archives of those files, in the layouts the reader knows
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "tools/archive_writer.h"
#include "tools/bitmap_writer.h"
#include "tools/character_bodies.h"
#include "tools/fragment_samples.h"
#include "tools/geometry_bodies.h"
#include "tools/object_bodies.h"
#include "tools/whole_path.h"
#include "tools/zone_generator.h"

namespace {

namespace fs = std::filesystem;

void Save(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(dir);
    std::ofstream file(dir / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Three placements and a light, as a zone's objects.wld and lights.wld hold them, and the model
// they place as the object archive's WLD holds it (a mesh with a material of the sample's
// bitmaps), beside a model of a skeleton.
std::vector<uint8_t> ObjectsAndLights() {
    using namespace veldmark;
    WldBuilder wld;
    const auto material =
        static_cast<int32_t>(WriteMaterial(wld, "PINE", 0x80000013, {"LEAVES.BMP"}));
    const auto palette =
        static_cast<int32_t>(wld.Fragment(0x31, PaletteBody(wld.String("PINE_MP"), {material})));
    MeshFields mesh;
    mesh.name = wld.String("PINE_DMSPRITEDEF");
    mesh.fragment1 = palette;
    mesh.centre = {0, 0, 4};
    mesh.vertices = {{0, 0, -4}, {3, 0, 0}, {0, 3, 0}, {-3, -3, 0}, {0, 0, 9}};
    mesh.triangles = {{0, 2, 1}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}};
    mesh.list2.assign(4 * mesh.vertices.size(), 0x40);
    mesh.list3.assign(3 * mesh.vertices.size(), 0x50);
    AddRun(mesh.list7, 4, 0);
    AddRun(mesh.list8, 5, 0);
    const auto pine = static_cast<int32_t>(wld.Fragment(0x36, MeshBody(mesh)));
    const auto use = static_cast<int32_t>(wld.Fragment(0x2D, UseBody(pine)));
    wld.Fragment(0x14, ModelBody(wld.String("PINE_ACTORDEF"), use));
    const auto skeleton = static_cast<int32_t>(wld.Fragment(0x11, UseBody(0)));
    wld.Fragment(0x14, ModelBody(wld.String("ORC_ACTORDEF"), skeleton));
    PlacementFields placement;
    placement.model = wld.String("PINE_ACTORDEF");
    placement.position = {10, 20, 30};
    placement.rotation = {128, 0, 0};
    wld.Fragment(0x15, PlacementBody(placement));
    placement.scale = 2;
    wld.Fragment(0x15, PlacementBody(placement));
    // Leaning, as two pines of the real zone do: a drawing's insert needs an extrusion for it.
    placement.rotation = {100, 2, 0};
    wld.Fragment(0x15, PlacementBody(placement));
    LightSourceFields source;
    source.name = wld.String("TORCH_LDEF");
    const auto sourceNumber = static_cast<int32_t>(wld.Fragment(0x1B, LightSourceBody(source)));
    const auto lightUse = static_cast<int32_t>(wld.Fragment(0x1C, LightUseBody(sourceNumber)));
    wld.Fragment(0x28, PointLightBody(lightUse, {1, 2, 3}, 100));
    return wld.Build();
}

// Bytes that begin with `magic` and go on compressibly.
std::vector<uint8_t> Content(const char* magic, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 13) % 11);
    }
    std::memcpy(bytes.data(), magic, std::min(std::strlen(magic), size));
    return bytes;
}

void SaveArchives(const fs::path& dir, const std::vector<uint8_t>& zone) {
    auto files = [&] {
        veldmark::ArchiveWriter writer;
        writer.Add("palette.bmp", Content("BM", 3000))
            .Add("TEXTURE.BMP", Content("DDS ", 1200))
            .Add("empty.txt", {})
            .Add("zone.wld", zone);
        return writer;
    };
    Save(dir, "usual.s3d", files().BlockSize(4096).Build());
    Save(dir, "small-blocks.s3d", files().BlockSize(700).Footer(false).Build());
    Save(dir, "other-tools.s3d",
         files().DirectoryCrc(0xFFFFFFFF).IndexFirst(true).BlockSize(8192).Build());
    Save(dir, "unnamed.s3d", files().Version(0x10000).Build());
    Save(dir, "few-names.s3d", files().DirectoryNames({"palette.bmp", "texture.bmp"}).Build());
    Save(dir, "bitmap.s3d",
         veldmark::ArchiveWriter().Add("a.bmp", Content("BM", 200)).BlockSize(64).Build());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    const std::vector<uint8_t> sample = veldmark::MakeSampleZone();
    Save(root / "fuzz_file", "sample.wld", sample);
    Save(root / "fuzz_file", "terrain.wld", veldmark::MakeTerrainZone(300));
    Save(root / "fuzz_file", "objects.wld", ObjectsAndLights());
    const std::vector<uint8_t> characters = veldmark::SampleCharacterFile();
    Save(root / "fuzz_file", "characters.wld", characters);
    Save(root / "fuzz_characters", "characters.wld", characters);
    Save(root / "fuzz_characters", "objects.wld", ObjectsAndLights());
    SaveArchives(root / "fuzz_archive", sample);
    for (const veldmark::SampleBitmap& bitmap : veldmark::SampleBitmaps()) {
        Save(root / "fuzz_bitmap", bitmap.name, bitmap.bytes);
    }
    const std::vector<uint8_t> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0x55, 0, 0, 0};
    Save(root / "fuzz_bitmap", "dxt1.dds", veldmark::WriteDds(4, 4, "DXT1", dxt1));

    std::map<uint32_t, int> made;
    for (const veldmark::FragmentSample& s : veldmark::FragmentSamples()) {
        made[s.type] = 0;
    }
    auto saveBody = [&](uint32_t type, const std::vector<uint8_t>& body) {
        // A few of each type with a target are enough to start from.
        if (!made.contains(type) || made[type] >= 4) {
            return;
        }
        const std::string target = veldmark::Format("fuzz_data%02x", type);
        Save(root / target, veldmark::Format("seed-%d", made[type]++), body);
    };
    for (const veldmark::FragmentSample& s : veldmark::FragmentSamples()) {
        saveBody(s.type, s.body);
        Save(root / "fuzz_file", veldmark::Format("sample-%02x.wld", s.type),
             veldmark::SampleFile(s.type, s.body).Build());
    }
    for (const veldmark::WldRecord& record : veldmark::WldRecords(sample)) {
        saveBody(record.type, {record.body.begin(), record.body.end()});
    }
    return 0;
}
