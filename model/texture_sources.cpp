#include <cctype>
#include <map>
#include <memory>

#include "io/file_bytes.h"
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

// A bitmap beside a zone: read once, as every input is; a file that cannot be had whole is none.
std::optional<std::vector<uint8_t>> ReadWhole(const fs::path& path) {
    // Far above any bitmap, so that a pipe or a huge file of that name is left alone.
    constexpr uint64_t kMostBitmapBytes = uint64_t{256} << 20;
    ReadRequest request;
    request.maxBytes = kMostBitmapBytes;
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, request, bytes).ok()) {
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

TextureSource EitherSource(TextureSource first, TextureSource second) {
    return [first = std::move(first), second = std::move(second)](
               std::string_view name) -> std::optional<std::vector<uint8_t>> {
        if (first) {
            if (std::optional<std::vector<uint8_t>> found = first(name)) {
                return found;
            }
        }
        return second ? second(name) : std::nullopt;
    };
}

TextureSource NoTextures() {
    return [](std::string_view) -> std::optional<std::vector<uint8_t>> { return std::nullopt; };
}

}  // namespace veldmark
