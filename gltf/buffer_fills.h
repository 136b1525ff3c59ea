#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace veldmark::gltf {

// The views of a glTF buffer still to be filled, each split into pieces that threads fill apart:
// into the whole buffer in memory, or run by run straight to a file, so that a large buffer is
// never held whole and its pages are not faulted in once for every megabyte.
class BufferFills {
public:
    // Writes elements [from, to) of a view at `out`, where the first of them goes.
    using Piece = std::function<void(uint8_t* out, size_t from, size_t to)>;

    // The `count` elements of `elementSize` bytes each at `offset` in the buffer, after every
    // view added before; each element's bytes depend on that element alone. What `piece` reads
    // must live until the fills are done.
    void Add(size_t offset, size_t count, size_t elementSize, Piece piece);
    bool empty() const { return views_.empty(); }

    // Fills the views in `buffer` on up to one thread a core the process may run on, and
    // forgets them. The bytes between the views are left as they are.
    void FillInto(uint8_t* buffer);

    // Writes bytes [0, length) of the buffer to `fd` from its offset `at` on (pwrite), in runs of
    // about a MiB that threads fill into buffers of their own, used again for each run; the
    // bytes that no view covers are zeros. 0 when every byte is written, otherwise the errno of
    // the first write that failed.
    int WriteTo(int fd, uint64_t at, size_t length) const;

private:
    struct View {
        size_t offset;
        size_t count;
        size_t elementSize;
        Piece piece;
    };
    // Elements [from, to) of a view: the work of one thread at a time.
    struct Slice {
        const View* view;
        size_t from;
        size_t to;
        size_t begin() const { return view->offset + from * view->elementSize; }
        size_t end() const { return view->offset + to * view->elementSize; }
    };
    std::vector<Slice> Slices() const;

    std::vector<View> views_;
};

}  // namespace veldmark::gltf
