#include "io/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "base/text.h"
#include "io/input_files.h"
#include "io/replaced_data.h"

namespace veldmark {
namespace {

constexpr size_t kFirstStep = size_t{1} << 20;

// Reads into `into` until it is full or the file ends; the bytes read, or -1 with errno.
ssize_t ReadUpTo(int fd, std::span<uint8_t> into) {
    size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = ::read(fd, into.data() + done, into.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Why a step of the read failed; kNone when it did not.
using ReadStep = Failure<ReadError>;

ReadStep SystemFailure(ReadError kind, const char* what) {
    return {kind, Format("%s: %s", what, std::strerror(errno))};
}

ReadStep TooLarge(std::optional<uint64_t> size, uint64_t limit) {
    return {ReadError::kTooLarge,
            (size ? "the file is " + ByteCount(*size) + "," : std::string("the file is")) +
                " larger than the limit of " + ByteCount(limit)};
}

bool SameState(const struct stat& before, const struct stat& after) {
    return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// A regular file: its size is known before anything is allocated, and it must hold exactly
// that many bytes, no more, until the read is done.
template <typename Bytes>
ReadStep ReadRegular(int fd, const struct stat& before, const ReadRequest& request, Bytes& bytes) {
    const auto size = static_cast<uint64_t>(before.st_size);
    const ReadStep changed{ReadError::kChanged, "the file changed while it was read"};
    const size_t head = static_cast<size_t>(std::min<uint64_t>(request.headBytes, size));
    bytes.resize(head);
    const ssize_t gotHead = ReadUpTo(fd, bytes);
    if (gotHead < 0) {
        return SystemFailure(ReadError::kCannotRead, "cannot read the file");
    }
    if (static_cast<size_t>(gotHead) != head) {
        bytes.resize(static_cast<size_t>(gotHead));
        return changed;
    }
    if (request.wanted && !request.wanted(bytes, size)) {
        return {};
    }
    if (size > request.maxBytes) {
        return TooLarge(size, request.maxBytes);
    }
    // One byte more than the size tells whether the file grew.
    bytes.resize(static_cast<size_t>(size) + 1);
    const ssize_t got = ReadUpTo(fd, std::span(bytes).subspan(head));
    if (got < 0) {
        bytes.resize(head);
        return SystemFailure(ReadError::kCannotRead, "cannot read the file");
    }
    bytes.resize(head + static_cast<size_t>(got));
    struct stat after {};
    if (bytes.size() != size || ::fstat(fd, &after) != 0 || !SameState(before, after)) {
        bytes.resize(head);
        return changed;
    }
    return {};
}

// A pipe, a FIFO, a terminal or a device: read once, in steps, to its end or the limit.
template <typename Bytes>
ReadStep ReadStream(int fd, const ReadRequest& request, Bytes& bytes) {
    bytes.resize(request.headBytes);
    const ssize_t gotHead = ReadUpTo(fd, bytes);
    if (gotHead < 0) {
        bytes.clear();
        return SystemFailure(ReadError::kCannotRead, "cannot read the file");
    }
    bytes.resize(static_cast<size_t>(gotHead));
    if (request.wanted && !request.wanted(bytes, std::nullopt)) {
        return {};
    }
    if (bytes.size() < request.headBytes) {
        return {};  // it ended within the head
    }
    size_t step = kFirstStep;
    for (;;) {
        const size_t had = bytes.size();
        // One byte past the limit tells that the file goes beyond it; without a limit
        // (UINT64_MAX) that byte would wrap the room to nothing.
        const uint64_t left = request.maxBytes - std::min<uint64_t>(request.maxBytes, had);
        const uint64_t room = left == UINT64_MAX ? left : left + 1;
        const auto wanted = static_cast<size_t>(std::min<uint64_t>(step, room));
        bytes.resize(had + wanted);
        const ssize_t got = ReadUpTo(fd, std::span(bytes).subspan(had));
        if (got < 0) {
            bytes.resize(std::min(bytes.size(), request.headBytes));
            return SystemFailure(ReadError::kCannotRead, "cannot read the file");
        }
        bytes.resize(had + static_cast<size_t>(got));
        if (bytes.size() > request.maxBytes) {
            bytes.resize(request.headBytes);
            return TooLarge(std::nullopt, request.maxBytes);
        }
        if (static_cast<size_t>(got) < wanted) {
            return {};
        }
        step = std::min(step * 2, size_t{64} << 20);
    }
}

template <typename Bytes>
FileRead ReadInto(const std::filesystem::path& path, const ReadRequest& request, Bytes& bytes) {
    bytes.clear();
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return SystemFailure(ReadError::kCannotOpen, "cannot open the file");
    }
    struct stat before {};
    if (::fstat(file.get(), &before) != 0) {
        return SystemFailure(ReadError::kCannotRead, "cannot read the file");
    }
    RecordInputFile(file.get());
    try {
        if (!S_ISREG(before.st_mode)) {
            if (ReadStep read = ReadStream(file.get(), request, bytes); !read.ok()) {
                return read;
            }
            return ReadFacts{};
        }
        if (ReadStep read = ReadRegular(file.get(), before, request, bytes); !read.ok()) {
            return read;
        }
        return ReadFacts{static_cast<uint64_t>(before.st_size)};
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return ReadStep{ReadError::kOutOfMemory,
                        S_ISREG(before.st_mode)
                            ? "out of memory while reading the file of " +
                                  ByteCount(static_cast<uint64_t>(before.st_size))
                            : std::string("out of memory while reading the file")};
    }
}

}  // namespace

std::string ByteCount(uint64_t bytes) {
    return Format("%llu bytes", static_cast<unsigned long long>(bytes));
}

FileRead ReadFileBytes(const std::filesystem::path& path, const ReadRequest& request,
                       std::vector<uint8_t>& bytes) {
    return ReadInto(path, request, bytes);
}

FileRead ReadFileBytes(const std::filesystem::path& path, const ReadRequest& request,
                       ImageBytes& bytes) {
    return ReadInto(path, request, bytes);
}

}  // namespace veldmark
