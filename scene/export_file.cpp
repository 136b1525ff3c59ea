#include "scene/export_file.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "io/file_names.h"
#include "scene/scene.h"

namespace veldmark {

namespace fs = std::filesystem;

std::optional<ExportFormat> FormatOfPath(const fs::path& path) {
    const std::string extension = LowerExtension(path);
    if (extension == ".scr") {
        return ExportFormat::kScr;
    }
    if (extension == ".obj") {
        return ExportFormat::kObj;
    }
    return std::nullopt;
}

std::string_view ExtensionOf(ExportFormat format) {
    return format == ExportFormat::kScr ? "scr" : "obj";
}

unsigned WriterThreads(unsigned threads) {
    // Beyond 8, threads no longer make an export faster here, where writing the text is what
    // takes the time, and each holds pieces of text in memory.
    constexpr unsigned kMostByDefault = 8;
    // The cap binds only the default: 0 on 16 cores gives 8, while an explicit 12 stays 12.
    return threads != 0 ? threads : std::min(AvailableCores(), kMostByDefault);
}

OutputResult ExportTree(Scene& scene, const fs::path& target, ExportFormat format,
                        unsigned threads) {
    threads = WriterThreads(threads);
    ReplacementFile output;
    if (OutputResult opened = output.Open(target); !opened.ok()) {
        return opened;
    }
    // Reset only after the open succeeds, so a failed open leaves the previous count.
    scene.verticesSaved = 0;
    int writeError = 0;
    const bool written =
        format == ExportFormat::kScr
            ? scene.WriteScr(output.stream(), scene.exportRoot, &writeError, threads)
            : scene.WriteObj(output.stream(), scene.exportRoot, &writeError, threads);
    // A failure that set no error code becomes EIO, because 0 would tell Commit that the text is
    // complete.
    return output.Commit(written ? 0 : (writeError != 0 ? writeError : EIO));
}

}  // namespace veldmark
