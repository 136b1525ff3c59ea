#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <stdexcept>
#include <vector>

#include "scene/point.h"
#include "wld/fragments/data36.h"

namespace veldmark {

// The world-space point of a packed mesh vertex: the mesh centre plus the vertex times the
// inverse of the mesh's divisor (a power of two, so the product is the quotient exactly). A
// plain product and sum, never fused into one rounding, as the format's readers compute it.
inline Point PlaceVertex(const Point& centre, float scale, const MeshVertex& vertex) {
    return Point{centre.x + static_cast<float>(vertex.x) * scale,
                 centre.y + static_cast<float>(vertex.y) * scale,
                 centre.z + static_cast<float>(vertex.z) * scale};
}

// The triangles of a leaf. A tree built from a file views its region's mesh: the polygons that
// the build kept, their points placed where they are read, so that the tree copies no geometry
// and lives no longer than the loaded file. A hand-made leaf owns its triangles.
class LeafTriangles {
public:
    // A view of the first `count` polygons of `mesh`, or of those that `kept` names.
    struct MeshView {
        std::span<const MeshVertex> vertices;
        std::span<const MeshPolygon> polygons;
        std::vector<uint16_t> kept;  // empty: the first polygons.size() are all kept
        Point centre;
        float scale = 1.0f;

        const MeshPolygon& Polygon(size_t i) const {
            return kept.empty() ? polygons[i] : polygons[kept[i]];
        }
        Triangle TriangleAt(size_t i) const {
            const MeshPolygon& polygon = Polygon(i);
            return {PlaceVertex(centre, scale, vertices[polygon.vertex1]),
                    PlaceVertex(centre, scale, vertices[polygon.vertex2]),
                    PlaceVertex(centre, scale, vertices[polygon.vertex3])};
        }
        size_t size() const { return kept.empty() ? polygons.size() : kept.size(); }
    };

    // Triangles by value, in order.
    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Triangle;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Triangle;

        Iterator() = default;
        Iterator(const LeafTriangles* leaf, size_t at) : leaf_(leaf), at_(at) {}
        Triangle operator*() const { return (*leaf_)[at_]; }
        Triangle operator[](difference_type n) const {
            return (*leaf_)[static_cast<size_t>(static_cast<difference_type>(at_) + n)];
        }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++at_;
            return before;
        }
        Iterator& operator--() {
            --at_;
            return *this;
        }
        Iterator operator--(int) {
            Iterator before = *this;
            --at_;
            return before;
        }
        Iterator& operator+=(difference_type n) {
            at_ = static_cast<size_t>(static_cast<difference_type>(at_) + n);
            return *this;
        }
        Iterator& operator-=(difference_type n) { return *this += -n; }
        friend Iterator operator+(Iterator i, difference_type n) { return i += n; }
        friend Iterator operator+(difference_type n, Iterator i) { return i += n; }
        friend Iterator operator-(Iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) {
            return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.at_ <=> b.at_; }

    private:
        const LeafTriangles* leaf_ = nullptr;
        size_t at_ = 0;
    };
    using iterator = Iterator;
    using const_iterator = Iterator;
    using reverse_iterator = std::reverse_iterator<Iterator>;

    LeafTriangles() = default;
    LeafTriangles(std::vector<Triangle> triangles) : owned_(std::move(triangles)) {}
    LeafTriangles& operator=(std::vector<Triangle> triangles) {
        owned_ = std::move(triangles);
        mesh_ = MeshView{};
        return *this;
    }
    explicit LeafTriangles(MeshView mesh) : mesh_(std::move(mesh)) {}

    size_t size() const { return mesh_.size() + owned_.size(); }
    bool empty() const { return size() == 0; }
    Triangle operator[](size_t i) const { return owned_.empty() ? mesh_.TriangleAt(i) : owned_[i]; }
    Triangle at(size_t i) const {
        if (i >= size()) {
            throw std::out_of_range("LeafTriangles::at");
        }
        return (*this)[i];
    }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }
    reverse_iterator rbegin() const { return reverse_iterator(end()); }
    reverse_iterator rend() const { return reverse_iterator(begin()); }

    // For the writers: the mesh viewed, when the leaf is a view.
    const MeshView* mesh() const { return owned_.empty() && mesh_.size() != 0 ? &mesh_ : nullptr; }

private:
    MeshView mesh_;
    std::vector<Triangle> owned_;
};

}  // namespace veldmark
