#include "tests/glb_poser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace veldmark::test {
namespace {

using Matrix = std::array<double, 16>;  // by columns

Matrix Identity() {
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

Matrix Product(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a[k * 4 + row] * b[column * 4 + k];
            }
            m[column * 4 + row] = sum;
        }
    }
    return m;
}

// T R S of a translation, a unit quaternion (x, y, z, w) and a scale.
Matrix Trs(const std::array<double, 3>& t, const std::array<double, 4>& q,
           const std::array<double, 3>& s) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    Matrix m = Identity();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            m[column * 4 + row] = r[row][column] * s[column];
        }
        m[12 + row] = t[row];
    }
    return m;
}

std::array<double, 4> Slerp(std::array<double, 4> a, std::array<double, 4> b, double f) {
    double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    if (dot < 0) {
        dot = -dot;
        for (double& v : b) {
            v = -v;
        }
    }
    double wa = 1 - f, wb = f;
    if (dot < 0.9999) {
        const double angle = std::acos(dot);
        wa = std::sin((1 - f) * angle) / std::sin(angle);
        wb = std::sin(f * angle) / std::sin(angle);
    }
    std::array<double, 4> q{};
    double length = 0;
    for (int i = 0; i < 4; ++i) {
        q[i] = wa * a[i] + wb * b[i];
        length += q[i] * q[i];
    }
    for (double& v : q) {
        v /= std::sqrt(length);
    }
    return q;
}

}  // namespace

bool GlbPoser::Read(const std::vector<uint8_t>& bytes) {
    auto word = [&bytes](size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    if (bytes.size() < 28 || word(0) != 0x46546C67u || word(16) != 0x4E4F534Au) {
        ADD_FAILURE() << "not a GLB";
        return false;
    }
    const uint32_t jsonLength = word(12);
    json_ = nlohmann::json::parse(bytes.begin() + 20, bytes.begin() + 20 + jsonLength);
    const size_t bin = 20 + jsonLength;
    if (bin + 8 <= bytes.size()) {
        bin_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(bin + 8), bytes.end());
    }
    parents_.assign(json_["nodes"].size(), -1);
    for (size_t n = 0; n < json_["nodes"].size(); ++n) {
        for (const auto& child : json_["nodes"][n].value("children", nlohmann::json::array())) {
            parents_[child.get<size_t>()] = static_cast<int>(n);
        }
    }
    return true;
}

int GlbPoser::Find(const std::string& list, const std::string& name) const {
    const nlohmann::json& entries = json_[list];
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].value("name", "") == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<float> GlbPoser::Floats(int accessor) const {
    const nlohmann::json& a = json_["accessors"][accessor];
    EXPECT_EQ(a["componentType"], 5126);
    const nlohmann::json& view = json_["bufferViews"][a["bufferView"].get<int>()];
    const std::string type = a["type"];
    const size_t components = type == "SCALAR" ? 1
                              : type == "VEC3" ? 3
                              : type == "VEC4" ? 4
                              : type == "MAT4" ? 16
                                               : 2;
    std::vector<float> values(a["count"].get<size_t>() * components);
    const size_t at = view.value("byteOffset", size_t{0}) + a.value("byteOffset", size_t{0});
    EXPECT_LE(at + values.size() * 4, bin_.size());
    std::memcpy(values.data(), bin_.data() + at, values.size() * 4);
    return values;
}

std::vector<uint32_t> GlbPoser::Unsigned(int accessor) const {
    const nlohmann::json& a = json_["accessors"][accessor];
    const nlohmann::json& view = json_["bufferViews"][a["bufferView"].get<int>()];
    const int type = a["componentType"];
    const size_t width = type == 5121 ? 1 : type == 5123 ? 2 : 4;
    const size_t components = a["type"] == "VEC4" ? 4 : 1;
    std::vector<uint32_t> values(a["count"].get<size_t>() * components);
    const size_t at = view.value("byteOffset", size_t{0}) + a.value("byteOffset", size_t{0});
    for (size_t i = 0; i < values.size(); ++i) {
        uint32_t value = 0;
        std::memcpy(&value, bin_.data() + at + i * width, width);
        values[i] = value;
    }
    return values;
}

std::vector<float> GlbPoser::Times(int animation) const {
    std::vector<float> longest;
    for (const nlohmann::json& sampler : json_["animations"][animation]["samplers"]) {
        std::vector<float> times = Floats(sampler["input"].get<int>());
        if (times.size() > longest.size()) {
            longest = std::move(times);
        }
    }
    return longest;
}

