// PNG encoding into memory: the chunks written here, the pixels deflated by libdeflate.
#include <libdeflate.h>

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "image/image.h"

namespace veldmark {
namespace {

// The picture's colours as a palette, when it has 256 or fewer, and each pixel's index. The
// format's bitmaps are palette pictures: written as such, their PNG is a quarter of the bytes
// to compress.
bool Palettise(const RgbaImage& image, std::vector<uint32_t>& colours,
               std::vector<uint8_t>& indices) {
    // Open addressing over 1,024 slots, at most 256 taken, so that a colour is nearly always
    // found at the first slot it tries and the loop's branches go the same way pixel after
    // pixel: a colour and its index, or empty. (A shortcut for a pixel of its neighbour's colour
    // costs more than it saves where colours change from pixel to pixel.)
    constexpr uint32_t kSlots = 1024;
    std::array<uint32_t, kSlots> keys{};
    std::array<int16_t, kSlots> slots;
    slots.fill(-1);
    const size_t pixels = size_t{image.width} * image.height;
    indices.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t colour;
        std::memcpy(&colour, image.rgba.data() + 4 * i, 4);
        uint32_t at = (colour * 2654435761u) >> 22;  // 10 bits
        while (slots[at] >= 0 && keys[at] != colour) {
            at = (at + 1) & (kSlots - 1);
        }
        if (slots[at] < 0) {
            if (colours.size() == 256) {
                return false;
            }
            keys[at] = colour;
            slots[at] = static_cast<int16_t>(colours.size());
            colours.push_back(colour);
        }
        indices[i] = static_cast<uint8_t>(slots[at]);
    }
    return true;
}

// The PNG file's parts, written in place: chunks of {length, type, data, CRC of type and data}.
class PngWriter {
public:
    explicit PngWriter(std::vector<uint8_t>& out) : out_(out) {}

    void Signature() { out_.insert(out_.end(), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}); }

    // Starts a chunk of `type`; its data is appended to the output, then End() closes it.
    void Begin(const char (&type)[5]) {
        start_ = out_.size();
        Word(0);  // the length, known at End()
        out_.insert(out_.end(), type, type + 4);
    }
    void Word(uint32_t value) {
        out_.insert(out_.end(),
                    {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                     static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
    }
    void Byte(uint8_t value) { out_.push_back(value); }
    void End() {
        const size_t data = out_.size() - start_ - 8;
        for (int i = 0; i < 4; ++i) {
            out_[start_ + i] = static_cast<uint8_t>(data >> (24 - 8 * i));
        }
        const uint32_t crc = libdeflate_crc32(0, out_.data() + start_ + 4, data + 4);
        Word(crc);
    }
    std::vector<uint8_t>& bytes() { return out_; }

private:
    std::vector<uint8_t>& out_;
    size_t start_ = 0;
};

struct FreeCompressor {
    void operator()(libdeflate_compressor* state) const { libdeflate_free_compressor(state); }
};

// The rows, each behind its filter byte (0: none; palette pictures deflate best unfiltered:
// on the real zone's textures a third smaller than adaptive filters, in a third of the time),
// as one zlib stream.
bool AppendImageData(PngWriter& png, const uint8_t* pixels, size_t rowBytes, uint32_t height,
                     int level) {
    std::vector<uint8_t> rows;
    rows.reserve((rowBytes + 1) * height);
    for (uint32_t row = 0; row < height; ++row) {
        rows.push_back(0);
        rows.insert(rows.end(), pixels + row * rowBytes, pixels + (row + 1) * rowBytes);
    }
    const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
        libdeflate_alloc_compressor(level));
    if (!compressor) {
        return false;
    }
    std::vector<uint8_t>& out = png.bytes();
    png.Begin("IDAT");
    const size_t at = out.size();
    out.resize(at + libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
    const size_t written = libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(),
                                                    out.data() + at, out.size() - at);
    if (written == 0) {
        return false;
    }
    out.resize(at + written);
    png.End();
    return true;
}

}  // namespace

std::vector<uint8_t> EncodePng(const RgbaImage& image, int compressionLevel) try {
    if (image.empty() || image.rgba.size() != 4ull * image.width * image.height) {
        return {};
    }
    std::vector<uint32_t> colours;
    std::vector<uint8_t> found;
    // The picture's own palette when it has one; its tRNS then ends at the last entry that is
    // not opaque (a keyed bitmap's is one byte).
    const bool own = !image.palette.empty() && image.palette.size() <= 256 &&
                     image.indices.size() == size_t{image.width} * image.height;
    size_t alphas = 0;
    if (own) {
        for (size_t i = 0; i < image.palette.size(); ++i) {
            uint32_t colour;
            std::memcpy(&colour, image.palette[i].data(), 4);
            colours.push_back(colour);
            if (image.palette[i][3] != 255) {
                alphas = i + 1;
            }
        }
    }
    const bool indexed = own || Palettise(image, colours, found);
    const uint8_t* indices = own ? image.indices.data() : found.data();
    std::vector<uint8_t> bytes;
    bytes.reserve(image.rgba.size() / 4 + 1024);
    PngWriter png(bytes);
    png.Signature();
    png.Begin("IHDR");
    png.Word(image.width);
    png.Word(image.height);
    png.Byte(8);                // bits per sample
    png.Byte(indexed ? 3 : 6);  // colour type: palette, or RGBA
    png.Byte(0);                // deflate
    png.Byte(0);                // the adaptive filters' method
    png.Byte(0);                // not interlaced
    png.End();
    if (indexed) {
        png.Begin("PLTE");
        bool translucent = false;
        for (const uint32_t colour : colours) {
            uint8_t rgba[4];
            std::memcpy(rgba, &colour, 4);
            png.Byte(rgba[0]);
            png.Byte(rgba[1]);
            png.Byte(rgba[2]);
            translucent = translucent || rgba[3] != 255;
        }
        png.End();
        if (translucent) {
            png.Begin("tRNS");
            for (size_t i = 0; i < (own ? alphas : colours.size()); ++i) {
                uint8_t rgba[4];
                std::memcpy(rgba, &colours[i], 4);
                png.Byte(rgba[3]);
            }
            png.End();
        }
    }
    const bool compressed =
        indexed ? AppendImageData(png, indices, image.width, image.height, compressionLevel)
                : AppendImageData(png, image.rgba.data(), size_t{4} * image.width, image.height,
                                  compressionLevel);
    if (!compressed) {
        return {};
    }
    png.Begin("IEND");
    png.End();
    return bytes;
} catch (const std::bad_alloc&) {
    return {};
}

}  // namespace veldmark
