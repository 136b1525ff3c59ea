#include "tools/zone_generator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "tools/bitmap_writer.h"
#include "tools/geometry_bodies.h"
#include "tools/wld_builder.h"

namespace veldmark {
namespace {

using Vec3 = std::array<float, 3>;

// Collects the vertices and triangles of one object, counter-clockwise seen from outside.
class MeshBuilder {
public:
    // Indices are 16 bits wide and the builder does not check them, so an object must stay within
    // that range.
    uint16_t Vertex(float x, float y, float z) {
        object_.vertices.push_back({x, y, z});
        return static_cast<uint16_t>(object_.vertices.size() - 1);
    }
    void Triangle(uint16_t a, uint16_t b, uint16_t c) { object_.triangles.push_back({a, b, c}); }
    // Takes the corners counter-clockwise and cuts along a-c, so both triangles keep that winding.
    void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

    void Box(Vec3 low, Vec3 high) {
        // Bits 0, 1 and 2 of the index choose the high x, y and z, so corner 5 has high x, low y
        // and high z. The faces share these eight vertices, which makes ObjectMesh blend the
        // normals of the faces that meet at a corner.
        uint16_t v[8];
        for (int i = 0; i < 8; ++i) {
            v[i] = Vertex(i & 1 ? high[0] : low[0], i & 2 ? high[1] : low[1],
                          i & 4 ? high[2] : low[2]);
        }
        Quad(v[0], v[2], v[3], v[1]);  // bottom
        Quad(v[4], v[5], v[7], v[6]);  // top
        Quad(v[0], v[1], v[5], v[4]);  // south
        Quad(v[2], v[6], v[7], v[3]);  // north
        Quad(v[0], v[4], v[6], v[2]);  // west
        Quad(v[1], v[3], v[7], v[5]);  // east
    }

    // A gable roof over the rectangle low..high at height `base`, its ridge along x.
    void GableRoof(float x0, float y0, float x1, float y1, float base, float height) {
        // The ridge runs midway between y0 and y1. For the sample house, y from -14.5 to -7.5,
        // base 4 and height 3 put it at y -11, z 7. The underside is left open.
        const float ym = (y0 + y1) / 2;
        const uint16_t e0 = Vertex(x0, y0, base), e1 = Vertex(x1, y0, base);
        const uint16_t e2 = Vertex(x1, y1, base), e3 = Vertex(x0, y1, base);
        const uint16_t r0 = Vertex(x0, ym, base + height), r1 = Vertex(x1, ym, base + height);
        Quad(e0, e1, r1, r0);
        Quad(e2, e3, r0, r1);
        Triangle(e3, e0, r0);
        Triangle(e1, e2, r1);
    }

    // An upright prism of `sides` sides around (cx, cy) from z0 to z1, closed at the bottom
    // and topped by a point at `apex` (a flat top when apex equals z1).
    void Spire(float cx, float cy, float radius, float z0, float z1, float apex, int sides) {
        // Indices count from here, so a spire can follow other shapes in the same object, as a
        // tree's crown follows its trunk.
        const uint16_t first = static_cast<uint16_t>(object_.vertices.size());
        for (int ring = 0; ring < 2; ++ring) {
            for (int i = 0; i < sides; ++i) {
                const double angle = 2 * std::numbers::pi * i / sides;
                Vertex(cx + radius * static_cast<float>(std::cos(angle)),
                       cy + radius * static_cast<float>(std::sin(angle)), ring == 0 ? z0 : z1);
            }
        }
        const uint16_t bottom = Vertex(cx, cy, z0);
        const uint16_t top = Vertex(cx, cy, apex);
        for (int i = 0; i < sides; ++i) {
            const auto b0 = static_cast<uint16_t>(first + i);
            // The remainder closes the ring: with 8 sides, side 7 joins vertex 7 to vertex 0. The
            // upper ring follows the lower one directly, so adding `sides` gives the vertex above.
            const auto b1 = static_cast<uint16_t>(first + (i + 1) % sides);
            const auto t0 = static_cast<uint16_t>(b0 + sides),
                       t1 = static_cast<uint16_t>(b1 + sides);
            // When z0 equals z1 the side faces would have no area, so only the base and the cone
            // remain. The two rings then coincide but stay separate vertices, which keeps the
            // normals of base and cone apart.
            if (z1 > z0) {
                Quad(b0, b1, t1, t0);
            }
            // The bottom fan takes its edge in reverse so that it faces down.
            Triangle(b1, b0, bottom);
            Triangle(t0, t1, top);
        }
    }

