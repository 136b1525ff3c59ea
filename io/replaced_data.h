#pragma once

namespace veldmark {

// An open file descriptor that closes itself.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { Close(); }
    FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = other.Release();
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Close();

private:
    int fd_ = -1;
};

// The data of files that an output replaced. Freeing a large file's blocks can cost an export
// as much as writing it: ext4 without a journal, mounted with `discard`, discards the blocks
// before the call that frees them returns (4 ms for a 9 MB file here), and tmpfs gives its
// pages back. A replacement therefore keeps the old file open across the rename, which then
// frees nothing, and hands it here to be freed off the export's path.

// Frees the data of `replaced` (an open file whose last name is gone) on a thread of this
// process; the files still queued as the process ends are freed before it ends. (Freeing them
// after the end, by a child that took them over, is left out: valgrind, callgrind and gdb
// cannot follow a child that shares the memory of its parent, and the kernel frees the
// blocks either way.)
void ReleaseReplacedData(FileHandle replaced);

}  // namespace veldmark
