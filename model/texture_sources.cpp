/*
 * Finds texture files by name, whatever the case. FolderTextureSource lists the folder once and
 * gives back a function that reads the file anew at each call, so files added to the folder later
 * are not found.
 */
#include <cctype>
#include <fstream>
#include <map>
#include <memory>

#include "model/build_model.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

std::optional<std::vector<uint8_t>> ReadWhole(const fs::path& path) {
    // Opened at the end so that tellg gives the size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::nullopt;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

TextureSource FolderTextureSource(const fs::path& folder) {
    // Lower-case name -> file; of several names that differ only in case, the first listed.
    auto files = std::make_shared<std::map<std::string, fs::path>>();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // A separate code, so that one entry that cannot be examined is passed over and the
        // listing goes on.
        std::error_code ignored;
        if (it->is_regular_file(ignored)) {
            files->emplace(Lower(it->path().filename().string()), it->path());
        }
    }
    // The list is held by shared_ptr, so it outlives this call and copies of the function share
    // it. A folder that cannot be opened leaves it empty, and each lookup then gives nothing.
    return [files](std::string_view fileName) -> std::optional<std::vector<uint8_t>> {
        const auto found = files->find(Lower(fileName));
        if (found == files->end()) {
            return std::nullopt;
        }
        return ReadWhole(found->second);
    };
}

TextureSource NoTextures() {
    return [](std::string_view) -> std::optional<std::vector<uint8_t>> { return std::nullopt; };
}

}  // namespace veldmark