    // A flat grid of cells x cells squares over low..high at height z.
    void Grid(float x0, float y0, float x1, float y1, float z, int cells) {
        // Neighbouring squares share vertices: 4 cells a side give 25 vertices and 32 triangles.
        const uint16_t first = static_cast<uint16_t>(object_.vertices.size());
        for (int j = 0; j <= cells; ++j) {
            for (int i = 0; i <= cells; ++i) {
                Vertex(x0 + (x1 - x0) * i / cells, y0 + (y1 - y0) * j / cells, z);
            }
        }
        auto at = [&](int i, int j) { return static_cast<uint16_t>(first + j * (cells + 1) + i); };
        for (int j = 0; j < cells; ++j) {
            for (int i = 0; i < cells; ++i) {
                Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
            }
        }
    }

    // Gives the triangles and vertices made since the last part the material and word 0.
    void Part(uint16_t material, uint16_t polygonWord = 0) {
        // The marks hold the totals at the end of the previous part, so the differences are what
        // was added since. In the house, the box makes a part of 12 triangles and 8 vertices, and
        // the roof one of 6 and 6.
        const auto triangles = static_cast<uint16_t>(object_.triangles.size() - partTriangles_);
        const auto vertices = static_cast<uint16_t>(object_.vertices.size() - partVertices_);
        // An empty part is dropped, so calling Take straight after Part adds no run of zero
        // length. Vertices without triangles still make a part, since the vertex runs have to
        // cover them.
        if (triangles != 0 || vertices != 0) {
            object_.parts.push_back({material, polygonWord, triangles, vertices});
        }
        partTriangles_ = object_.triangles.size();
        partVertices_ = object_.vertices.size();
    }

    // Closes the open part with `material`, hands the object over and resets the builder, so the
    // next object's indices start at 0 again. Parts closed earlier keep their own material.
    ZoneObject Take(std::string name, uint16_t material) {
        Part(material);
        ZoneObject object = std::move(object_);
        object_ = {};
        partTriangles_ = partVertices_ = 0;
        object.name = std::move(name);
        return object;
    }

private:
    ZoneObject object_;
    size_t partTriangles_ = 0;
    size_t partVertices_ = 0;
};

// The axis-aligned box around a set of points. The limits start inverted, so the first point sets
// both. At least one point is needed: without any, the centre comes out as NaN.
struct Bounds {
    Vec3 low{HUGE_VALF, HUGE_VALF, HUGE_VALF};
    Vec3 high{-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};

    explicit Bounds(const std::vector<Vec3>& points) {
        for (const Vec3& p : points) {
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], p[axis]);
                high[axis] = std::max(high[axis], p[axis]);
            }
        }
    }
    Vec3 Centre() const {
        return {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    }
    // Half of the longest side, so a cube of this half-width about the centre contains every
    // point.
    float Extent() const {
        float extent = 0;
        for (int axis = 0; axis < 3; ++axis) {
            extent = std::max(extent, (high[axis] - low[axis]) / 2);
        }
        return extent;
    }
};

