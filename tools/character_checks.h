#pragma once

#include <string>

#include "characters/character_model.h"

namespace veldmark {

// The promises of a built character set, checked one by one: every index in range (parents
// before their children, joints and attachment points among the bones, primitives' materials
// and indices, materials' frames, animation keys' bones), every number finite (positions,
// normals of unit length, rest transforms with unit quaternions and scales above 0, key times
// ascending from 0 within the animation's length) and names unique. Empty when all hold;
// otherwise what broke first. Tests and the character fuzzer share it.
std::string CheckCharacters(const CharacterSet& set);

}  // namespace veldmark
