#include "image/image.h"

#include <png.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "archive/wld_input.h"
#include "model/build_model.h"
#include "model/surfaces.h"
#include "tests/test_support.h"
#include "tools/bitmap_writer.h"
#include "wld/wld_file.h"

namespace veldmark {
namespace {

using Pixel = std::array<uint8_t, 4>;

// The pixel starts at byte 4 * (y * width + x): in a picture 3 wide, (0, 1) is at byte 12.
// Widening y to size_t keeps the product out of 32-bit arithmetic. Nothing checks the range, so
// callers assert that decoding succeeded before they ask for a pixel.
Pixel At(const RgbaImage& image, uint32_t x, uint32_t y) {
    const uint8_t* p = image.rgba.data() + 4 * (size_t{y} * image.width + x);
    return {p[0], p[1], p[2], p[3]};
}

// 3 x 2 pixels (rows of 3 bytes padded to 4), index 0 and index 3 both pure magenta.
BmpFields SmallBitmap() {
    BmpFields bitmap;
    bitmap.width = 3;
    bitmap.height = 2;
    bitmap.palette = {{255, 0, 255}, {10, 20, 30}, {200, 100, 50}, {255, 0, 255}};
    bitmap.pixels = {0, 1, 2,   // top row
                     3, 2, 1};  // bottom row
    return bitmap;
}

TEST(BmpTest, RowsComeOutTopFirstWhicheverWayTheyAreStored) {
    for (bool topDown : {false, true}) {
        BmpFields bitmap = SmallBitmap();
        bitmap.topDown = topDown;
        const ImageResult decoded = DecodeBitmap(WriteBmp8(bitmap));
        ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
        const RgbaImage& image = decoded.value();
        ASSERT_EQ(image.width, 3u);
        ASSERT_EQ(image.height, 2u);
        EXPECT_EQ(At(image, 0, 0), (Pixel{255, 0, 255, 255})) << topDown;
        EXPECT_EQ(At(image, 1, 0), (Pixel{10, 20, 30, 255})) << topDown;
        EXPECT_EQ(At(image, 2, 0), (Pixel{200, 100, 50, 255})) << topDown;
        EXPECT_EQ(At(image, 0, 1), (Pixel{255, 0, 255, 255})) << topDown;
        EXPECT_EQ(At(image, 2, 1), (Pixel{10, 20, 30, 255})) << topDown;
    }
}

TEST(BmpTest, TheKeyMakesIndexZeroTransparentAndNoOtherOfItsColour) {
    const ImageResult decoded = DecodeBitmap(WriteBmp8(SmallBitmap()), {.keyIndexZero = true});
    ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
    EXPECT_EQ(At(decoded.value(), 0, 0)[3], 0);    // index 0
    EXPECT_EQ(At(decoded.value(), 0, 1)[3], 255);  // index 3, the same magenta
    EXPECT_EQ(At(decoded.value(), 1, 0), (Pixel{10, 20, 30, 255}));
}

TEST(BmpTest, IndicesBeyondAShortPaletteAreOpaqueBlack) {
    BmpFields bitmap = SmallBitmap();
    bitmap.palette.resize(2);
    const ImageResult decoded = DecodeBitmap(WriteBmp8(bitmap));
    ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
    EXPECT_EQ(At(decoded.value(), 2, 0), (Pixel{0, 0, 0, 255}));
}

// Writes four bytes in the host's order, which matches the file's on a little-endian machine; at +
// 4 must lie within the vector. A two-byte field takes its neighbour along: value 4 at offset 28
// sets the bit count to 4 and zeroes the low half of the compression field at 30.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

TEST(BmpTest, BitmapsThatLieOrFallShortAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        size_t at;  // a field to overwrite, or the length to cut the file to
        uint32_t value;
        bool cut;
        ImageError error;
    };
    const size_t full = WriteBmp8(SmallBitmap()).size();
    const Case cases[] = {
        {"last pixel row short", full - 2, 0, true, ImageError::kTruncated},
        {"headers cut", 30, 0, true, ImageError::kTruncated},
        {"width beyond the bytes", 18, 300, false, ImageError::kTruncated},
        {"height beyond the bytes", 22, 3000, false, ImageError::kTruncated},
        {"pixels beyond the end", 10, 0xFFFFFFF0u, false, ImageError::kTruncated},
        {"palette beyond the end", 46, 200, false, ImageError::kTruncated},
        {"palette of 300 colours", 46, 300, false, ImageError::kBadHeader},
        {"info header of 4 GiB", 14, 0xFFFFFFFFu, false, ImageError::kBadHeader},
        {"width 0", 18, 0, false, ImageError::kBadHeader},
        {"height INT32_MIN", 22, 0x80000000u, false, ImageError::kBadHeader},
        {"too many pixels", 18, 0x7FFFFFFF, false, ImageError::kTooLarge},
        {"RLE compressed", 30, 1, false, ImageError::kUnsupported},
        {"4 bits a pixel", 28, 4, false, ImageError::kUnsupported},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = WriteBmp8(SmallBitmap());
        if (c.cut) {
            bytes.resize(c.at);
        } else {
            PutU32(bytes, c.at, c.value);
        }
        const ImageResult decoded = DecodeBitmap(bytes);
        EXPECT_EQ(decoded.failure().kind, c.error) << c.what << ": " << decoded.failure().message;
        EXPECT_FALSE(decoded.ok()) << c.what;
        EXPECT_FALSE(decoded.failure().message.empty()) << c.what;
    }
    // Cut anywhere, it reads nothing beyond the bytes there are (the sanitizers watch).
    const std::vector<uint8_t> bytes = WriteBmp8(SmallBitmap());
    for (size_t length = 0; length < bytes.size(); ++length) {
        const ImageResult decoded = DecodeBitmap(std::span(bytes).first(length));
        // The last row needs its pixels only, not its padding.
        EXPECT_EQ(decoded.ok(), length >= bytes.size() - 1) << length;
    }
}

TEST(DdsTest, DxtBlocksDecodeWhateverTheFileIsNamed) {
    // A DXT1 block: colour 0 red, colour 1 blue (RGB 565, colour 0 > colour 1: four colours);
    // every pixel takes colour 0 but the first row, which takes colour 1.
    const std::vector<uint8_t> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0x55, 0, 0, 0};
    // DXT3: 4 bits of alpha a pixel (all 8: 0x88), then a colour block.
    const std::vector<uint8_t> dxt3 = {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88,
                                       0x00, 0xF8, 0x1F, 0x00, 0x55, 0,    0,    0};
    // DXT5: two alpha end points (0x80, 0x80) and indices, then a colour block.
    const std::vector<uint8_t> dxt5 = {0x80, 0x80, 0,    0,    0,    0, 0, 0,
                                       0x00, 0xF8, 0x1F, 0x00, 0x55, 0, 0, 0};
    struct Case {
        const char* fourCc;
        std::vector<uint8_t> blocks;
        uint8_t alpha;
    };
    for (const Case& c :
         {Case{"DXT1", dxt1, 255}, Case{"DXT3", dxt3, 0x88}, Case{"DXT5", dxt5, 0x80}}) {
        const ImageResult decoded = DecodeBitmap(WriteDds(4, 4, c.fourCc, c.blocks));
        ASSERT_TRUE(decoded.ok()) << c.fourCc << ": " << decoded.failure().message;
        EXPECT_EQ(At(decoded.value(), 3, 0), (Pixel{0, 0, 255, c.alpha})) << c.fourCc;
        EXPECT_EQ(At(decoded.value(), 1, 3), (Pixel{255, 0, 0, c.alpha})) << c.fourCc;
    }
    EXPECT_EQ(DecodeBitmap(WriteDds(4, 8, "DXT1", dxt1)).failure().kind, ImageError::kTruncated);
    EXPECT_EQ(DecodeBitmap(WriteDds(4, 4, "DXT5", dxt1)).failure().kind, ImageError::kTruncated);
    EXPECT_EQ(DecodeBitmap(WriteDds(4, 4, "ATI2", dxt5)).failure().kind, ImageError::kUnsupported);
    EXPECT_EQ(DecodeBitmap(WriteDds(0, 4, "DXT1", dxt1)).failure().kind, ImageError::kBadHeader);
    EXPECT_EQ(DecodeBitmap(WriteDds(65536, 65536, "DXT1", dxt1)).failure().kind,
              ImageError::kTooLarge);
    EXPECT_EQ(DecodeBitmap(std::vector<uint8_t>{'D', 'D', 'S', ' '}).failure().kind,
              ImageError::kTruncated);
    EXPECT_EQ(DecodeBitmap(std::vector<uint8_t>{'G', 'I', 'F', '8'}).failure().kind,
              ImageError::kUnknownFormat);
}

