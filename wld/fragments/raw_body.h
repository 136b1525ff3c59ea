#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wld/fragment.h"
#include "wld/memory_stream.h"

namespace veldmark {

// The fragments that the table keeps without a class of their own (DataWithName: dump shows
// their bytes, and a body that does not decode leaves the load whole) and that the rooms above
// read: their decoders read the bytes that the table keeps.

// `fragment` as such a fragment of type `type`, or null.
inline const DataWithName* RawOf(const EQWldDataFragment* fragment, uint32_t type) {
    return fragment != nullptr && fragment->type == type
               ? dynamic_cast<const DataWithName*>(fragment)
               : nullptr;
}

// A cursor over a body as the file holds it: the name field (the table keeps its text, not
// its bytes; nothing here reads it) and the bytes after it, so that the offsets in messages are
// offsets in the body. The bytes go to `scratch`, which serves one body after another.
struct RawBody {
    RawBody(const DataWithName& fragment, std::vector<uint8_t>& scratch)
        : bytes(WithNameField(fragment, scratch)),
          cursor(bytes.data(), static_cast<uint32_t>(bytes.size())) {
        cursor.Skip(4);
    }
    static std::vector<uint8_t>& WithNameField(const DataWithName& fragment,
                                               std::vector<uint8_t>& bytes) {
        bytes.assign(4, 0);
        bytes.insert(bytes.end(), fragment.raw.begin(), fragment.raw.end());
        return bytes;
    }

    // Why the body did not decode, for a message.
    std::string Why() const {
        return cursor.Failure().empty() ? "the body does not decode" : cursor.Failure();
    }

    std::vector<uint8_t>& bytes;
    ReadCursor cursor;
};

}  // namespace veldmark