// The sample's materials, in palette order, with their render methods and bitmaps.
struct MaterialFields {
    const char* name;
    uint32_t renderBits;
    std::vector<std::string> files;
    std::optional<uint32_t> delay;
};
enum SampleMaterial : uint16_t { kGrass, kStone, kWood, kRoof, kLeaves, kWater, kBoundary, kFire };
const std::vector<MaterialFields>& SampleMaterials() {
    static const std::vector<MaterialFields> materials = {
        {"GRASS", 0x80000001, {"GRASS.BMP"}, {}},
        {"STONE", 0x80000001, {"STONE.BMP"}, {}},
        {"WOOD", 0x80000001, {"WOOD.BMP"}, {}},
        {"ROOF", 0x80000001, {"ROOF.BMP"}, {}},
        {"LEAVES", 0x80000013, {"LEAVES.BMP"}, {}},                // masked
        {"WATER", 0x80000005, {"WATER1.BMP", "WATER2.BMP"}, 500},  // half transparent, animated
        {"BOUNDARY", 0, {}, {}},                                   // never drawn
        {"FIRE", 0x8000000B, {"FIRE.BMP"}, {}},                    // added to what is behind
    };
    return materials;
}

struct Materials {
    uint32_t palette = 0;  // the 0x31 fragment that meshes name first
};

// The chain of each material and the palette (0x31) that lists them.
Materials WriteMaterials(WldBuilder& wld) {
    // WriteMaterial adds a whole chain of fragments, so material numbers need not be consecutive;
    // the palette lists the number it returned for each.
    std::vector<int32_t> materials;
    for (const MaterialFields& material : SampleMaterials()) {
        materials.push_back(static_cast<int32_t>(WriteMaterial(
            wld, material.name, material.renderBits, material.files, material.delay)));
    }
    return {wld.Fragment(0x31, PaletteBody(wld.String("ZONE_MP"), materials))};
}

// Stores a coordinate as a rounded 16-bit offset from the centre. The result must fit int16_t,
// which the choice of scaleShift in ObjectMesh provides for. With centre -10 and scale 2048, the
// value 0 becomes 20480.
int16_t Quantise(float value, float centre, float scale) {
    return static_cast<int16_t>(std::lround((value - centre) * scale));
}

// Maps -1..1 to -127..127 and keeps the two's complement byte, so -1 is stored as 0x81.
uint8_t NormalComponent(float value) {
    return static_cast<uint8_t>(static_cast<int8_t>(std::lround(value * 127.0f)));
}

void PutU16(std::vector<uint8_t>& list, uint16_t value) {
    list.push_back(static_cast<uint8_t>(value));
    list.push_back(static_cast<uint8_t>(value >> 8));
}

