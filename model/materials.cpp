#include "model/materials.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "base/available_cores.h"
#include "base/in_parallel.h"
#include "base/text.h"
#include "wld/fragments/data03_04_05.h"
#include "wld/fragments/data30_31.h"
#include "wld/wld_file.h"

namespace veldmark {
namespace {

// The bit of PARAMS1 that makes its low byte a drawing method; without it (PARAMS1 0) the
// surface is a boundary that is never drawn.
constexpr uint32_t kHasMethod = 0x80000000u;
// The bit of a texture list's flags that puts a frame delay before the frames.
constexpr uint32_t kAnimated = Data04::kHasParam2;

// An additive texel adds its colour: blended instead, its alpha is its brightest channel, so
// that black is clear and a bright texel shows whole.
void AlphaFromBrightness(RgbaImage& image) {
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        image.rgba[i + 3] = std::max({image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]});
    }
    for (std::array<uint8_t, 4>& entry : image.palette) {
        entry[3] = std::max({entry[0], entry[1], entry[2]});
    }
}

}  // namespace

// Changes bytes in place in a copy, so the length stays the same. The plain range test does not
// depend on the locale, and bytes above 0x7F pass through untouched.
std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// A value outside the listed cases falls out of the switch and reads as "opaque", so the caller
// gets a valid string in any case.
const char* NameOf(RenderMethod method) {
    switch (method) {
        case RenderMethod::kInvisible:
            return "invisible";
        case RenderMethod::kOpaque:
            return "opaque";
        case RenderMethod::kMasked:
            return "masked";
        case RenderMethod::kTransparent:
            return "transparent";
        case RenderMethod::kAdditive:
            return "additive";
        case RenderMethod::kSky:
            return "sky";
    }
    return "opaque";
}

// Writes `opacity` on every path, 1 unless the method sets its own. For example, 0x80000005 has
// the method bit and low byte 0x05, which gives transparent at 0.5; bits 8 to 30 play no part.
RenderMethod RenderMethodOf(uint32_t renderBits, float& opacity) {
    opacity = 1.0f;
    if ((renderBits & kHasMethod) == 0) {
        // Only a value of exactly 0 is a boundary. Other bits without the method bit, such as
        // 0x00000005, are drawn opaque, and their low byte is not read as a method.
        return renderBits == 0 ? RenderMethod::kInvisible : RenderMethod::kOpaque;
    }
    switch (renderBits & 0xFF) {
        case 0x13:
            return RenderMethod::kMasked;
        case 0x05:
            opacity = 0.5f;
            return RenderMethod::kTransparent;
        case 0x09:
            opacity = 0.25f;
            return RenderMethod::kTransparent;
        case 0x0A:
            opacity = 0.75f;
            return RenderMethod::kTransparent;
        case 0x0B:
        case 0x17:
            return RenderMethod::kAdditive;
        case 0x03:
        case 0x4B:
        case 0x53:
            return RenderMethod::kInvisible;
        case 0x0D:
        case 0x0F:
        case 0x10:
            return RenderMethod::kSky;
        default:  // 0x01 and every value without a meaning of its own
            return RenderMethod::kOpaque;
    }
}

// Builds the list on the first request and hands out the kept one afterwards, so a palette shared
// by many meshes reports its bad entries once. The key is the fragment's address, so fragments
// must stay where they are while the table is in use. The returned reference outlasts later calls,
// because an unordered_map does not move its elements when it grows.
const std::vector<int32_t>& MaterialTable::Palette(const Data31& palette) {
    if (const auto found = palettes_.find(&palette); found != palettes_.end()) {
        return found->second;
    }
    std::vector<int32_t> entries;
    entries.reserve(palette.size1);
    // Bounded by both the stated size and the references really there, so the list can be shorter
    // than `size1`. Callers must check their index against the list itself.
    for (uint32_t i = 0; i < palette.size1 && i < palette.references.size(); ++i) {
        const EQWldDataFragment* target = palette.references[i].target;
        const auto* material = target != nullptr && target->type == Data30::kType
                                   ? dynamic_cast<const Data30*>(target)
                                   : nullptr;
        if (material == nullptr) {
            report_.skipped.Add(ModelSkipKind::kMaterialOfOtherType, 1, [&] {
                return Where(palette) + Format(": palette entry %u is no material (type 0x30)", i);
            });
            // The slot is kept with -1 rather than left out, since mesh runs name materials by
            // position. If entries 0 and 2 name the first material made and entry 1 something
            // else, the list is 0, -1, 0.
            entries.push_back(-1);
            continue;
        }
        entries.push_back(static_cast<int32_t>(Add(*material)));
    }
    return palettes_.emplace(&palette, std::move(entries)).first->second;
}

// The prefix tells apart messages from several files that go to one report.
std::string MaterialTable::Where(const EQWldDataFragment& fragment) const {
    return origin_ + file_.Locate(fragment);
}

