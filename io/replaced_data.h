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
// process, or, once KeepReplacedDataUntilExit was called, after this process has ended.
void ReleaseReplacedData(FileHandle replaced);

// For a command that ends soon after its outputs: keep what replaced files held until
// ReleaseReplacedDataAfterExit, so that neither the outputs nor the command's end wait for it.
// Beyond a few dozen files held, the oldest are freed on the thread as before.
void KeepReplacedDataUntilExit();

// Called by such a command as it ends: the files still held are freed by a child process that
// takes them over and ends once they are freed, while this process ends at once. Without a
// child (fork fails), they are freed here.
void ReleaseReplacedDataAfterExit();

}  // namespace veldmark
