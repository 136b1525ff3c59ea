#pragma once

#include <cstddef>
#include <functional>

namespace veldmark {

// Calls work(i) once for each i in [0, count), on up to `threads` threads, the caller's one of
// them; each thread takes the next i that no other has taken. Fewer threads do the same work
// when the system refuses more. When a call throws, no further i is taken, and the first
// exception is thrown again to the caller once every thread is done.
void InParallel(size_t count, unsigned threads, const std::function<void(size_t)>& work);

}  // namespace veldmark
