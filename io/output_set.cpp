#include "io/output_set.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <memory>

namespace veldmark {

namespace fs = std::filesystem;

void OutputSet::Add(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
    entries_.push_back({target, {bytes}, {}, {}});
}

void OutputSet::Add(const std::filesystem::path& target,
                    std::vector<std::span<const uint8_t>> pieces) {
    entries_.push_back({target, std::move(pieces), {}, {}});
}

void OutputSet::Add(const std::filesystem::path& target,
                    std::vector<std::span<const uint8_t>> pieces, Writer write) {
    entries_.push_back({target, std::move(pieces), std::move(write), {}});
}

void OutputSet::Add(std::unique_ptr<ReplacementFile> opened,
                    std::vector<std::span<const uint8_t>> pieces) {
    const std::filesystem::path target = opened->target();
    entries_.push_back({target, std::move(pieces), {}, std::move(opened)});
}

OutputResult OutputSet::Commit() {
    // Dropped, and so removed, on the way out unless committed.
    std::vector<std::unique_ptr<ReplacementFile>> files;
    for (Entry& entry : entries_) {
        std::unique_ptr<ReplacementFile> file = std::move(entry.opened);
        if (file == nullptr || file->stream() == nullptr) {
            file = std::make_unique<ReplacementFile>();
            if (OutputResult opened = file->Open(entry.target); !opened.ok()) {
                return opened;
            }
        }
        int error = 0;
        for (const std::span<const uint8_t> piece : entry.pieces) {
            if (error == 0 && !piece.empty() &&
                std::fwrite(piece.data(), 1, piece.size(), file->stream()) != piece.size()) {
                error = errno != 0 ? errno : EIO;
            }
        }
        if (error == 0 && entry.write) {
            error = entry.write(file->stream());
        }
        if (error == 0 && std::fflush(file->stream()) != 0) {
            error = errno != 0 ? errno : EIO;
        }
        if (error != 0) {
            return {OutputError::kWriteFailed, SystemError("cannot write", entry.target, error)};
        }
        files.push_back(std::move(file));
    }
    // Two commands that write the same set at once must not mix their files: the renames of a
    // set happen under an advisory lock on the folder of its first file, which every set that
    // goes there takes too. Without the lock (a folder that cannot be opened so), the renames go
    // on as before.
    FileHandle folder;
    if (!files.empty()) {
        fs::path where = files.front()->target().parent_path();
        folder = FileHandle(
            ::open(where.empty() ? "." : where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        while (folder && ::flock(folder.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    for (const auto& file : files) {
        if (OutputResult committed = file->Commit(); !committed.ok()) {
            return committed;
        }
    }
    return {};
}

}  // namespace veldmark
