#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/failure.h"
#include "io/replaced_data.h"

namespace veldmark {

// Why an output file could not be made.
enum class OutputError {
    kNone,
    kCannotOpen,     // the target cannot be written, or no file can be made beside it
    kIsInput,        // the target is a file that this process reads
    kWriteFailed,    // writing or flushing failed; the target is as it was
    kCannotReplace,  // every byte is written, but the new file cannot take the target's place
};

// What went wrong, with the path and the system's words.
using OutputResult = Failure<OutputError>;

// A file that replaces `target` only once every byte of it is written. The bytes go to a new
// file beside the target ("zone.obj.1a2b3c4d.part"); Commit closes it, gives it the target's
// permissions and renames it over the target. Until then an existing target is untouched, and
// a replacement that is dropped, or fails, leaves no file behind.
//
// The rename is the plain replacing one, so that a filesystem that guards replaced files (ext4
// starts writing the new file's delayed blocks) still does. What the old target held is freed
// off the export's path: the replacement holds the old file open across the rename, which
// then only drops a name, and hands it to ReleaseReplacedData.
//
// Writing to a link writes to the file it names; the replacement goes there too.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile() { Abandon(); }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Checks that the target may be written and creates the new file beside it.
    OutputResult Open(const std::filesystem::path& target);
    // The new file, for writing; null unless Open succeeded.
    std::FILE* stream() const { return file_; }
    const std::filesystem::path& target() const { return target_; }
    // Makes room for the first `bytes` of the new file before they are written (fallocate),
    // so that the writes only copy: the file system's blocks, or a tmpfs file's pages, are
    // found and cleared ahead, on whatever thread calls this while no other uses the file.
    // Room made before is not made again; a file system that cannot does nothing. For files
    // written through stream() alone: Commit cuts the file to what the stream wrote.
    void Reserve(uint64_t bytes);

    // Closes the new file and puts it in the target's place. `writeError` is the errno of a
    // write that failed on the way (0 when every write succeeded): the file is then dropped,
    // and the result reports that error.
    OutputResult Commit(int writeError = 0);
    // Drops the new file; the target stays as it was.
    void Abandon();

private:
    std::filesystem::path target_;
    std::filesystem::path part_;
    std::FILE* file_ = nullptr;
    FileHandle old_;         // the existing target, while there is one
    int partSlot_ = -1;      // the new file's among the temporary files (temporary_files.h)
    uint64_t reserved_ = 0;  // the bytes Reserve made room for
};

// "cannot write /out/zone.obj: No space left on device"
std::string SystemError(const char* what, const std::filesystem::path& path, int error);

}  // namespace veldmark