// Reads a PNG with libpng's simplified interface and returns an empty image on failure. The
// structure must be zeroed and its version set before the first call, which then fills in width
// and height from the header.
RgbaImage DecodePng(const std::vector<uint8_t>& png) {
    png_image decoder{};
    decoder.version = PNG_IMAGE_VERSION;
    RgbaImage image;
    if (png_image_begin_read_from_memory(&decoder, png.data(), png.size()) == 0) {
        return image;
    }
    // Has to be set before PNG_IMAGE_SIZE, which depends on it. Asking for RGBA makes libpng
    // convert whatever the file stores, palette or not, to four bytes a pixel.
    decoder.format = PNG_FORMAT_RGBA;
    image.width = decoder.width;
    image.height = decoder.height;
    image.rgba.resize(PNG_IMAGE_SIZE(decoder));
    if (png_image_finish_read(&decoder, nullptr, image.rgba.data(), 0, nullptr) == 0) {
        return {};
    }
    return image;
}

TEST(PngTest, EncodedPicturesDecodeToTheSamePixelsAtEveryLevel) {
    const RgbaImage image = DecodeBitmap(WriteBmp8(SmallBitmap()), {.keyIndexZero = true}).value();
    for (int level : {0, 1, 6, 9}) {
        const std::vector<uint8_t> png = EncodePng(image, level);
        ASSERT_GT(png.size(), 8u) << level;
        const RgbaImage back = DecodePng(png);
        EXPECT_EQ(back.width, image.width);
        EXPECT_EQ(back.height, image.height);
        EXPECT_EQ(back.rgba, image.rgba) << level;
    }
    // Past 256 colours, RGBA: every pixel of its own colour.
    RgbaImage many{32, 32, std::vector<uint8_t>(32 * 32 * 4), {}, {}};
    for (size_t i = 0; i < many.rgba.size(); ++i) {
        many.rgba[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 - i / 4 % 7 : i * 7 % 251);
    }
    EXPECT_EQ(DecodePng(EncodePng(many)).rgba, many.rgba);
    EXPECT_TRUE(EncodePng(RgbaImage{}).empty());
    EXPECT_TRUE(EncodePng(RgbaImage{2, 2, std::vector<uint8_t>(3), {}, {}}).empty());
}

