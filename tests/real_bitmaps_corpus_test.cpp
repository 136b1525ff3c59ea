// The bitmaps of two real archives of other zones: an object archive whose textures are DDS
// (DXT1, named .dds), decoded pixel for pixel as libsquish decodes their blocks itself, and a
// character archive of 8-bit bitmaps, whose pictures were looked at (the boat, its planks and
// the face on its bow) and are kept here as goldens. Each archive's model comes out textured.
#include <squish.h>

#include <cctype>
#include <cstring>
#include <map>

#include "archive/archive.h"
#include "archive/wld_input.h"
#include "image/image.h"
#include "model/build_model.h"
#include "tests/test_support.h"
#include "wld/wld_file.h"

namespace veldmark {
namespace {

// The pixels of a DDS file as libsquish decodes its blocks, read from the header's fixed
// places: height at byte 12, width at 16, the four-character code at 84, the blocks from 128.
RgbaImage SquishDecode(const std::vector<uint8_t>& dds) {
    auto word = [&](size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, dds.data() + at, 4);
        return value;
    };
    const std::string code(reinterpret_cast<const char*>(dds.data()) + 84, 4);
    const int flags = code == "DXT1"   ? squish::kDxt1
                      : code == "DXT3" ? squish::kDxt3
                                       : squish::kDxt5;
    RgbaImage image{word(16), word(12), {}, {}, {}};
    image.rgba.resize(size_t{image.width} * image.height * 4);
    squish::DecompressImage(image.rgba.data(), static_cast<int>(image.width),
                            static_cast<int>(image.height), dds.data() + 128, flags);
    return image;
}

// FNV-1a of the pixels: a golden that any changed pixel changes.
uint64_t HashOf(const RgbaImage& image) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : image.rgba) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

std::map<std::string, std::vector<uint8_t>> EntriesOf(const Archive& archive,
                                                      const std::string& extension) {
    std::map<std::string, std::vector<uint8_t>> found;
    for (const ArchiveEntry& entry : archive.entries()) {
        if (entry.name.size() > 4 && entry.name.substr(entry.name.size() - 4) == extension) {
            EXPECT_TRUE(archive.Inflate(entry, found[entry.name]).ok()) << entry.name;
        }
    }
    return found;
}

// The model of the archive's WLD, its bitmaps from the archive.
ModelResult ModelOf(const std::filesystem::path& path) {
    ZoneInput input;
    WldFile file;
    EXPECT_TRUE(input.Open(path.string()));
    EXPECT_TRUE(input.Load(file, {}));
    return BuildModelLibrary(file, input.BitmapsOf(FolderTextureSource));
}

TEST(RealBitmapsTest, DdsTexturesOfAnObjectArchiveAreLibsquishsOwnDecode) {
    VELDMARK_CORPUS_FILE(path, "chardok_2_obj.s3d");
    Archive archive;
    ASSERT_TRUE(archive.Open(path).ok());
    const auto dds = EntriesOf(archive, ".dds");
    ASSERT_EQ(dds.size(), 3u);
    std::map<std::string, RgbaImage> expected;
    for (const auto& [name, bytes] : dds) {
        const ImageResult ours = DecodeBitmap(bytes);
        ASSERT_TRUE(ours.ok()) << name << ": " << ours.failure().message;
        const RgbaImage reference = SquishDecode(bytes);
        EXPECT_EQ(ours.value().width, 128u) << name;
        EXPECT_EQ(ours.value().height, 128u) << name;
        EXPECT_TRUE(ours.value().rgba == reference.rgba) << name;
        std::string upper = name;
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        expected.emplace(upper, reference);
    }

    // The lever: one model, its three materials each textured with one of them.
    const ModelResult lever = ModelOf(path);
    EXPECT_TRUE(lever.report.skipped.empty()) << lever.report.Problems().front();
    ASSERT_EQ(lever.model.objectModels.size(), 1u);
    EXPECT_EQ(lever.report.texturedMaterials, 3u);
    ASSERT_EQ(lever.model.textures.size(), 3u);
    for (const Texture& texture : lever.model.textures) {
        ASSERT_TRUE(expected.count(texture.fileName)) << texture.fileName;
        EXPECT_TRUE(texture.image.rgba == expected.at(texture.fileName).rgba) << texture.fileName;
    }
}

TEST(RealBitmapsTest, BitmapsOfACharacterArchiveAreThePicturesLookedAt) {
    VELDMARK_CORPUS_FILE(path, "butcher2_chr.s3d");
    const ModelResult boat = ModelOf(path);
    EXPECT_TRUE(boat.report.skipped.empty()) << boat.report.Problems().front();
    ASSERT_EQ(boat.model.objectModels.size(), 1u);
    EXPECT_EQ(boat.report.texturedMaterials, 8u);
    // Size and pixel hash of each, as decoded when the pictures were looked at.
    const std::map<std::string, std::pair<std::string, uint64_t>> golden = {
        {"AFTWALL.BMP", {"64x64", 0x560A54C4EFD71CCAull}},
        {"BOATSIDE.BMP", {"32x32", 0x993AF281FE303797ull}},
        {"BOATSIDE2.BMP", {"32x32", 0x4E94913787B6DBECull}},
        {"BOW.BMP", {"32x32", 0xEE13B41F490F8D33ull}},
        {"BOW1.BMP", {"32x32", 0xB0616772B7230585ull}},
        {"DECK.BMP", {"64x64", 0x2DE894B1BEE0DF69ull}},
        {"MHOLE.BMP", {"64x64", 0x7D211A9DF2CCD5C2ull}},
        {"STERN.BMP", {"64x64", 0xC0D05255E0A6CB58ull}},
    };
    std::map<std::string, std::pair<std::string, uint64_t>> pictures;
    for (const Texture& texture : boat.model.textures) {
        pictures[texture.fileName] = {
            std::to_string(texture.image.width) + "x" + std::to_string(texture.image.height),
            HashOf(texture.image)};
    }
    EXPECT_EQ(pictures, golden);
}

}  // namespace
}  // namespace veldmark