// The mesh (0x36) of one object: packed vertices, texture coordinates, normals, colours,
// triangles and the runs that give all of them the object's material. As in the game's files,
// a polygon's corners are stored in the order that winds against its normals (clockwise seen
// from outside); readers reverse them.
BodyWriter ObjectMesh(WldBuilder& wld, const ZoneObject& object, uint32_t palette) {
    const Bounds bounds(object.vertices);
    MeshFields mesh;
    mesh.name = wld.String(object.name + "_DMSPRITEDEF");
    mesh.fragment1 = static_cast<int32_t>(palette);
    mesh.centre = bounds.Centre();
    // The factor is the square root of 3, the ratio of a cube's half-diagonal to its half-side, so
    // the sphere encloses the box whatever its proportions.
    mesh.radius = bounds.Extent() * 1.7320508f;
    // Finds the finest scale at which the farthest coordinate still fits 16 bits. A ground quarter
    // has extent 10 and ends at shift 11: 10 * 2048 is 20480, while 10 * 4096 would pass 32767.
    // The limit of 15 stops the loop for a single point, whose extent is 0.
    while (mesh.scaleShift < 15 &&
           bounds.Extent() * static_cast<float>(1 << (mesh.scaleShift + 1)) <= 32767.0f) {
        ++mesh.scaleShift;
    }
    const float scale = static_cast<float>(1 << mesh.scaleShift);

    std::vector<Vec3> normals(object.vertices.size(), Vec3{0, 0, 0});
    for (const auto& triangle : object.triangles) {
        const Vec3& a = object.vertices[triangle[0]];
        const Vec3& b = object.vertices[triangle[1]];
        const Vec3& c = object.vertices[triangle[2]];
        const Vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const Vec3 v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product is left unnormalised: its length is twice the triangle's area, so
        // large triangles weigh more in the normal of a shared vertex.
        const Vec3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                     u[0] * v[1] - u[1] * v[0]};
        for (uint16_t corner : triangle) {
            for (int axis = 0; axis < 3; ++axis) {
                normals[corner][axis] += n[axis];
            }
        }
    }

    // Each pass adds one element to the vertex list and to lists 2, 3 and 4, so the same index
    // refers to the same vertex in all four.
    for (size_t i = 0; i < object.vertices.size(); ++i) {
        const Vec3& p = object.vertices[i];
        mesh.vertices.push_back({Quantise(p[0], mesh.centre[0], scale),
                                 Quantise(p[1], mesh.centre[1], scale),
                                 Quantise(p[2], mesh.centre[2], scale)});
        const Vec3& n = normals[i];
        // Textures repeat every 4 units, projected along the axis the vertex faces most.
        const int facing = std::fabs(n[2]) >= std::max(std::fabs(n[0]), std::fabs(n[1])) ? 2
                           : std::fabs(n[0]) >= std::fabs(n[1])                          ? 0
                                                                                         : 1;
        // A vertex facing mostly along z takes x and y, one facing along x takes y and z, and one
        // facing along y takes x and z. Ties with z go to z, which also covers a zero normal.
        const float u = facing == 0 ? p[1] : p[0];
        const float v = facing == 2 ? p[1] : p[2];
        // At 64 steps a unit, the 4 units of one repeat are 256 steps. Negative positions wrap in
        // two's complement: x = -20 gives -1280, stored as 64256.
        PutU16(mesh.list2, static_cast<uint16_t>(std::lround(u * 64)));
        PutU16(mesh.list2, static_cast<uint16_t>(std::lround(v * 64)));
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int axis = 0; axis < 3; ++axis) {
            // A vertex that no triangle uses has a zero normal; the test avoids dividing by its
            // length and stores zeros.
            mesh.list3.push_back(NormalComponent(length > 0 ? n[axis] / length : 0));
        }
        // Baked light from high in the south-west: B, G, R, A.
        const float lit = length > 0 ? (-0.3f * n[0] - 0.4f * n[1] + 0.87f * n[2]) / length : 0;
        // A level roof or floor facing up gets 150 + 90 * 0.87, rounded to 228. Faces turned from
        // the light stay at 150, and the brightest reach about 240, so the value fits a byte.
        const auto shade = static_cast<uint8_t>(std::lround(150 + 90 * std::max(lit, 0.0f)));
        mesh.list4.insert(mesh.list4.end(), {shade, shade, shade, 0xFF});
    }
    // As in the game's files, the corners are stored last to first.
    for (const auto& triangle : object.triangles) {
        mesh.triangles.push_back({triangle[2], triangle[1], triangle[0]});
    }
    // Parts lie in the order in which their triangles and vertices were added, so consecutive runs
    // cover both lists without offsets. Take has closed the last part, so the run counts add up to
    // the full lists. The house gives triangle runs of 12 wood and 6 roof.
    for (const ZonePart& part : object.parts) {
        mesh.polygonWords.insert(mesh.polygonWords.end(), part.triangles, part.polygonWord);
        AddRun(mesh.list7, part.triangles, part.material);
        AddRun(mesh.list8, part.vertices, part.material);
    }
    return MeshBody(mesh);
}

// A region (0x22) with a bounding sphere, a small visibility list and, when it has one, its
// mesh.
BodyWriter ObjectRegion(uint32_t number, const ZoneObject& object, uint32_t mesh) {
    const Bounds bounds(object.vertices);
    const Vec3 centre = bounds.Centre();
    RegionFields region;
    // Here 0 means that the object has no mesh. Leaving the optional unset omits the reference
    // from the region instead of writing a zero.
    if (mesh != 0) {
        region.mesh = static_cast<int32_t>(mesh);
    }
    region.sphere = {centre[0], centre[1], centre[2], bounds.Extent() * 1.7320508f};
    // The low 16 bits of the region number, low byte first: region 258 gives the bytes 2 and 1.
    region.visibility = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)};
    return RegionBody(region);
}

