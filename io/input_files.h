#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace veldmark {

// The files that this process has read as input (by ReadFileBytes), by device and inode, so
// that no output replaces one of them: not through another name, a link or a hard link.

// Records the file open as `fd` among the inputs.
void RecordInputFile(int fd);
// Whether the file at `path` (a link's target) is one of the inputs.
bool IsInputFile(const std::filesystem::path& path);
// Forgets every input: for a program that opens one zone after another (the window).
void ForgetInputFiles();

}  // namespace veldmark
