#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veldmark {

class Scene;

enum class ExportFormat { kScr, kObj };

// The format that a file name's extension names, ignoring case ("zone.OBJ"), if any.
std::optional<ExportFormat> FormatOfPath(const std::filesystem::path& path);
std::string_view ExtensionOf(ExportFormat format);  // "scr" or "obj"

struct ExportResult {
    enum class Status {
        kWritten,
        kCannotOpen,   // the target cannot be written, or no file can be made beside it
        kWriteFailed,  // writing, flushing or replacing the target failed; it is as it was
    };
    Status status = Status::kWritten;
    std::string error;  // what went wrong, with the path and the system's words
    bool ok() const { return status == Status::kWritten; }
};

// Writes the scene's export tree to `target` in `format`, resetting and counting
// `verticesSaved`. The text goes to a new file beside the target that replaces it only once
// every byte is written, so a failed export leaves an existing target as it was and no
// partial file behind.
ExportResult ExportTree(Scene& scene, const std::filesystem::path& target, ExportFormat format);

}  // namespace veldmark