// The length of the first chunk of `type` in a PNG file, or -1 when it has none.
long ChunkLength(const std::vector<uint8_t>& png, const char* type) {
    for (size_t at = 8; at + 8 <= png.size();) {
        const size_t length = size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 |
                              size_t{png[at + 2]} << 8 | png[at + 3];
        if (std::memcmp(png.data() + at + 4, type, 4) == 0) {
            return static_cast<long>(length);
        }
        at += 12 + length;
    }
    return -1;
}

// An 8-bit bitmap's PNG takes the bitmap's own palette, up to the last index a pixel uses (its
// duplicate colours kept), its tRNS up to the last entry that is not opaque, and decodes to
// the same pixels, keyed and with its transparent pixels filled too.
TEST(PngTest, ABitmapsOwnPaletteGoesToItsPngWithTheSamePixels) {
    BmpFields shortPalette = SmallBitmap();
    shortPalette.palette.resize(2);  // indices 2 and 3 beyond it: opaque black entries
    BmpFields topDown = SmallBitmap();
    topDown.topDown = true;
    BmpFields fewUsed = SmallBitmap();
    fewUsed.palette.resize(256, {7, 7, 7});
    fewUsed.pixels = {1, 0, 1, 0, 1, 1};
    struct Case {
        const char* name;
        BmpFields bitmap;
        bool keyed;
        size_t entries;  // in the PNG's palette
        long alphas;     // the tRNS's length, -1 for none
    };
    for (const Case& c : std::vector<Case>{{"plain", SmallBitmap(), false, 4, -1},
                                           {"keyed, filled", SmallBitmap(), true, 4, 1},
                                           {"short palette", shortPalette, false, 4, -1},
                                           {"top down, keyed", topDown, true, 4, 1},
                                           {"two of 256 used", fewUsed, true, 2, 1}}) {
        SCOPED_TRACE(c.name);
        ImageResult decoded = DecodeBitmap(WriteBmp8(c.bitmap), {.keyIndexZero = c.keyed});
        ASSERT_TRUE(decoded.ok()) << decoded.failure().message;
        RgbaImage& image = decoded.value();
        if (c.keyed) {
            FillTransparent(image);
            EXPECT_EQ(image.palette[0][3], 0);
            EXPECT_NE(image.palette[0], (Pixel{255, 0, 255, 0}));  // the mean colour now
        }
        EXPECT_EQ(image.palette.size(), c.entries);
        const std::vector<uint8_t> png = EncodePng(image);
        EXPECT_EQ(ChunkLength(png, "PLTE"), static_cast<long>(3 * c.entries));
        EXPECT_EQ(ChunkLength(png, "tRNS"), c.alphas);
        const RgbaImage back = DecodePng(png);
        EXPECT_EQ(back.width, image.width);
        EXPECT_EQ(back.rgba, image.rgba);
    }
}