std::vector<Matrix> GlbPoser::Locals(int animation, double time) const {
    const nlohmann::json& nodes = json_["nodes"];
    std::vector<std::array<double, 3>> t(nodes.size(), {0, 0, 0}), s(nodes.size(), {1, 1, 1});
    std::vector<std::array<double, 4>> r(nodes.size(), {0, 0, 0, 1});
    for (size_t n = 0; n < nodes.size(); ++n) {
        for (int i = 0; i < 3; ++i) {
            if (nodes[n].contains("translation")) {
                t[n][i] = nodes[n]["translation"][i];
            }
            if (nodes[n].contains("scale")) {
                s[n][i] = nodes[n]["scale"][i];
            }
        }
        for (int i = 0; i < 4 && nodes[n].contains("rotation"); ++i) {
            r[n][i] = nodes[n]["rotation"][i];
        }
    }
    if (animation >= 0) {
        const nlohmann::json& a = json_["animations"][animation];
        for (const nlohmann::json& channel : a["channels"]) {
            const nlohmann::json& sampler = a["samplers"][channel["sampler"].get<int>()];
            EXPECT_EQ(sampler.value("interpolation", "LINEAR"), "LINEAR");
            const std::vector<float> input = Floats(sampler["input"].get<int>());
            const std::vector<float> output = Floats(sampler["output"].get<int>());
            const std::string path = channel["target"]["path"];
            const size_t node = channel["target"]["node"];
            const size_t width = path == "rotation" ? 4 : 3;
            // The keys about `time`, and how far between them it is.
            size_t k = 0;
            while (k + 1 < input.size() && input[k + 1] <= time) {
                ++k;
            }
            const size_t after = std::min(k + 1, input.size() - 1);
            const double f = after == k || time <= input[k]
                                 ? 0.0
                                 : std::min(1.0, (time - input[k]) / (input[after] - input[k]));
            if (path == "rotation") {
                std::array<double, 4> a0{}, a1{};
                for (size_t i = 0; i < 4; ++i) {
                    a0[i] = output[k * 4 + i];
                    a1[i] = output[after * 4 + i];
                }
                r[node] = Slerp(a0, a1, f);
            } else {
                auto& target = path == "translation" ? t[node] : s[node];
                for (size_t i = 0; i < width; ++i) {
                    target[i] = output[k * width + i] * (1 - f) + output[after * width + i] * f;
                }
            }
        }
    }
    std::vector<Matrix> locals;
    for (size_t n = 0; n < nodes.size(); ++n) {
        locals.push_back(Trs(t[n], r[n], s[n]));
    }
    return locals;
}

std::array<double, 16> GlbPoser::World(int node, int animation, double time) const {
    const std::vector<Matrix> locals = Locals(animation, time);
    Matrix world = Identity();
    for (int n = node; n >= 0; n = parents_[static_cast<size_t>(n)]) {
        world = Product(locals[static_cast<size_t>(n)], world);
    }
    return world;
}

std::vector<Point> GlbPoser::SkinnedVertices(int node, int animation, double time) const {
    const nlohmann::json& n = json_["nodes"][node];
    const nlohmann::json& skin = json_["skins"][n["skin"].get<int>()];
    const std::vector<Matrix> locals = Locals(animation, time);
    auto world = [&](int at) {
        Matrix m = Identity();
        for (int i = at; i >= 0; i = parents_[static_cast<size_t>(i)]) {
            m = Product(locals[static_cast<size_t>(i)], m);
        }
        return m;
    };
    const std::vector<float> inverse = Floats(skin["inverseBindMatrices"].get<int>());
    std::vector<Matrix> joints;
    for (size_t j = 0; j < skin["joints"].size(); ++j) {
        Matrix ibm{};
        for (int i = 0; i < 16; ++i) {
            ibm[i] = inverse[j * 16 + i];
        }
        joints.push_back(Product(world(skin["joints"][j].get<int>()), ibm));
    }
    std::vector<Point> vertices;
    std::vector<int> done;
    for (const nlohmann::json& primitive : json_["meshes"][n["mesh"].get<int>()]["primitives"]) {
        const nlohmann::json& attributes = primitive["attributes"];
        const int position = attributes["POSITION"];
        if (std::find(done.begin(), done.end(), position) != done.end()) {
            continue;
        }
        done.push_back(position);
        const std::vector<float> p = Floats(position);
        const std::vector<uint32_t> j = Unsigned(attributes["JOINTS_0"].get<int>());
        const std::vector<uint32_t> w = Unsigned(attributes["WEIGHTS_0"].get<int>());
        for (size_t v = 0; v * 3 < p.size(); ++v) {
            Point out{0, 0, 0};
            for (size_t i = 0; i < 4; ++i) {
                const double weight = w[v * 4 + i] / 255.0;
                if (weight == 0) {
                    continue;
                }
                const Matrix& m = joints.at(j[v * 4 + i]);
                for (int row = 0; row < 3; ++row) {
                    out[row] += weight * (m[row] * p[v * 3] + m[4 + row] * p[v * 3 + 1] +
                                          m[8 + row] * p[v * 3 + 2] + m[12 + row]);
                }
            }
            vertices.push_back(out);
        }
    }
    return vertices;
}

}  // namespace veldmark::test
