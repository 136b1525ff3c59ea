#include "dxf/layers.h"

#include "image/image.h"
#include "model/materials.h"

namespace veldmark {
namespace {

// The colour of a material's layer: the mean colour of its first frame's picture.
std::optional<Rgb> MaterialColour(const ZoneModel& model, const Material& material) {
    if (material.frames.empty() || material.frames[0] >= model.textures.size()) {
        return std::nullopt;
    }
    const RgbaImage& image = model.textures[material.frames[0]].image;
    if (image.empty()) {
        return std::nullopt;
    }
    const std::array<uint8_t, 4> mean = MeanColour(image);
    return Rgb{mean[0], mean[1], mean[2]};
}

}  // namespace

LayerKeys::LayerKeys(const ZoneModel& model)
    : materials_(static_cast<uint32_t>(model.materials.size())) {
    invisible_.reserve(materials_);
    for (const Material& material : model.materials) {
        invisible_.push_back(!material.visible());
    }
}

// Each byte that is not allowed becomes one underscore, so "a/b" and "a?b" both give "a_b";
// UniqueNames has to tell them apart afterwards.
std::string SymbolName(std::string_view text) {
    constexpr std::string_view kForbidden = "<>/\\\":;?*|,=`";
    // With "_PASSABLE" a name reaches 249 characters, which leaves six for a numeric suffix.
    constexpr size_t kLongest = 240;  // the readers' 255, with room for a suffix
    std::string name;
    for (const char c : text.substr(0, kLongest)) {
        const auto byte = static_cast<unsigned char>(c);
        const bool printable = byte >= 0x20 && byte < 0x7F;
        name += printable && kForbidden.find(c) == std::string_view::npos ? c : '_';
    }
    if (!name.empty() && name.front() == ' ') {
        name.front() = '_';
    }
    if (!name.empty() && name.back() == ' ') {
        name.back() = '_';
    }
    return name.empty() ? "UNNAMED" : name;
}

void UniqueNames::Reserve(std::string_view name) {
    taken_.insert(UpperCase(name));
}

std::string UniqueNames::Make(std::string_view name) {
    const std::string upper = UpperCase(name);
    if (taken_.insert(upper).second) {
        return std::string(name);
    }
    // The counter is kept for each upper-case name, so later duplicates don't search from 2 again:
    // "Wood", "WOOD", "wood" become "Wood", "WOOD_2", "wood_3". A made name that is itself taken
    // moves the counter on.
    uint32_t& suffix = suffix_.try_emplace(upper, 2).first->second;
    for (;; ++suffix) {
        std::string made = std::string(name) + "_" + std::to_string(suffix);
        if (taken_.insert(UpperCase(made)).second) {
            ++suffix;
            return made;
        }
    }
}

LayerTable MakeLayerTable(const ZoneModel& model, const LayerKeys& keys,
                          const std::vector<bool>& used, bool inserts) {
    LayerTable table;
    table.ofKey.assign(keys.count(), 0);
    table.layers.push_back({"0", 7, std::nullopt, false, true});

    constexpr std::string_view kInvisible = "INVISIBLE";
    constexpr std::string_view kObjects = "OBJECTS";
    UniqueNames names;
    names.Reserve("0");
    names.Reserve("DEFPOINTS");  // AutoCAD's layer of dimension points, never plotted
    names.Reserve(kInvisible);
    names.Reserve(kObjects);
    auto add = [&](uint32_t key, Layer layer) {
        table.ofKey[key] = static_cast<uint32_t>(table.layers.size());
        table.layers.push_back(std::move(layer));
    };
    for (uint32_t m = 0; m < model.materials.size(); ++m) {
        const Material& material = model.materials[m];
        if (!material.visible()) {
            continue;
        }
        const std::optional<Rgb> colour = MaterialColour(model, material);
        const int index = colour ? NearestAci(*colour) : 7;
        const std::string base = SymbolName(material.name);
        if (used[keys.Of(m, false)]) {
            add(keys.Of(m, false), {names.Make(base), index, colour, false, true});
        }
        if (used[keys.Of(m, true)]) {
            add(keys.Of(m, true), {names.Make(base + "_PASSABLE"), index, colour, false, true});
        }
    }
    if (used[keys.invisible()]) {
        // Grey, should a user thaw it.
        add(keys.invisible(), {std::string(kInvisible), 8, std::nullopt, true, false});
    }
    if (inserts) {
        // The inserts draw nothing of their own: their blocks' faces are on their materials'
        // layers.
        table.inserts = static_cast<uint32_t>(table.layers.size());
        table.layers.push_back({std::string(kObjects), 7, std::nullopt, false, true});
    }
    return table;
}

}  // namespace veldmark