// One region as the tree sees it: a point to sort by and the 1-based region number to store.
struct Leaf {
    Vec3 centre;
    uint32_t region;
};

// Splits the leaves at the median of their centres along x or y, whichever spreads more;
// returns the 1-based number of the node made for them. Nodes are numbered in pre-order, so
// the first is the root.
uint32_t SplitLeaves(std::vector<BspNode>& nodes, std::vector<Leaf>::iterator begin,
                     std::vector<Leaf>::iterator end) {
    // The node is added before its children, which is what gives the pre-order numbering. Its
    // number is kept instead of a reference, because later additions may move the vector.
    nodes.push_back(BspNode{});
    const auto number = static_cast<uint32_t>(nodes.size());
    // The range must hold at least one leaf; WriteZone does not call this for an empty list.
    if (end - begin == 1) {
        nodes[number - 1].region = begin->region;
        return number;
    }
    float spread[2];
    for (int axis = 0; axis < 2; ++axis) {
        const auto [low, high] = std::minmax_element(
            begin, end,
            [axis](const Leaf& a, const Leaf& b) { return a.centre[axis] < b.centre[axis]; });
        spread[axis] = high->centre[axis] - low->centre[axis];
    }
    // Equal spreads go to x. Height is not considered, so regions stacked above each other are not
    // separated by z.
    const int axis = spread[1] > spread[0] ? 1 : 0;
    // The stable sort keeps leaves with equal centres in their previous order, so the tree depends
    // on the input alone and not on the library's sort.
    std::stable_sort(begin, end, [axis](const Leaf& a, const Leaf& b) {
        return a.centre[axis] < b.centre[axis];
    });
    // The halves differ by one leaf at most, so the depth grows with the logarithm of the count.
    // The plane lies midway between the two centres at the cut: terrain tiles centred at x 32 and
    // 96 are split at 64.
    const auto middle = begin + (end - begin) / 2;
    const float split = ((middle - 1)->centre[axis] + middle->centre[axis]) / 2;
    const uint32_t back = SplitLeaves(nodes, begin, middle);
    const uint32_t front = SplitLeaves(nodes, middle, end);
    // The reference is taken after both recursive calls, as their additions to `nodes` could leave
    // an earlier one dangling.
    BspNode& node = nodes[number - 1];
    (axis == 0 ? node.normalX : node.normalY) = 1.0f;
    // With a unit normal the plane is x + distance = 0, or the same in y, so a split at 64 is
    // stored as -64. The upper half of the sorted leaves lies on the positive side and becomes the
    // front child.
    node.distance = -split;
    node.front = front;
    node.back = back;
    return number;
}

}  // namespace

std::vector<uint8_t> WriteZone(const std::vector<ZoneObject>& objects) {
    WldBuilder wld;
    const Materials materials = WriteMaterials(wld);

    std::vector<uint32_t> meshes;
    for (const ZoneObject& object : objects) {
        // An object without triangles gets 0 in place of a fragment number, which keeps `meshes`
        // parallel to `objects`.
        meshes.push_back(object.triangles.empty()
                             ? 0
                             : wld.Fragment(0x36, ObjectMesh(wld, object, materials.palette)));
    }
    std::vector<Leaf> leaves;
    // Regions get a loop of their own so that they follow one another in the file in object order.
    // Object i is region i + 1, the number its leaf carries into the tree. Each object needs a
    // vertex, or its centre is not a number.
    for (size_t i = 0; i < objects.size(); ++i) {
        const auto region = static_cast<uint32_t>(i + 1);
        wld.Fragment(0x22, ObjectRegion(region, objects[i], meshes[i]));
        leaves.push_back({Bounds(objects[i].vertices).Centre(), region});
    }

    std::vector<BspNode> nodes;
    // Without objects the tree is still written, with no nodes.
    if (!leaves.empty()) {
        SplitLeaves(nodes, leaves.begin(), leaves.end());
    }
    wld.Fragment(0x21, BspTreeBody(wld.String("WORLD_BSP"), nodes));

    BodyWriter ambient;  // a type without a class of its own: the zone's ambient light
    ambient.I32(wld.String("DEFAULT_AMBIENTLIGHT")).U32(0x00202020);
    wld.Fragment(0x35, ambient);
    return wld.Build();
}

