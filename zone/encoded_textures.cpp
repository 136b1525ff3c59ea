#include "zone/encoded_textures.h"

namespace veldmark {

const TextureFiles& EncodedTextures::Of(const ZoneModel& model) {
    const std::lock_guard lock(guard_);
    if (!files_) {
        files_ = EncodeTextures(model);
        encoded_ += model.textures.size();
    }
    return *files_;
}

void EncodedTextures::Clear() {
    const std::lock_guard lock(guard_);
    files_.reset();
}

size_t EncodedTextures::encoded() const {
    const std::lock_guard lock(guard_);
    return encoded_;
}

}  // namespace veldmark
