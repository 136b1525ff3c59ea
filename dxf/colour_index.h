#pragma once

#include <array>
#include <cstdint>

namespace veldmark {

// A colour of 8 bits a channel.
struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// The AutoCAD Colour Index: colours by number, 1 to 255, which every DXF reader knows, the
// oldest among them the only colours they know. 1 to 6 are the primaries and their mixtures,
// 7 is white on a dark background and black on a light one, 8 and 9 are greys, 10 to 249 are
// 24 hues in steps of 15 degrees, each in five shades at full and half saturation, and 250 to
// 255 are greys from dark to white.
Rgb AciColour(int index);  // index 1 to 255

// The colour index nearest to `colour` (by the distance of the channels), 7 left out as it
// changes with the background; of two as near, the lower.
int NearestAci(Rgb colour);

// The value of group code 420, a true colour: 0x00RRGGBB.
inline uint32_t TrueColourValue(Rgb colour) {
    return uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | colour.b;
}

}  // namespace veldmark
