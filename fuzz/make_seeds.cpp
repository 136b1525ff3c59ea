// Writes the fuzzers' seed corpora, one folder per target, from the sample zone, a small
// terrain zone and the sample body of each fragment class:
//   make_seeds DIR
//     DIR/fuzz_file/...        whole files
//     DIR/fuzz_dataNN/...      bodies of type 0xNN
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/fragment_samples.h"
#include "tools/zone_generator.h"
#include "wld/text.h"

namespace {

namespace fs = std::filesystem;

void Save(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(dir);
    std::ofstream file(dir / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The records of a whole file, as (type, body) pairs.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Records(const std::vector<uint8_t>& image) {
    auto word = [&image](size_t at) {
        uint32_t value;
        std::memcpy(&value, image.data() + at, 4);
        return value;
    };
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;
    size_t at = 28 + word(20);
    while (at + 8 <= image.size() && word(at) != 0xFFFFFFFF) {
        const uint32_t size = word(at);
        const auto begin = image.begin() + static_cast<std::ptrdiff_t>(at + 8);
        records.emplace_back(word(at + 4), std::vector<uint8_t>(begin, begin + size));
        at += 8 + size;
    }
    return records;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    const std::vector<uint8_t> sample = veldmark::MakeSampleZone();
    Save(root / "fuzz_file", "sample.wld", sample);
    Save(root / "fuzz_file", "terrain.wld", veldmark::MakeTerrainZone(300));

    std::map<uint32_t, int> made;
    for (const veldmark::FragmentSample& s : veldmark::FragmentSamples()) {
        made[s.type] = 0;
    }
    auto saveBody = [&](uint32_t type, const std::vector<uint8_t>& body) {
        // A few of each type with a target are enough to start from.
        if (!made.contains(type) || made[type] >= 4) {
            return;
        }
        const std::string target = veldmark::Format("fuzz_data%02x", type);
        Save(root / target, veldmark::Format("seed-%d", made[type]++), body);
    };
    for (const veldmark::FragmentSample& s : veldmark::FragmentSamples()) {
        saveBody(s.type, s.body);
        Save(root / "fuzz_file", veldmark::Format("sample-%02x.wld", s.type),
             veldmark::SampleFile(s.type, s.body).Build());
    }
    for (const auto& [type, body] : Records(sample)) {
        saveBody(type, body);
    }
    return 0;
}