std::vector<uint8_t> MakeSampleZone() {
    std::vector<ZoneObject> objects;
    MeshBuilder mesh;
    const char* const quarters[] = {"GROUND_SW", "GROUND_SE", "GROUND_NW", "GROUND_NE"};
    for (int q = 0; q < 4; ++q) {
        const float x0 = q % 2 == 0 ? -20.0f : 0.0f;
        const float y0 = q / 2 == 0 ? -20.0f : 0.0f;
        mesh.Grid(x0, y0, x0 + 20, y0 + 20, 0, 4);
        objects.push_back(mesh.Take(quarters[q], kGrass));
    }

    mesh.Box({-14, -14, 0}, {-6, -8, 4});
    mesh.Part(kWood);
    mesh.GableRoof(-14.5f, -14.5f, -5.5f, -7.5f, 4, 3);
    objects.push_back(mesh.Take("HOUSE", kRoof));

    mesh.Spire(12, -10, 2, 0, 10, 13, 8);
    objects.push_back(mesh.Take("TOWER", kStone));

    const uint16_t base[4] = {mesh.Vertex(6, 6, 0), mesh.Vertex(14, 6, 0), mesh.Vertex(14, 14, 0),
                              mesh.Vertex(6, 14, 0)};
    const uint16_t apex = mesh.Vertex(10, 10, 6);
    mesh.Quad(base[0], base[3], base[2], base[1]);
    for (int i = 0; i < 4; ++i) {
        mesh.Triangle(base[i], base[(i + 1) % 4], apex);
    }
    objects.push_back(mesh.Take("PYRAMID", kStone));

    // Trees: a wooden trunk, and a crown that players walk through.
    const float trees[3][2] = {{-12, 8}, {-6, 12}, {-15, 15}};
    for (int t = 0; t < 3; ++t) {
        mesh.Spire(trees[t][0], trees[t][1], 0.375f, 0, 2, 2, 6);
        mesh.Part(kWood);
        mesh.Spire(trees[t][0], trees[t][1], 1.5f, 2, 2, 5.5f, 8);
        objects.push_back(mesh.Take("TREE_" + std::to_string(t + 1), kLeaves));
        objects.back().parts.back().polygonWord = 0x10;
    }

    // A pond just above the ground, and the invisible walls around the square.
    mesh.Grid(2, -6, 8, 0, 0.125f, 1);
    objects.push_back(mesh.Take("POND", kWater));
    const float corners[5][2] = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}, {-20, -20}};
    for (int side = 0; side < 4; ++side) {
        const uint16_t a = mesh.Vertex(corners[side][0], corners[side][1], 0);
        const uint16_t b = mesh.Vertex(corners[side + 1][0], corners[side + 1][1], 0);
        const uint16_t c = mesh.Vertex(corners[side + 1][0], corners[side + 1][1], 12);
        const uint16_t d = mesh.Vertex(corners[side][0], corners[side][1], 12);
        mesh.Quad(a, d, c, b);  // facing in
    }
    objects.push_back(mesh.Take("WALLS", kBoundary));

    mesh.Vertex(0, 0, 30);
    objects.push_back(mesh.Take("AIR", kGrass));

    // A small fire: two crossed cards of flame on black, which adding makes clear, one texture
    // tile (4 units) each; players walk through it.
    const uint16_t across[4] = {mesh.Vertex(-2, -4, 0), mesh.Vertex(-2, 0, 0),
                                mesh.Vertex(-2, 0, 4), mesh.Vertex(-2, -4, 4)};
    mesh.Quad(across[0], across[1], across[2], across[3]);
    const uint16_t along[4] = {mesh.Vertex(-4, -2, 0), mesh.Vertex(0, -2, 0), mesh.Vertex(0, -2, 4),
                               mesh.Vertex(-4, -2, 4)};
    mesh.Quad(along[1], along[0], along[3], along[2]);
    objects.push_back(mesh.Take("FIRE", kFire));
    objects.back().parts.back().polygonWord = 0x10;
    return WriteZone(objects);
}

