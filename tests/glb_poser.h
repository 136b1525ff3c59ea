#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Poses the skinned meshes of a GLB from its own accessors, as a glTF reader does: the nodes'
// TRS, the skins' joints and inverse bind matrices, the animations' LINEAR samplers. Written
// for the tests from the glTF rules alone, apart from the writer and from the characters' pose.
namespace veldmark::test {

using Point = std::array<double, 3>;

class GlbPoser {
public:
    // False after ADD_FAILURE when the bytes are no GLB.
    bool Read(const std::vector<uint8_t>& bytes);

    const nlohmann::json& json() const { return json_; }
    // The index of the element of `list` ("nodes", "animations") of that name; -1 for none.
    int Find(const std::string& list, const std::string& name) const;

    // The vertices of the node's skinned mesh (every primitive's, in the order of their
    // positions, the first primitive's accessor once) with every joint posed by the animation
    // at `time` seconds (-1: no animation, the nodes' own TRS), in the asset's frame.
    std::vector<Point> SkinnedVertices(int node, int animation, double time) const;
    // A node's world matrix under the same pose (by columns).
    std::array<double, 16> World(int node, int animation, double time) const;
    // The key times of an animation's sampler with the most keys.
    std::vector<float> Times(int animation) const;

    // The numbers of an accessor of floats.
    std::vector<float> Floats(int accessor) const;

private:
    std::vector<uint32_t> Unsigned(int accessor) const;
    std::vector<std::array<double, 16>> Locals(int animation, double time) const;

    nlohmann::json json_;
    std::vector<uint8_t> bin_;
    std::vector<int> parents_;
};

}  // namespace veldmark::test
