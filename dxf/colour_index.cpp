#include "dxf/colour_index.h"

namespace veldmark {
namespace {

using Palette = std::array<Rgb, 256>;

// The hues go round from red through yellow, green, cyan and blue to magenta; in each sixth of
// the circle one channel is the shade's value, one the floor, and one climbs or falls between
// them in four steps. Half saturation lifts the floor to half the value.
constexpr Palette MakePalette() {
    Palette palette{};
    palette[1] = {255, 0, 0};
    palette[2] = {255, 255, 0};
    palette[3] = {0, 255, 0};
    palette[4] = {0, 255, 255};
    palette[5] = {0, 0, 255};
    palette[6] = {255, 0, 255};
    palette[7] = {255, 255, 255};
    palette[8] = {128, 128, 128};
    palette[9] = {192, 192, 192};
    constexpr double kValues[5] = {255, 165, 127, 76, 38};
    for (int index = 10; index < 250; ++index) {
        const int hue = (index - 10) / 10;
        const int shade = (index - 10) % 10;
        const double value = kValues[shade / 2];
        const double floor = shade % 2 == 0 ? 0.0 : value / 2;
        const double step = (hue % 4) / 4.0;
        const double rising = floor + (value - floor) * step;
        const double falling = floor + (value - floor) * (1.0 - step);
        double rgb[3] = {};
        switch (hue / 4) {
            case 0:
                rgb[0] = value, rgb[1] = rising, rgb[2] = floor;
                break;
            case 1:
                rgb[0] = falling, rgb[1] = value, rgb[2] = floor;
                break;
            case 2:
                rgb[0] = floor, rgb[1] = value, rgb[2] = rising;
                break;
            case 3:
                rgb[0] = floor, rgb[1] = falling, rgb[2] = value;
                break;
            case 4:
                rgb[0] = rising, rgb[1] = floor, rgb[2] = value;
                break;
            default:
                rgb[0] = value, rgb[1] = floor, rgb[2] = falling;
                break;
        }
        // Truncated, as the published tables have it (255 / 2 is 127).
        palette[index] = {static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                          static_cast<uint8_t>(rgb[2])};
    }
    constexpr uint8_t kGreys[6] = {51, 80, 105, 130, 190, 255};
    for (int i = 0; i < 6; ++i) {
        palette[250 + i] = {kGreys[i], kGreys[i], kGreys[i]};
    }
    return palette;
}

constexpr Palette kPalette = MakePalette();

}  // namespace

Rgb AciColour(int index) {
    return index >= 1 && index <= 255 ? kPalette[index] : Rgb{};
}

int NearestAci(Rgb colour) {
    int best = 1;
    int bestDistance = 1 << 30;
    for (int index = 1; index <= 255; ++index) {
        if (index == 7) {
            continue;
        }
        const Rgb& entry = kPalette[index];
        const int dr = int{entry.r} - colour.r;
        const int dg = int{entry.g} - colour.g;
        const int db = int{entry.b} - colour.b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace veldmark