std::vector<uint8_t> MakeTerrainZone(uint64_t triangles) {
    constexpr int kCells = 32;  // 32 x 32 squares: 2048 triangles, 1089 vertices a tile
    constexpr float kTile = 64.0f;
    constexpr uint64_t kPerTile = 2ull * kCells * kCells;
    // Rounds up to whole tiles, and to one tile for a count of 0. For 5000 triangles that is 3
    // tiles in a square 2 wide, so the third starts the second row.
    const uint64_t tiles = std::max<uint64_t>(1, (triangles + kPerTile - 1) / kPerTile);
    const auto side = static_cast<uint64_t>(std::ceil(std::sqrt(static_cast<double>(tiles))));

    std::vector<ZoneObject> objects;
    objects.reserve(tiles);
    uint64_t left = triangles;
    for (uint64_t t = 0; t < tiles; ++t) {
        const float x0 = static_cast<float>(t % side) * kTile;
        const float y0 = static_cast<float>(t / side) * kTile;
        MeshBuilder mesh;
        // Every tile gets its full set of vertices, even if the triangles run out before its last
        // square.
        for (int j = 0; j <= kCells; ++j) {
            for (int i = 0; i <= kCells; ++i) {
                // The step of 2 is kTile / kCells, so these three numbers have to change together.
                const float x = x0 + 2.0f * i, y = y0 + 2.0f * j;
                // The height depends on the zone position alone, not on the tile, so neighbouring
                // tiles meet at equal heights along their shared edge.
                const float z = 8.0f * std::sin(x / 37.0f) * std::cos(y / 23.0f) +
                                3.0f * std::sin((x + y) / 11.0f);
                mesh.Vertex(x, y, z);
            }
        }
        auto at = [](int i, int j) { return static_cast<uint16_t>(j * (kCells + 1) + i); };
        for (int j = 0; j < kCells && left > 0; ++j) {
            for (int i = 0; i < kCells && left > 0; ++i) {
                mesh.Triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                // Counting down after each triangle makes the total exact. For 5000 the third tile
                // receives 904 triangles, or 452 squares; an odd count ends with half a square.
                if (--left > 0) {
                    mesh.Triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
                    --left;
                }
            }
        }
        objects.push_back(mesh.Take("TILE_" + std::to_string(t + 1), kGrass));
    }
    return WriteZone(objects);
}

}  // namespace veldmark

namespace veldmark {
namespace {

// A small deterministic noise in 0..255.
uint8_t Noise(uint32_t x, uint32_t y, uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so each pixel gets the same value on every
    // platform. The top byte is kept because carries from all the lower bits can reach it.
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<uint8_t>(h >> 24);
}

// A 32 x 32 bitmap of 16 shades between two colours, the shade of each pixel chosen by
// `shade` (0 to 15); index 0 is the key colour, magenta, where `shade` gives -1.
template <typename Shade>
SampleBitmap Pattern(const char* name, std::array<uint8_t, 3> dark, std::array<uint8_t, 3> light,
                     Shade&& shade) {
    BmpFields bitmap;
    bitmap.width = bitmap.height = 32;
    // The key colour takes index 0, so the shades fill indices 1 to 16.
    bitmap.palette.push_back({255, 0, 255});
    for (int i = 0; i < 16; ++i) {
        std::array<uint8_t, 3> colour;
        for (int c = 0; c < 3; ++c) {
            // Integer steps that reach both ends exactly: i = 0 is `dark` and i = 15 is `light`.
            // For grass red, 40 to 110, step 7 gives 40 + 490 / 15 = 72.
            colour[c] = static_cast<uint8_t>(dark[c] + (light[c] - dark[c]) * i / 15);
        }
        bitmap.palette.push_back(colour);
    }
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const int level = shade(x, y);
            // Levels above 15 are held at the lightest shade, and the added 1 skips the key
            // colour.
            bitmap.pixels.push_back(static_cast<uint8_t>(level < 0 ? 0 : 1 + std::min(level, 15)));
        }
    }
    return {name, WriteBmp8(bitmap)};
}

}  // namespace

