#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "io/replacement_file.h"

namespace veldmark {

// Files that belong together (a .gltf with its .bin and pictures, an .obj with its .mtl),
// written as ReplacementFiles: every file is written in full beside its target before any
// takes its target's place, and they take their places in the order they were added. A
// failure to write any of them leaves every target as it was. The bytes are the caller's and
// must live until Commit.
class OutputSet {
public:
    void Add(const std::filesystem::path& target, std::span<const uint8_t> bytes);
    // A file written from several pieces, one after the other.
    void Add(const std::filesystem::path& target, std::vector<std::span<const uint8_t>> pieces);
    void Add(const std::filesystem::path& target, std::string_view text) {
        Add(target, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    // A file of `pieces`, then of what `write` writes to the new file as the set is committed,
    // for bytes made as they are written: to its stream, or to its descriptor at offsets past
    // the pieces once it has flushed the stream. `write` returns 0, or the errno of what failed.
    using Writer = std::function<int(std::FILE* file)>;
    void Add(const std::filesystem::path& target, std::vector<std::span<const uint8_t>> pieces,
             Writer write);
    // A file of `pieces` whose new file was opened before (for its target), so that room was
    // made in it while its bytes were made (ReplacementFile::Reserve).
    void Add(std::unique_ptr<ReplacementFile> opened, std::vector<std::span<const uint8_t>> pieces);

    // Writes every file, then renames them in order, under an advisory lock (flock) on the
    // folder of the first, so that sets written at once to the same targets never mix. A rename
    // that fails stops there: the files renamed before it are in place, the rest are dropped, and
    // the result says which file failed.
    OutputResult Commit();

private:
    struct Entry {
        std::filesystem::path target;
        std::vector<std::span<const uint8_t>> pieces;
        Writer write;                             // after the pieces, when there is one
        std::unique_ptr<ReplacementFile> opened;  // the new file, when opened before
    };
    std::vector<Entry> entries_;
};

}  // namespace veldmark
