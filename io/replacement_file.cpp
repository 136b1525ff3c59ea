#include "io/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/text.h"
#include "io/input_files.h"
#include "io/temporary_files.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

// A name beside `target` that no other file has yet; created exclusively so that it never
// replaces anything.
std::FILE* CreateBeside(const fs::path& target, fs::path& created, int& error) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        created = target;
        created += Format(".%08x.part", random());
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (std::FILE* file = fdopen(fd, "wb")) {
                return file;
            }
            error = errno;
            ::close(fd);
            ::unlink(created.c_str());
            break;
        }
        error = errno;
        if (error != EEXIST) {
            break;
        }
    }
    created.clear();
    return nullptr;
}

}  // namespace

std::string SystemError(const char* what, const fs::path& path, int error) {
    return Format("%s %s: %s", what, path.c_str(), std::strerror(error));
}

OutputResult ReplacementFile::Open(const fs::path& requested) {
    Abandon();
    std::error_code ignored;
    target_ = fs::is_symlink(requested, ignored) ? fs::canonical(requested, ignored) : requested;
    if (target_.empty()) {
        target_ = requested;
    }

    // A file that this process reads is never replaced, under any of its names.
    if (IsInputFile(target_)) {
        return {OutputError::kIsInput, "the output " + requested.string() + " is the input itself"};
    }
    // An existing target must be writable, as when it is opened for writing in place. It stays
    // open: its permissions go to the new file, and its data is freed after the rename.
    old_.Close();
    if (fs::exists(target_, ignored)) {
        old_ = FileHandle(::open(target_.c_str(), O_RDWR | O_CLOEXEC));
        if (!old_) {
            return {OutputError::kCannotOpen, SystemError("cannot write", target_, errno)};
        }
    }
    int error = 0;
    file_ = CreateBeside(target_, part_, error);
    if (file_ == nullptr) {
        return {OutputError::kCannotOpen,
                SystemError("cannot create a file beside", target_, error)};
    }
    partSlot_ = RecordTemporaryFile(part_.c_str());
    return {};
}

void ReplacementFile::Reserve(uint64_t bytes) {
    if (file_ == nullptr || bytes <= reserved_ || bytes > static_cast<uint64_t>(INT64_MAX)) {
        return;
    }
    // Not posix_fallocate: where the file system has no fallocate, the C library's writes a
    // byte in every block, which costs more than the write it would spare.
    if (::fallocate(fileno(file_), 0, static_cast<off_t>(reserved_),
                    static_cast<off_t>(bytes - reserved_)) == 0) {
        reserved_ = bytes;
    }
}

OutputResult ReplacementFile::Commit(int writeError) {
    if (file_ == nullptr) {
        return {OutputError::kCannotOpen, "no file was opened for " + target_.string()};
    }
    int error = writeError;
    if (std::fflush(file_) != 0 && error == 0) {
        error = errno;
    }
    if (reserved_ != 0 && error == 0) {
        // The room taken ahead may be more than was written: the file ends where the stream
        // does.
        const off_t end = ::lseek(fileno(file_), 0, SEEK_CUR);
        if (end < 0 || ::ftruncate(fileno(file_), end) != 0) {
            error = errno;
        }
    }
    if (struct stat status{}; old_ && ::fstat(old_.get(), &status) == 0) {
        // The permissions the target has now; should this fail, the new file keeps its own.
        ::fchmod(fileno(file_), status.st_mode & 07777);
    }
    if (std::fclose(file_) != 0 && error == 0) {
        error = errno;
    }
    file_ = nullptr;
    reserved_ = 0;
    if (error != 0) {
        Abandon();
        return {OutputError::kWriteFailed, SystemError("cannot write", target_, error)};
    }
    std::error_code renamed;
    fs::rename(part_, target_, renamed);
    if (renamed) {
        Abandon();
        return {OutputError::kCannotReplace,
                Format("cannot replace %s: %s", target_.c_str(), renamed.message().c_str())};
    }
    ForgetTemporaryFile(partSlot_);
    partSlot_ = -1;
    part_.clear();
    ReleaseReplacedData(std::move(old_));
    return {};
}

void ReplacementFile::Abandon() {
    reserved_ = 0;
    old_.Close();
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!part_.empty()) {
        std::error_code ignored;
        fs::remove(part_, ignored);
        ForgetTemporaryFile(partSlot_);
        partSlot_ = -1;
        part_.clear();
    }
}

}  // namespace veldmark
