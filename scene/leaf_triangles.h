#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "scene/point.h"
#include "wld/fragments/data36.h"

namespace veldmark {

// The world-space point of a packed mesh vertex: the mesh centre plus the vertex times the
// inverse of the mesh's divisor (a power of two, so the product is the quotient exactly). A
// plain product and sum, never fused into one rounding, as the format's readers compute it.
inline Vec3 PlaceVertex(const Vec3& centre, float scale, const MeshVertex& vertex) {
    return Vec3{centre.x + static_cast<float>(vertex.x) * scale,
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
        PackedList<MeshVertex> vertices;
        PackedList<MeshPolygon> polygons;
        std::vector<uint16_t> kept;  // empty: the first polygons.size() are all kept
        Vec3 centre;
        float scale = 1.0f;

        MeshPolygon Polygon(size_t i) const {
            return kept.empty() ? polygons[i] : polygons[kept[i]];
        }
        Triangle TriangleAt(size_t i) const {
            const MeshPolygon polygon = Polygon(i);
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
    LeafTriangles(std::vector<Triangle> triangles) { *this = std::move(triangles); }
    LeafTriangles& operator=(std::vector<Triangle> triangles) {
        contents_ = triangles.empty()
                        ? nullptr
                        : std::make_unique<Contents>(Contents{{}, std::move(triangles)});
        return *this;
    }
    explicit LeafTriangles(MeshView mesh) {
        if (mesh.size() != 0) {
            contents_ = std::make_unique<Contents>(Contents{std::move(mesh), {}});
        }
    }
    LeafTriangles(const LeafTriangles& other)
        : contents_(other.contents_ ? std::make_unique<Contents>(*other.contents_) : nullptr) {}
    LeafTriangles& operator=(const LeafTriangles& other) {
        if (this != &other) {
            contents_ = other.contents_ ? std::make_unique<Contents>(*other.contents_) : nullptr;
        }
        return *this;
    }
    LeafTriangles(LeafTriangles&&) noexcept = default;
    LeafTriangles& operator=(LeafTriangles&&) noexcept = default;

    size_t size() const { return contents_ ? contents_->mesh.size() + contents_->owned.size() : 0; }
    bool empty() const { return size() == 0; }
    Triangle operator[](size_t i) const {
        return contents_->owned.empty() ? contents_->mesh.TriangleAt(i) : contents_->owned[i];
    }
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

    const MeshView* mesh() const {
        return contents_ && contents_->owned.empty() && contents_->mesh.size() != 0
                   ? &contents_->mesh
                   : nullptr;
    }

private:
    // A leaf's triangles: a view of its region's mesh, or triangles of its own. Behind a
    // pointer, so that the inner nodes of a tree, most of its nodes, carry one word for them.
    struct Contents {
        MeshView mesh;
        std::vector<Triangle> owned;
    };
    std::unique_ptr<Contents> contents_;
};

}  // namespace veldmark
