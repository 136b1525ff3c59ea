#pragma once

#include <vector>

#include "app/preview/preview_scene.h"

namespace veldmark {

// The smaller pictures of a texture that the GPU reads from when it is far away, each half the
// one before (rounded down, at least 1) down to 1 x 1, each texel the rounded mean of the 2 x 2
// texels at twice its place (a side of one texel counts twice). Made here, off the
// window's thread: Mesa's software renderer takes milliseconds a texture to make them itself.
// None for a texture whose bytes do not match its size.
std::vector<PreviewTexture> MipmapsOf(const PreviewTexture& texture);

}  // namespace veldmark