// Made on first use only, so a model that never needs it has no such material. Later calls return
// the same index.
uint32_t MaterialTable::Fallback() {
    if (fallback_ < 0) {
        fallback_ = static_cast<int64_t>(materials_.size());
        Material material;
        material.name = "NO_MATERIAL";
        materials_.push_back(std::move(material));
        // An empty frame list keeps `frames_` in step with `materials_`; without it, the materials
        // added afterwards would take each other's frames in LoadTextures.
        frames_.emplace_back();
    }
    return static_cast<uint32_t>(fallback_);
}

// Returns the material's index in the model, the same one whenever the fragment comes up again,
// even through another palette.
uint32_t MaterialTable::Add(const Data30& fragment) {
    if (const auto found = byFragment_.find(&fragment); found != byFragment_.end()) {
        return found->second;
    }
    Material material;
    // A missing or empty name is replaced by one made from the fragment's index in the file, which
    // tells unnamed materials apart.
    material.name = fragment.name && !fragment.name->empty()
                        ? *fragment.name
                        : Format("MATERIAL_%d", file_.IndexOf(&fragment));
    material.renderBits = fragment.params1;
    material.method = RenderMethodOf(fragment.params1, material.opacity);
    std::vector<Frame> frames;
    // The texture chain of an invisible material is not followed, so a boundary without a texture
    // is not reported as broken.
    if (material.visible()) {
        frames = FramesOf(fragment, material.frameDelayMs);
    }
    for (const Frame& frame : frames) {
        // These names stay with the material even when LoadTextures drops a frame, so `frameFiles`
        // can be longer than `frames`.
        material.frameFiles.push_back(frame.fileName);
    }
    const auto index = static_cast<uint32_t>(materials_.size());
    materials_.push_back(std::move(material));
    frames_.push_back(std::move(frames));
    byFragment_.emplace(&fragment, index);
    return index;
}

// 0x30 -> 0x05 -> 0x04 -> one 0x03 a frame, each naming one bitmap file.
std::vector<MaterialTable::Frame> MaterialTable::FramesOf(const Data30& fragment, uint32_t& delay) {
    // Reports the reason and returns an empty list, which ends the method where the result is
    // returned. The frame loop below ignores the result and only skips the one frame.
    auto broken = [&](const std::string& why) {
        report_.skipped.Add(ModelSkipKind::kTextureChainBroken, 1,
                            [&] { return Where(fragment) + ": " + why; });
        return std::vector<Frame>{};
    };
    const EQWldDataFragment* step = fragment.reference.target;
    // The 0x05 step is optional: a material that refers straight to a texture list is followed as
    // well.
    if (step != nullptr && step->type == Data05::kType) {
        const auto* use = dynamic_cast<const Data05*>(step);
        step = use != nullptr ? use->reference.target : nullptr;
        if (step == nullptr) {
            return broken("its texture reference " + file_.Locate(*use) + " names nothing");
        }
    }
    if (step == nullptr) {
        return broken("a visible material without a texture reference");
    }
    const auto* list = step->type == Data04::kType ? dynamic_cast<const Data04*>(step) : nullptr;
    if (list == nullptr) {
        return broken("its texture chain leads to " + file_.Locate(*step) +
                      ", which is no texture list (type 0x04)");
    }
    if (list->size1 == 0) {
        report_.skipped.Add(ModelSkipKind::kNoFrames, 1, [&] {
            return Where(*list) + ": the texture list of " + file_.Locate(fragment) +
                   " has no frames";
        });
        return {};
    }
    // The delay is set before the frames are checked, so it stands even if some of them are
    // skipped.
    delay = (list->flags & kAnimated) != 0 ? list->param2 : 0;
    std::vector<Frame> frames;
    for (uint32_t i = 0; i < list->size1 && i < list->references.size(); ++i) {
        const EQWldDataFragment* target = list->references[i].target;
        const auto* names = target != nullptr && target->type == Data03::kType
                                ? dynamic_cast<const Data03*>(target)
                                : nullptr;
        if (names == nullptr || names->names.empty()) {
            broken(Format("frame %u of ", i) + file_.Locate(*list) +
                   " names no bitmap file (type 0x03)");
            continue;
        }
        // Stored with its NUL; the name ends at the first zero byte.
        const std::string& stored = names->names.front();
        const std::string fileName = UpperCase(std::string_view(stored.c_str()));
        if (fileName.empty()) {
            broken(file_.Locate(*names) + ": an empty bitmap file name");
            continue;
        }
        frames.push_back({fileName, names});
    }
    return frames;
}

