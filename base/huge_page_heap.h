#pragma once

#include <cstddef>
#include <span>

namespace veldmark {

// Sets the C library's heap up for one command's work, once, at the start of a program: it
// grows 64 MiB at a time, serves blocks of up to 32 MiB itself (larger ones are mapped on their
// own, as before), keeps what is freed for the next blocks, and the first 64 MiB are asked for
// in huge pages. A command makes thousands of blocks (meshes, pictures, the pieces of its
// output) and touches each fresh page once: on a virtual machine a page fault costs
// microseconds, and in huge pages the real zone's GLB export takes a sixth of the faults. The
// room below the first huge page stays taken (untouched, so it costs no memory), so that the
// next blocks lie in huge pages too.
// Returns the range advised; empty when the allocator takes no such settings (a sanitizer's,
// valgrind's) or the system gives no huge pages.
std::span<std::byte> PlaceHeapInHugePages();

}  // namespace veldmark
