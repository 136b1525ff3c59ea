#pragma once

#include <cctype>
#include <filesystem>
#include <string>

namespace veldmark {

// A file name's extension in lower case, with its dot (".obj" for "Zone.OBJ"); empty for none.
inline std::string LowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

}  // namespace veldmark