std::vector<SampleBitmap> SampleBitmaps() {
    std::vector<SampleBitmap> bitmaps;
    bitmaps.push_back(Pattern("grass.bmp", {40, 90, 30}, {110, 170, 60},
                              [](uint32_t x, uint32_t y) { return Noise(x, y, 1) / 16; }));
    bitmaps.push_back(
        Pattern("stone.bmp", {90, 90, 95}, {175, 170, 165}, [](uint32_t x, uint32_t y) {
            const uint32_t row = y / 8;
            const bool joint = y % 8 == 0 || (x + row * 8) % 16 == 0;
            return joint ? 1 : 8 + Noise(x, y, 2) / 64;
        }));
    bitmaps.push_back(Pattern("wood.bmp", {80, 50, 25}, {160, 110, 60}, [](uint32_t x, uint32_t y) {
        return static_cast<int>((x * 3 + Noise(0, y / 4, 3) / 32) % 16);
    }));
    bitmaps.push_back(Pattern("roof.bmp", {110, 30, 20}, {190, 70, 50}, [](uint32_t x, uint32_t y) {
        return y % 8 == 7 || (x + (y / 8) * 4) % 8 == 0 ? 0 : 10 + Noise(x, y, 4) / 64;
    }));
    bitmaps.push_back(
        Pattern("leaves.bmp", {20, 60, 20}, {70, 140, 50}, [](uint32_t x, uint32_t y) {
            return Noise(x / 2, y / 2, 5) < 80 ? -1 : Noise(x, y, 6) / 16;
        }));
    for (int frame = 0; frame < 2; ++frame) {
        bitmaps.push_back(Pattern(frame == 0 ? "water1.bmp" : "water2.bmp", {20, 50, 120},
                                  {90, 150, 220}, [frame](uint32_t x, uint32_t y) {
                                      const double wave =
                                          std::sin((x + y + 8.0 * frame) * std::numbers::pi / 8);
                                      return static_cast<int>(std::lround(7.5 + 7.5 * wave));
                                  }));
    }
    // A flame on black: widest near its base (the picture's bottom, its last rows), to a tip;
    // the bottom row black, so that the top of a card that repeats the picture shows nothing.
    bitmaps.push_back(Pattern("fire.bmp", {0, 0, 0}, {255, 190, 70}, [](uint32_t x, uint32_t y) {
        if (y == 31) {
            return 0;
        }
        const double across = (static_cast<double>(x) - 15.5) / 14.0;
        const double up = (30.0 - static_cast<double>(y)) / 29.0;
        const double reach = (1.0 - up) * (0.6 + 0.4 * std::sin(up * std::numbers::pi));
        const double inside = reach - std::fabs(across);
        return inside <= 0 ? 0 : std::min(15, static_cast<int>(inside * 30) + Noise(x, y, 7) / 64);
    }));
    return bitmaps;
}

std::optional<std::vector<uint8_t>> FindSampleBitmap(std::string_view name) {
    static const std::vector<SampleBitmap> bitmaps = SampleBitmaps();
    for (const SampleBitmap& bitmap : bitmaps) {
        // The sizes are compared first because std::equal reads as many characters of the stored
        // name as `name` has.
        if (bitmap.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), bitmap.name.begin(), [](char a, char b) {
                // Only the requested name is folded, so the stored names must be lower case:
                // "GRASS.BMP" finds "grass.bmp". The cast is needed because tolower is undefined
                // for negative char values.
                return std::tolower(static_cast<unsigned char>(a)) == b;
            })) {
            return bitmap.bytes;
        }
    }
    return std::nullopt;
}

}  // namespace veldmark