// The real zone's 32 textures, as the GLB export encodes them: each PNG decodes (by libpng) to
// the model's pixels, and together they take no more than 5% above the 390,986 bytes that
// libpng at zlib level 1 made of them.
TEST(PngTest, RealZoneTexturesDecodeToTheirPixels) {
    const auto path = std::filesystem::path(VELDMARK_CORPUS_DIR) / "zone.s3d";
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "corpus file zone.s3d is absent";
    }
    ZoneInput zone;
    WldFile file;
    ASSERT_TRUE(zone.Open(path.string()));
    ASSERT_TRUE(zone.Load(file, {}));
    const ModelResult built = BuildZoneModel(file, zone.BitmapsOf(FolderTextureSource));
    ASSERT_EQ(built.model.textures.size(), 32u);
    const TextureFiles files = EncodeTextures(built.model);
    size_t bytes = 0;
    for (size_t i = 0; i < files.pngs.size(); ++i) {
        const RgbaImage& image = built.model.textures[i].image;
        const RgbaImage back = DecodePng(files.pngs[i]);
        EXPECT_EQ(back.width, image.width) << files.names[i];
        EXPECT_EQ(back.height, image.height) << files.names[i];
        EXPECT_EQ(back.rgba, image.rgba) << files.names[i];
        bytes += files.pngs[i].size();
    }
    EXPECT_LE(bytes, 390986 * 105 / 100);
}

TEST(MeanColourTest, TransparentPixelsTakeTheMeanOfTheOthers) {
    RgbaImage image{3, 1, {255, 0, 255, 0, 10, 20, 30, 255, 30, 40, 50, 255}, {}, {}};
    FillTransparent(image);
    EXPECT_EQ(image.rgba, (std::vector<uint8_t>{20, 30, 40, 0, 10, 20, 30, 255, 30, 40, 50, 255}));
}

TEST(MeanColourTest, WeightsColoursByTheirAlpha) {
    RgbaImage image{2, 1, {200, 100, 0, 255, 0, 0, 255, 0}, {}, {}};
    EXPECT_EQ(MeanColour(image), (Pixel{200, 100, 0, 128}));
    image.rgba = {200, 100, 0, 255, 0, 0, 100, 255};
    EXPECT_EQ(MeanColour(image), (Pixel{100, 50, 50, 255}));
    image.rgba = {200, 100, 0, 0, 0, 0, 100, 0};
    EXPECT_EQ(MeanColour(image), (Pixel{0, 0, 0, 0}));
}

}  // namespace
}  // namespace veldmark
