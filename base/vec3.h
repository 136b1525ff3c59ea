#pragma once

namespace veldmark {

// Three floats in the file's world space (z up) or an object's own: a point of the scene's tree
// or of a mesh, a normal, a scale.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

}  // namespace veldmark
