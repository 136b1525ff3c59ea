#include "scene/export_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "scene/scene.h"
#include "wld/text.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

std::string SystemError(const char* what, const fs::path& path, int error) {
    return Format("%s %s: %s", what, path.c_str(), std::strerror(error));
}

// A name beside `target` that no other file has yet; created with "x" so that it never
// replaces anything.
std::FILE* CreateBeside(const fs::path& target, fs::path& created, int& error) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        created = target;
        created += Format(".%08x.part", random());
        std::FILE* file = std::fopen(created.c_str(), "wbx");
        if (file != nullptr) {
            return file;
        }
        error = errno;
        if (error != EEXIST) {
            break;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<ExportFormat> FormatOfPath(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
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

ExportResult ExportTree(Scene& scene, const fs::path& requested, ExportFormat format) {
    using Status = ExportResult::Status;
    std::error_code ignored;
    // Writing to a link writes to the file it names; the replacement goes there too.
    fs::path target =
        fs::is_symlink(requested, ignored) ? fs::canonical(requested, ignored) : requested;
    if (target.empty()) {
        target = requested;
    }

    // An existing target must be writable, as when it is opened for writing in place.
    const bool existed = fs::exists(target, ignored);
    if (existed) {
        std::FILE* probe = std::fopen(target.c_str(), "r+b");
        if (probe == nullptr) {
            return {Status::kCannotOpen, SystemError("cannot write", target, errno)};
        }
        std::fclose(probe);
    }

    fs::path part;
    int error = 0;
    std::FILE* file = CreateBeside(target, part, error);
    if (file == nullptr) {
        return {Status::kCannotOpen, SystemError("cannot create a file beside", target, error)};
    }

    scene.verticesSaved = 0;
    bool written = format == ExportFormat::kScr ? scene.WriteScr(file, scene.exportRoot)
                                                : scene.WriteObj(file, scene.exportRoot);
    error = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && existed) {
        fs::permissions(part, fs::status(target, ignored).permissions(), ignored);
    }
    std::error_code renamed;
    if (written) {
        fs::rename(part, target, renamed);
    }
    if (!written || renamed) {
        fs::remove(part, ignored);
        return {Status::kWriteFailed,
                written ? Format("cannot replace %s: %s", target.c_str(), renamed.message().c_str())
                        : SystemError("cannot write", target, error)};
    }
    return {};
}

}  // namespace veldmark
