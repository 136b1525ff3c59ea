#include "gltf/buffer_fills.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/available_cores.h"
#include "base/uncleared_bytes.h"
#include "io/write_all.h"

namespace veldmark::gltf {
namespace {

// Elements in a slice of a view that one thread fills: about half a megabyte of vertices, so
// that the threads take turns with little waiting and little overhead.
constexpr size_t kSliceElements = size_t{1} << 15;
// Beyond 8 threads the buffer fills no faster: it is bound by memory.
constexpr unsigned kMostThreads = 8;
// The bytes a thread fills before it writes them: small enough to stay in the cache until they
// are written, large enough that the writes are few.
constexpr size_t kRunBytes = size_t{1} << 20;

size_t ThreadsFor(size_t jobs) {
    return jobs <= 1 ? 1 : std::min<size_t>(std::min(AvailableCores(), kMostThreads), jobs);
}

// Runs work(worker) on `threads` threads, worker 0 on this one; on fewer when the system gives
// no more, as `work` takes its jobs from what is left.
template <typename Work>
void OnThreads(size_t threads, const Work& work) {
    std::vector<std::jthread> helpers;
    for (size_t helper = 1; helper < threads; ++helper) {
        try {
            helpers.emplace_back(work, helper);
        } catch (const std::system_error&) {
            break;  // fewer threads do the same work
        }
    }
    work(size_t{0});
}  // joins the helpers

}  // namespace

void BufferFills::Add(size_t offset, size_t count, size_t elementSize, Piece piece) {
    if (count > 0) {
        views_.push_back({offset, count, elementSize, std::move(piece)});
    }
}

std::vector<BufferFills::Slice> BufferFills::Slices() const {
    std::vector<Slice> slices;
    for (const View& view : views_) {
        for (size_t from = 0; from < view.count; from += kSliceElements) {
            slices.push_back({&view, from, std::min(view.count, from + kSliceElements)});
        }
    }
    // In the buffer's order, whatever the order the views came in.
    std::stable_sort(slices.begin(), slices.end(),
                     [](const Slice& a, const Slice& b) { return a.begin() < b.begin(); });
    return slices;
}

void BufferFills::FillInto(uint8_t* buffer) {
    const std::vector<Slice> slices = Slices();
    std::atomic<size_t> next{0};
    OnThreads(ThreadsFor(slices.size()), [&](size_t) {
        for (size_t i = next++; i < slices.size(); i = next++) {
            const Slice& slice = slices[i];
            slice.view->piece(buffer + slice.begin(), slice.from, slice.to);
        }
    });
    views_.clear();
}

int BufferFills::WriteTo(int fd, uint64_t at, size_t length) const {
    const std::vector<Slice> slices = Slices();
    // Runs of whole slices, each [start, end) of the buffer and slices [first, last), one after
    // the other from 0 to `length`; a run begins with the gap before its first slice.
    struct Run {
        size_t start;
        size_t end;
        size_t first;
        size_t last;
    };
    std::vector<Run> runs;
    size_t cursor = 0;
    for (size_t s = 0; s < slices.size() && slices[s].end() <= length;) {
        Run run{cursor, cursor, s, s};
        while (s < slices.size() && slices[s].end() <= length &&
               (s == run.first || slices[s].end() - run.start <= kRunBytes)) {
            run.end = slices[s].end();
            run.last = ++s;
        }
        runs.push_back(run);
        cursor = run.end;
    }
    while (cursor < length) {  // what no view covers at the end: padding
        const size_t end = std::min(length, cursor + kRunBytes);
        runs.push_back({cursor, end, slices.size(), slices.size()});
        cursor = end;
    }
    size_t longest = 0;
    for (const Run& run : runs) {
        longest = std::max(longest, run.end - run.start);
    }

    const size_t threads = ThreadsFor(runs.size());
    // Made here, so that a thread never fails to get its memory; each thread's pages are first
    // touched, once, by that thread.
    std::vector<UnclearedBytes> own(threads);
    for (UnclearedBytes& bytes : own) {
        bytes.resize(longest);
    }
    std::atomic<size_t> next{0};
    std::atomic<int> failed{0};
    OnThreads(threads, [&](size_t worker) {
        uint8_t* const out = own[worker].data();
        for (size_t i = next++; i < runs.size() && failed == 0; i = next++) {
            const Run& run = runs[i];
            size_t filled = run.start;
            for (size_t s = run.first; s < run.last; ++s) {
                const Slice& slice = slices[s];
                std::memset(out + (filled - run.start), 0, slice.begin() - filled);
                slice.view->piece(out + (slice.begin() - run.start), slice.from, slice.to);
                filled = slice.end();
            }
            std::memset(out + (filled - run.start), 0, run.end - filled);
            if (const int error = WriteAllAt(fd, {out, run.end - run.start}, at + run.start);
                error != 0) {
                int none = 0;
                failed.compare_exchange_strong(none, error);
            }
        }
    });
    return failed;
}

}  // namespace veldmark::gltf
