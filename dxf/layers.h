#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dxf/colour_index.h"
#include "model/zone_model.h"

namespace veldmark {

// What a face is drawn on before the layer table is made: one key for each material, one for
// its passable faces, one for every invisible face and one for the faces whose material is not
// known (layer 0).
class LayerKeys {
public:
    explicit LayerKeys(const ZoneModel& model);

    // The key of a face of `material` (an index into the model's materials; beyond them, the
    // key of layer 0). Invisible materials share one key, passable or not.
    uint32_t Of(uint32_t material, bool passable) const {
        if (material >= materials_) {
            return unknown();
        }
        return invisible_[material] ? invisible() : 2 * material + (passable ? 1 : 0);
    }
    uint32_t invisible() const { return 2 * materials_; }
    uint32_t unknown() const { return 2 * materials_ + 1; }
    uint32_t count() const { return 2 * materials_ + 2; }

private:
    uint32_t materials_ = 0;
    std::vector<bool> invisible_;
};

// A row of the layer table.
struct Layer {
    std::string name;
    int colour = 7;  // the colour index, 1 to 255
    std::optional<Rgb> trueColour;
    // Out of sight as every reader takes it: frozen (group 70 bit 1), not a negative colour,
    // which is "off" in DXF but which some readers look up in their table of colours and fail.
    bool frozen = false;
    bool plotted = true;
};

// The layer table of a drawing: "0" first, then for each material in the model's order its
// layer ("GRASS_MDF") and the layer of its passable faces ("NEKPINE_MDF_PASSABLE"), each only
// when some face is drawn on it, then "INVISIBLE" (frozen and not plotted) when there are invisible
// faces, then "OBJECTS", the layer of the inserts, when there are any: freezing it hides every
// placed object. A material's layer takes the mean colour of its first texture frame as true
// colour, and the nearest colour index for readers without true colour.
struct LayerTable {
    std::vector<Layer> layers;
    std::vector<uint32_t> ofKey;  // the layer of each key; 0 for keys no face uses
    uint32_t inserts = 0;         // the layer of the inserts
};

// `used` has one entry a key: whether some face is drawn with it.
LayerTable MakeLayerTable(const ZoneModel& model, const LayerKeys& keys,
                          const std::vector<bool>& used, bool inserts = false);

// `text` as a name of a DXF symbol table (a layer, a block): printable ASCII but for
// < > / \ " : ; ? * | , = ` (each becomes '_'), no space at either end, at most 240 bytes;
// "UNNAMED" for an empty text.
std::string SymbolName(std::string_view text);

// Names that stay apart in a table whose names match ignoring case, as DXF readers match them:
// a name taken already gets "_2", "_3", ... Reserved names can be taken before any is made.
class UniqueNames {
public:
    void Reserve(std::string_view name);
    std::string Make(std::string_view name);

private:
    std::unordered_set<std::string> taken_;             // in upper case
    std::unordered_map<std::string, uint32_t> suffix_;  // the next suffix to try for a name
};

}  // namespace veldmark
