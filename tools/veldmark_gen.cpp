// Writes the bundled sample zone, or a large terrain zone for benchmarks.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>

#include "tools/zone_generator.h"

int main(int argc, char** argv) {
    CLI::App app{"Writes synthetic WLD zones: the bundled sample, or terrain of a given size."};
    std::string output;
    uint64_t triangles = 0;
    app.add_option("OUT", output, "The WLD file to write")->required();
    app.add_option("--triangles", triangles,
                   "Write a terrain zone of exactly this many triangles instead of the sample");
    CLI11_PARSE(app, argc, argv);

    const std::vector<uint8_t> image =
        triangles > 0 ? veldmark::MakeTerrainZone(triangles) : veldmark::MakeSampleZone();
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    if (!file.flush()) {
        std::fprintf(stderr, "veldmark-gen: %s: cannot write the file\n", output.c_str());
        return 1;
    }
    return 0;
}
