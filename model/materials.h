#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/build_model.h"

namespace veldmark {

class Data03;
class EQWldDataFragment;
class Data30;
class Data31;
class WldFile;

// The materials of a model build, made once per material fragment as meshes name them through
// their palettes, and the bitmap files their frames name.
class MaterialTable {
public:
    // Messages begin with `origin` ("zone_obj.wld: "), then the place in the file.
    MaterialTable(const WldFile& file, ModelReport& report, std::string origin = {})
        : file_(file), report_(report), origin_(std::move(origin)) {}

    // The model's material for each entry of `palette`; -1 for an entry that is no material.
    const std::vector<int32_t>& Palette(const Data31& palette);
    // An untextured opaque material for polygons whose material cannot be told.
    uint32_t Fallback();

    // Decodes the bitmaps that the frames of visible materials name, each file once for each
    // way it is keyed, and points the frames at them. Frames whose bitmap is missing or does
    // not decode are dropped with a warning; the material is untextured when none is left.
    // Decoding stops adding textures once they hold `pixelBudget` pixels. The files are read
    // and decoded on up to `threads` threads (ModelOptions::threads: 0 is one a core, at most
    // 8); the textures and warnings come in the order the frames name them, whichever thread
    // made them.
    void LoadTextures(const TextureSource& source, uint64_t pixelBudget, unsigned threads,
                      std::vector<Texture>& textures);

    std::vector<Material>& materials() { return materials_; }

private:
    // A frame's bitmap before it is loaded: the file and the fragment that names it.
    struct Frame {
        std::string fileName;
        const Data03* names = nullptr;
    };
    std::string Where(const EQWldDataFragment& fragment) const;
    uint32_t Add(const Data30& fragment);
    std::vector<Frame> FramesOf(const Data30& fragment, uint32_t& delay);

    const WldFile& file_;
    ModelReport& report_;
    std::string origin_;
    std::vector<Material> materials_;
    std::vector<std::vector<Frame>> frames_;  // per material, until LoadTextures
    std::unordered_map<const Data30*, uint32_t> byFragment_;
    std::unordered_map<const Data31*, std::vector<int32_t>> palettes_;
    int64_t fallback_ = -1;
};

// Names of bitmap files and models are matched in upper case, as the format writes them: the
// letters a to z; other bytes as they are.
std::string UpperCase(std::string_view text);

// How PARAMS1 of a material fragment says it is drawn, and the opacity that goes with it.
RenderMethod RenderMethodOf(uint32_t renderBits, float& opacity);

}  // namespace veldmark
