#pragma once

#include <cstddef>
#include <mutex>
#include <optional>

#include "model/surfaces.h"

namespace veldmark {

// The PNG files of an open zone's model, encoded the first time a writer asks for them and
// kept for every writer after: a window that writes the glTF, then the textured OBJ, then the
// glTF again encodes each texture once. Safe to ask from several threads at once; the first
// encodes, the others wait for it.
class EncodedTextures {
public:
    EncodedTextures() = default;
    EncodedTextures(const EncodedTextures&) = delete;
    EncodedTextures& operator=(const EncodedTextures&) = delete;

    // The files of `model`'s textures, as EncodeTextures(model) makes them. Encodes them on
    // the first call after construction or Clear(); later calls return the same files, so the
    // caller must Clear() when its model changes.
    const TextureFiles& Of(const ZoneModel& model);
    // Forgets the files: for the next zone.
    void Clear();
    // The textures encoded over the cache's life: how a test sees that a second writer
    // encodes nothing.
    size_t encoded() const;

private:
    mutable std::mutex guard_;
    std::optional<TextureFiles> files_;
    size_t encoded_ = 0;
};

}  // namespace veldmark