void MaterialTable::LoadTextures(const TextureSource& source, uint64_t pixelBudget,
                                 unsigned threads, std::vector<Texture>& textures) {
    // Each (file, way it is keyed) once, in the order the frames first name it: the order of
    // the textures and of the warnings.
    struct Wanted {
        size_t file;
        bool keyed;
        bool glow;
        const Data03* names;               // of the first frame that names it
        std::optional<ImageResult> image;  // decoded, unless the threads left it to the end
        int64_t texture = -1;              // into textures, or -1 when it could not be had
    };
    struct File {
        std::string name;
        std::optional<std::vector<uint8_t>> bytes;
        bool found = false;
        std::vector<size_t> wanted;
    };
    std::vector<Wanted> wanted;
    std::vector<File> files;
    std::unordered_map<std::string, size_t> wantedOf;
    std::unordered_map<std::string, size_t> fileOf;
    std::vector<std::vector<size_t>> framesWanted(materials_.size());
    for (size_t m = 0; m < materials_.size(); ++m) {
        const bool keyed = materials_[m].method == RenderMethod::kMasked;
        const bool glow = materials_[m].method == RenderMethod::kAdditive;
        for (const Frame& frame : frames_[m]) {
            const std::string key = frame.fileName + (keyed ? "\1" : glow ? "\2" : "");
            auto [at, added] = wantedOf.emplace(key, wanted.size());
            if (added) {
                auto [file, newFile] = fileOf.emplace(frame.fileName, files.size());
                if (newFile) {
                    files.push_back({frame.fileName, std::nullopt, false, {}});
                }
                files[file->second].wanted.push_back(wanted.size());
                wanted.push_back({file->second, keyed, glow, frame.names, std::nullopt});
            }
            framesWanted[m].push_back(at->second);
        }
    }

    // The files are read and decoded on several threads (an archive inflates its entries on
    // any thread), each once; a thread decodes no more once the pictures decoded hold the
    // budget, and what it leaves is decoded below, in order, if the budget still has room.
    std::atomic<uint64_t> decodedPixels = 0;
    if (threads == 0) {
        threads = std::min(AvailableCores(), 8u);
    }
    InParallel(files.size(), threads, [&](size_t f) {
        File& file = files[f];
        file.bytes = source ? source(file.name) : std::nullopt;
        file.found = file.bytes.has_value();
        bool decodedAll = true;
        for (const size_t w : file.wanted) {
            if (!file.bytes || decodedPixels.load() >= pixelBudget) {
                decodedAll = false;
                break;
            }
            Wanted& want = wanted[w];
            ImageResult image = DecodeBitmap(*file.bytes, {.keyIndexZero = want.keyed});
            if (image.ok()) {
                decodedPixels += uint64_t{image.value().width} * image.value().height;
                if (want.keyed) {
                    FillTransparent(image.value());
                }
                if (want.glow) {
                    AlphaFromBrightness(image.value());
                }
            }
            want.image = std::move(image);
        }
        if (decodedAll) {
            file.bytes.reset();  // every picture of it is decoded
        }
    });

    uint64_t pixels = 0;
    for (Wanted& want : wanted) {
        const File& file = files[want.file];
        if (!file.found) {
            report_.skipped.Add(ModelSkipKind::kBitmapMissing, 1, [&] {
                return Where(*want.names) + ": bitmap " + file.name + " is not there";
            });
            continue;
        }
        if (!want.image) {
            want.image = DecodeBitmap(*file.bytes, {.keyIndexZero = want.keyed});
            if (want.image->ok() && want.keyed) {
                FillTransparent(want.image->value());
            }
            if (want.image->ok() && want.glow) {
                AlphaFromBrightness(want.image->value());
            }
        }
        ImageResult& image = *want.image;
        if (!image.ok()) {
            report_.skipped.Add(ModelSkipKind::kBitmapUndecodable, 1, [&] {
                return Where(*want.names) + ": bitmap " + file.name + ": " +
                       image.failure().message;
            });
        } else if (const uint64_t size = uint64_t{image.value().width} * image.value().height;
                   size > pixelBudget - pixels) {
            report_.skipped.Add(ModelSkipKind::kTextureBudgetSpent, 1, [&] {
                return Where(*want.names) +
                       Format(
                           ": bitmap %s of %u x %u pixels is left out: the textures "
                           "already hold %llu of the budget of %llu pixels",
                           file.name.c_str(), image.value().width, image.value().height,
                           static_cast<unsigned long long>(pixels),
                           static_cast<unsigned long long>(pixelBudget));
            });
        } else {
            pixels += size;
            want.texture = static_cast<int64_t>(textures.size());
            textures.push_back({file.name, want.keyed, std::move(image.value()), want.glow});
        }
        want.image.reset();
    }
    for (size_t m = 0; m < materials_.size(); ++m) {
        Material& material = materials_[m];
        for (const size_t w : framesWanted[m]) {
            if (wanted[w].texture >= 0) {
                material.frames.push_back(static_cast<uint32_t>(wanted[w].texture));
            }
        }
        if (!material.frames.empty()) {
            ++report_.texturedMaterials;
        }
    }
    std::unordered_map<std::string, bool> bitmaps;
    for (const Texture& texture : textures) {
        bitmaps.emplace(texture.fileName, true);
    }
    report_.bitmaps = static_cast<uint32_t>(bitmaps.size());
}

}  // namespace veldmark
