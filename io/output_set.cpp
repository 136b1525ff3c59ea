/*
 * Collects targets with views of their bytes, then writes them out in two passes. The first opens,
 * fills and flushes a replacement for each target; the second renames them in the order added. An
 * error in the first pass returns before any rename.
 */
#include "io/output_set.h"

#include <cerrno>
#include <memory>

namespace veldmark {

void OutputSet::Add(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
    entries_.push_back({target, {bytes}});
}

void OutputSet::Add(const std::filesystem::path& target,
                    std::vector<std::span<const uint8_t>> pieces) {
    entries_.push_back({target, std::move(pieces)});
}

OutputResult OutputSet::Commit() {
    // Dropped, and so removed, on the way out unless committed.
    std::vector<std::unique_ptr<ReplacementFile>> files;
    for (const Entry& entry : entries_) {
        auto file = std::make_unique<ReplacementFile>();
        if (OutputResult opened = file->Open(entry.target); !opened.ok()) {
            return opened;
        }
        int error = 0;
        for (const std::span<const uint8_t> piece : entry.pieces) {
            if (error == 0 && !piece.empty() &&
                std::fwrite(piece.data(), 1, piece.size(), file->stream()) != piece.size()) {
                // Zero means no error here, so a failure that leaves errno unset is recorded as
                // EIO.
                error = errno != 0 ? errno : EIO;
            }
        }
        // Stdio may still buffer the last bytes; flushing now shows a full disk before the first
        // rename.
        if (error == 0 && std::fflush(file->stream()) != 0) {
            error = errno != 0 ? errno : EIO;
        }
        if (error != 0) {
            return {OutputError::kWriteFailed, SystemError("cannot write", entry.target, error)};
        }
        files.push_back(std::move(file));
    }
    for (const auto& file : files) {
        if (OutputResult committed = file->Commit(); !committed.ok()) {
            return committed;
        }
    }
    return {};
}

}  // namespace veldmark
