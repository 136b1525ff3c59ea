#include "dxf/dxf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <system_error>

#include "dxf/face_text.h"
#include "dxf/group_text.h"
#include "dxf/placed_objects.h"
#include "dxf/polyface.h"
#include "scene/export_file.h"
#include "scene/ordered_text.h"
#include "scene/scene.h"
#include "scene/text_file.h"
#include "scene/text_sink.h"

namespace veldmark {
namespace {

// The entities of a drawing in the forms the options ask for, made before anything is written:
// the header's $HANDSEED counts their handles. In the default form each triangle is a 3DFACE
// of one handle, and each placement an INSERT.
struct Entities {
    std::vector<PolyfaceMesh> zone;                         // polyface: the zone's meshes
    std::vector<std::vector<PolyfaceMesh>> blocks;          // polyface: each block's
    std::vector<uint64_t> blockHandles;                     // each block's entities
    std::vector<bool> exploded;                             // by insert: written as faces in place
    std::vector<std::vector<PolyfaceMesh>> explodedMeshes;  // polyface: by insert, if exploded
    std::vector<uint64_t> insertHandles;                    // by insert
    uint64_t zoneHandles = 0;
    uint32_t polyfaces = 0;

    uint64_t BlockHandles() const { return Sum(blockHandles); }
    uint64_t InsertHandles() const { return Sum(insertHandles); }
    static uint64_t Sum(const std::vector<uint64_t>& counts) {
        uint64_t sum = 0;
        for (const uint64_t count : counts) {
            sum += count;
        }
        return sum;
    }
    static uint64_t HandlesOf(const std::vector<PolyfaceMesh>& meshes) {
        uint64_t sum = 0;
        for (const PolyfaceMesh& mesh : meshes) {
            sum += mesh.handles();
        }
        return sum;
    }
};

// The zone's triangles as polyface meshes, in the order the 3DFACEs have them: leaf after leaf
// in view order, each leaf's last to first, each triangle's points last to first.
std::vector<PolyfaceMesh> ZonePolyfaces(const FaceOrder& order, const LayerTable& layers) {
    PolyfaceBuilder meshes;
    size_t key = 0;
    for (const Node* leaf : order.leaves) {
        const LeafTriangles& triangles = leaf->polygons;
        for (size_t t = triangles.size(); t-- > 0;) {
            const uint32_t of = order.keys[key + t];
            if (of == FaceOrder::kLeftOut) {
                continue;
            }
            const Triangle triangle = triangles[t];
            meshes.Add(layers.ofKey[of], triangle[2], triangle[1], triangle[0]);
        }
        key += triangles.size();
    }
    return meshes.Take();
}

Entities EntitiesOf(const FaceOrder& order, const ZoneModel& model, const PlacedObjects& objects,
                    const LayerKeys& keys, const LayerTable& layers, const DxfOptions& options) {
    Entities entities;
    const bool polyface = options.faces == DxfFaces::kPolyface;
    if (polyface) {
        entities.zone = ZonePolyfaces(order, layers);
        entities.zoneHandles = Entities::HandlesOf(entities.zone);
        entities.polyfaces += static_cast<uint32_t>(entities.zone.size());
    } else {
        entities.zoneHandles = order.faces;
    }
    for (const ObjectBlock& block : objects.blocks) {
        if (polyface) {
            entities.blocks.push_back(BlockPolyfaces(model, block, keys, layers));
            entities.blockHandles.push_back(Entities::HandlesOf(entities.blocks.back()));
            entities.polyfaces += static_cast<uint32_t>(entities.blocks.back().size());
        } else {
            entities.blockHandles.push_back(block.faces);
        }
    }
    for (const PlacedObjects::Insert& insert : objects.inserts) {
        const Placement& placement = model.placements[insert.placement];
        const bool exploded = options.explodeLeaning && !placement.upright();
        entities.exploded.push_back(exploded);
        std::vector<PolyfaceMesh>& meshes = entities.explodedMeshes.emplace_back();
        if (!exploded) {
            entities.insertHandles.push_back(1);
        } else if (polyface) {
            const PlacementTransform transform(placement);
            meshes = BlockPolyfaces(model, objects.blocks[insert.block], keys, layers, &transform);
            entities.insertHandles.push_back(Entities::HandlesOf(meshes));
            entities.polyfaces += static_cast<uint32_t>(meshes.size());
        } else {
            entities.insertHandles.push_back(objects.blocks[insert.block].faces);
        }
    }
    return entities;
}

// The handles of a drawing, each object's fixed before anything is written: $HANDSEED in the
// header is the first one past them all. Those of the placed objects come after the zone's
// faces, so that a drawing without them is numbered as before they were drawn.
struct Handles {
    Handles(size_t layers, const Entities& entities, const PlacedObjects& objects) {
        root = Take();
        groups = Take();
        layouts = Take();
        plotStyles = Take();
        normalStyle = Take();
        modelLayout = Take();
        paperLayout = Take();
        tables = Take(kTables);
        viewport = Take();
        lineTypes = Take(3);
        layerRows = Take(layers);
        textStyle = Take();
        application = Take();
        dimensionStyle = Take();
        blockRecords = Take(2);
        blockEntities = Take(4);
        faces = Take(entities.zoneHandles);
        objectRecords = Take(objects.blocks.size());
        objectBlockEntities = Take(2 * objects.blocks.size());
        blockFaces = Take(entities.BlockHandles());
        inserts = Take(entities.InsertHandles());
        seed = next;
    }
    uint64_t Take(uint64_t count = 1) {
        const uint64_t first = next;
        next += count;
        return first;
    }
    uint64_t modelSpace() const { return blockRecords; }
    uint64_t paperSpace() const { return blockRecords + 1; }

    static constexpr int kTables = 9;
    uint64_t next = 1;
    uint64_t root, groups, layouts, plotStyles, normalStyle, modelLayout, paperLayout;
    uint64_t tables, viewport, lineTypes, layerRows, textStyle, application, dimensionStyle;
    uint64_t blockRecords, blockEntities, faces;
    // Each block's record, its BLOCK and ENDBLK, the blocks' faces block after block, the
    // inserts (and the faces of those exploded).
    uint64_t objectRecords, objectBlockEntities, blockFaces, inserts, seed;
};

// What the active viewport shows when the drawing is opened: the zone along the view
// direction, the direction pointing from the zone towards the eye as a VPOINT does, which is
// the order of the ICAD script and plain OBJ writers (the side the direction faces away from is
// written, and so drawn, first).
struct ViewFrame {
    double direction[3] = {0, 0, 1};
    double target[3] = {0, 0, 0};
    double height = 1;
    static constexpr double kAspect = 1.5;
};

ViewFrame FrameOf(const Box& box, const Vector& view) {
    ViewFrame frame;
    const double length = std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
    if (std::isfinite(length) && length > 1e-12) {
        frame.direction[0] = view.x / length;
        frame.direction[1] = view.y / length;
        frame.direction[2] = view.z / length;
    }
    if (box.empty) {
        return frame;
    }
    const double low[3] = {box.min.x, box.min.y, box.min.z};
    const double high[3] = {box.max.x, box.max.y, box.max.z};
    for (int i = 0; i < 3; ++i) {
        frame.target[i] = low[i] / 2 + high[i] / 2;
    }
    // The display's x axis is level (world z crossed with the direction), its y axis the
    // direction crossed with that; looking straight down, x is the world's x.
    const double* d = frame.direction;
    double x[3] = {-d[1], d[0], 0};
    const double level = std::sqrt(x[0] * x[0] + x[1] * x[1]);
    if (level < 1e-9) {
        x[0] = 1, x[1] = 0;
    } else {
        x[0] /= level, x[1] /= level;
    }
    const double y[3] = {d[1] * x[2] - d[2] * x[1], d[2] * x[0] - d[0] * x[2],
                         d[0] * x[1] - d[1] * x[0]};
    double wide = 0, tall = 0;
    for (int corner = 0; corner < 8; ++corner) {
        double offset[3];
        for (int i = 0; i < 3; ++i) {
            offset[i] = ((corner >> i & 1) != 0 ? high[i] : low[i]) - frame.target[i];
        }
        wide = std::max(wide, std::abs(offset[0] * x[0] + offset[1] * x[1] + offset[2] * x[2]));
        tall = std::max(tall, std::abs(offset[0] * y[0] + offset[1] * y[1] + offset[2] * y[2]));
    }
    const double height = 2.1 * std::max(tall, wide / ViewFrame::kAspect);
    frame.height = std::isfinite(height) && height > 0 ? height : 1;
    return frame;
}

// Runs `work` on a thread of its own when the writer takes more than one and a thread can be
// had; otherwise when its result is asked for.
template <typename Work>
auto Beside(bool threaded, const Work& work) {
    if (threaded) {
        try {
            return std::async(std::launch::async, work);
        } catch (const std::system_error&) {
        }
    }
    return std::async(std::launch::deferred, work);
}

void BeginSection(GroupText& text, const char* name) {
    text.Text(0, "SECTION").Text(2, name);
}

void Header(GroupText& text, const Handles& handles, const Box& box) {
    BeginSection(text, "HEADER");
    // AutoCAD 2004's format, the first with true colours (group 420).
    text.Text(9, "$ACADVER").Text(1, "AC1018");
    text.Text(9, "$DWGCODEPAGE").Text(3, "ANSI_1252");
    text.Text(9, "$INSBASE").Point(10, 0.0, 0.0, 0.0);
    if (box.empty) {
        // AutoCAD's extents of an empty drawing.
        text.Text(9, "$EXTMIN").Point(10, 1e20, 1e20, 1e20);
        text.Text(9, "$EXTMAX").Point(10, -1e20, -1e20, -1e20);
    } else {
        text.Text(9, "$EXTMIN").Point(10, box.min.x, box.min.y, box.min.z);
        text.Text(9, "$EXTMAX").Point(10, box.max.x, box.max.y, box.max.z);
    }
    // Unitless: the game's units have no size of their own, and a drawing with a unit is
    // scaled when it is inserted into another; the numbers stay the game's.
    text.Text(9, "$INSUNITS").Int(70, 0);
    text.Text(9, "$HANDSEED").Handle(5, handles.seed);
    text.Text(0, "ENDSEC");
}

// The classes of the objects that are not among DXF's own.
void Classes(GroupText& text) {
    BeginSection(text, "CLASSES");
    const char* const classes[3][2] = {{"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault"},
                                       {"ACDBPLACEHOLDER", "AcDbPlaceHolder"},
                                       {"LAYOUT", "AcDbLayout"}};
    for (const auto& [name, cppName] : classes) {
        text.Text(0, "CLASS").Text(1, name).Text(2, cppName).Text(3, "ObjectDBX Classes");
        // No proxy capabilities, no instances counted, not a proxy once, not an entity.
        text.Int(90, 0).Int(91, 0).Int(280, 0).Int(281, 0);
    }
    text.Text(0, "ENDSEC");
}

void BeginTable(GroupText& text, const char* name, uint64_t handle, size_t rows) {
    text.Text(0, "TABLE").Text(2, name).Handle(5, handle).Text(330, "0");
    text.Text(100, "AcDbSymbolTable").Int(70, static_cast<int64_t>(rows));
}

// The start of a table row: its type, handle, table and subclass.
GroupText& Row(GroupText& text, const char* type, uint64_t handle, uint64_t table,
               const char* subclass, int handleCode = 5) {
    text.Text(0, type).Handle(handleCode, handle).Handle(330, table);
    return text.Text(100, "AcDbSymbolTableRecord").Text(100, subclass);
}

void Tables(GroupText& text, const Handles& handles, const LayerTable& layers,
            const ViewFrame& frame, const PlacedObjects& objects) {
    BeginSection(text, "TABLES");
    uint64_t table = handles.tables;

    BeginTable(text, "VPORT", table, 1);
    Row(text, "VPORT", handles.viewport, table, "AcDbViewportTableRecord");
    text.Text(2, "*ACTIVE").Int(70, 0);
    text.Real(10, 0.0).Real(20, 0.0).Real(11, 1.0).Real(21, 1.0);
    text.Real(12, 0.0).Real(22, 0.0);  // the view's centre, in display coordinates: the target
    text.Real(13, 0.0).Real(23, 0.0).Real(14, 1.0).Real(24, 1.0).Real(15, 1.0).Real(25, 1.0);
    text.Point(16, frame.direction[0], frame.direction[1], frame.direction[2]);
    text.Point(17, frame.target[0], frame.target[1], frame.target[2]);
    text.Real(40, frame.height).Real(41, ViewFrame::kAspect).Real(42, 50.0);
    text.Real(43, 0.0).Real(44, 0.0).Real(50, 0.0).Real(51, 0.0);
    text.Int(71, 0).Int(72, 1000).Int(73, 1).Int(74, 3).Int(75, 0).Int(76, 0).Int(77, 0);
    text.Int(78, 0).Int(281, 0).Int(65, 1);
    text.Point(110, 0.0, 0.0, 0.0).Point(111, 1.0, 0.0, 0.0).Point(112, 0.0, 1.0, 0.0);
    text.Int(79, 0).Real(146, 0.0);
    text.Text(0, "ENDTAB");

    BeginTable(text, "LTYPE", ++table, 3);
    const char* const lineTypes[3][2] = {
        {"ByBlock", ""}, {"ByLayer", ""}, {"Continuous", "Solid line"}};
    for (int i = 0; i < 3; ++i) {
        Row(text, "LTYPE", handles.lineTypes + i, table, "AcDbLinetypeTableRecord");
        text.Text(2, lineTypes[i][0]).Int(70, 0).Text(3, lineTypes[i][1]);
        text.Int(72, 65).Int(73, 0).Real(40, 0.0);
    }
    text.Text(0, "ENDTAB");

    BeginTable(text, "LAYER", ++table, layers.layers.size());
    for (size_t i = 0; i < layers.layers.size(); ++i) {
        const Layer& layer = layers.layers[i];
        Row(text, "LAYER", handles.layerRows + i, table, "AcDbLayerTableRecord");
        text.Text(2, layer.name).Int(70, layer.frozen ? 1 : 0).Int(62, layer.colour);
        if (layer.trueColour) {
            text.Int(420, TrueColourValue(*layer.trueColour));
        }
        text.Text(6, "Continuous");
        if (!layer.plotted) {
            text.Int(290, 0);
        }
        text.Int(370, -3).Handle(390, handles.normalStyle);
    }
    text.Text(0, "ENDTAB");

    BeginTable(text, "STYLE", ++table, 1);
    Row(text, "STYLE", handles.textStyle, table, "AcDbTextStyleTableRecord");
    text.Text(2, "Standard").Int(70, 0).Real(40, 0.0).Real(41, 1.0).Real(50, 0.0).Int(71, 0);
    text.Real(42, 2.5).Text(3, "txt").Text(4, "");
    text.Text(0, "ENDTAB");

    BeginTable(text, "VIEW", ++table, 0);
    text.Text(0, "ENDTAB");
    BeginTable(text, "UCS", ++table, 0);
    text.Text(0, "ENDTAB");

    BeginTable(text, "APPID", ++table, 1);
    Row(text, "APPID", handles.application, table, "AcDbRegAppTableRecord");
    text.Text(2, "ACAD").Int(70, 0);
    text.Text(0, "ENDTAB");

    BeginTable(text, "DIMSTYLE", ++table, 1);
    text.Text(100, "AcDbDimStyleTable");
    // Dimension styles take their handle in group 105, not 5.
    Row(text, "DIMSTYLE", handles.dimensionStyle, table, "AcDbDimStyleTableRecord", 105);
    text.Text(2, "Standard").Int(70, 0);
    text.Text(0, "ENDTAB");

    BeginTable(text, "BLOCK_RECORD", ++table, 2 + objects.blocks.size());
    Row(text, "BLOCK_RECORD", handles.modelSpace(), table, "AcDbBlockTableRecord");
    text.Text(2, "*Model_Space").Handle(340, handles.modelLayout);
    Row(text, "BLOCK_RECORD", handles.paperSpace(), table, "AcDbBlockTableRecord");
    text.Text(2, "*Paper_Space").Handle(340, handles.paperLayout);
    for (size_t b = 0; b < objects.blocks.size(); ++b) {
        Row(text, "BLOCK_RECORD", handles.objectRecords + b, table, "AcDbBlockTableRecord");
        // No layout; unitless as the drawing is; explodable; scaled as a whole.
        text.Text(2, objects.blocks[b].name).Handle(340, 0).Int(70, 0).Int(280, 1).Int(281, 1);
    }
    text.Text(0, "ENDTAB");
    text.Text(0, "ENDSEC");
}

// A block's BLOCK (`handle`) and ENDBLK (`handle` + 1) around what `entities` writes, its
// base point the origin; the paper space's say so (group 67).
template <typename Entities>
void Block(GroupText& text, std::string_view name, uint64_t record, uint64_t handle, bool paper,
           Entities&& entities) {
    text.Text(0, "BLOCK").Handle(5, handle).Handle(330, record).Text(100, "AcDbEntity");
    if (paper) {
        text.Int(67, 1);
    }
    text.Text(8, "0").Text(100, "AcDbBlockBegin").Text(2, name).Int(70, 0);
    text.Point(10, 0.0, 0.0, 0.0).Text(3, name).Text(1, "");
    entities();
    text.Text(0, "ENDBLK").Handle(5, handle + 1).Handle(330, record).Text(100, "AcDbEntity");
    if (paper) {
        text.Int(67, 1);
    }
    text.Text(8, "0").Text(100, "AcDbBlockEnd");
}

// Polyface meshes with handles from `handle` on (which they move past), owned by `owner`.
void WritePolyfaces(GroupText& text, const std::vector<PolyfaceMesh>& meshes,
                    const LayerTable& layers, uint64_t& handle, uint64_t owner, VertexText form) {
    for (const PolyfaceMesh& mesh : meshes) {
        WritePolyface(text, mesh, layers.layers[mesh.layer].name, handle, owner, form);
        handle += mesh.handles();
    }
}

void Blocks(GroupText& text, const Handles& handles, const ZoneModel& model,
            const PlacedObjects& objects, const Entities& entities, const LayerKeys& keys,
            const LayerTable& layers) {
    BeginSection(text, "BLOCKS");
    Block(text, "*Model_Space", handles.modelSpace(), handles.blockEntities, false, [] {});
    Block(text, "*Paper_Space", handles.paperSpace(), handles.blockEntities + 2, true, [] {});
    uint64_t face = handles.blockFaces;
    for (size_t b = 0; b < objects.blocks.size(); ++b) {
        const ObjectBlock& block = objects.blocks[b];
        const uint64_t record = handles.objectRecords + b;
        Block(text, block.name, record, handles.objectBlockEntities + 2 * b, false, [&] {
            if (entities.blocks.empty()) {
                WriteBlockFaces(text, model, block, keys, layers, face, record);
                face += entities.blockHandles[b];
            } else {
                WritePolyfaces(text, entities.blocks[b], layers, face, record,
                               VertexText::kShortest);
            }
        });
    }
    text.Text(0, "ENDSEC");
}

void Dictionary(GroupText& text, uint64_t handle, uint64_t owner) {
    text.Text(0, "DICTIONARY").Handle(5, handle).Handle(330, owner);
    text.Text(100, "AcDbDictionary").Int(281, 1);
}

// A layout as AutoCAD makes it for a drawing without a plotter: A4 in millimetres.
void Layout(GroupText& text, uint64_t handle, uint64_t owner, const char* name, bool model,
            uint64_t record) {
    text.Text(0, "LAYOUT").Handle(5, handle).Handle(330, owner);
    text.Text(100, "AcDbPlotSettings").Text(1, "").Text(2, "none_device");
    text.Text(4, "ISO_A4_(210.00_x_297.00_MM)").Text(6, "");
    text.Real(40, 7.5).Real(41, 20.0).Real(42, 7.5).Real(43, 20.0);
    text.Real(44, 210.0).Real(45, 297.0).Real(46, 0.0).Real(47, 0.0);
    text.Real(48, 0.0).Real(49, 0.0).Real(140, 0.0).Real(141, 0.0);
    text.Real(142, 1.0).Real(143, 1.0);
    // The model's plots its extents scaled to fit; the paper's, its layout at 1:1.
    text.Int(70, model ? 1024 : 0).Int(72, 1).Int(73, 1).Int(74, model ? 1 : 5).Text(7, "");
    text.Int(75, model ? 0 : 16).Int(76, 0).Int(77, 2).Int(78, 300);
    text.Real(147, 1.0).Real(148, 0.0).Real(149, 0.0);
    text.Text(100, "AcDbLayout").Text(1, name).Int(70, 1).Int(71, model ? 0 : 1);
    text.Real(10, 0.0).Real(20, 0.0).Real(11, 297.0).Real(21, 210.0);
    text.Point(12, 0.0, 0.0, 0.0).Point(14, 1e20, 1e20, 1e20).Point(15, -1e20, -1e20, -1e20);
    text.Real(146, 0.0).Point(13, 0.0, 0.0, 0.0).Point(16, 1.0, 0.0, 0.0);
    text.Point(17, 0.0, 1.0, 0.0).Int(76, 1).Handle(330, record);
}

// The root dictionary with the groups, the layouts and the plot styles that AutoCAD looks for,
// the one plot style every layer names.
void Objects(GroupText& text, const Handles& handles) {
    BeginSection(text, "OBJECTS");
    Dictionary(text, handles.root, 0);
    text.Text(3, "ACAD_GROUP").Handle(350, handles.groups);
    text.Text(3, "ACAD_LAYOUT").Handle(350, handles.layouts);
    text.Text(3, "ACAD_PLOTSTYLENAME").Handle(350, handles.plotStyles);
    Dictionary(text, handles.groups, handles.root);
    Dictionary(text, handles.layouts, handles.root);
    text.Text(3, "Layout1").Handle(350, handles.paperLayout);
    text.Text(3, "Model").Handle(350, handles.modelLayout);
    text.Text(0, "ACDBDICTIONARYWDFLT").Handle(5, handles.plotStyles).Handle(330, handles.root);
    text.Text(100, "AcDbDictionary").Int(281, 1);
    text.Text(3, "Normal").Handle(350, handles.normalStyle);
    text.Text(100, "AcDbDictionaryWithDefault").Handle(340, handles.normalStyle);
    text.Text(0, "ACDBPLACEHOLDER").Handle(5, handles.normalStyle).Handle(330, handles.plotStyles);
    Layout(text, handles.modelLayout, handles.layouts, "Model", true, handles.modelSpace());
    Layout(text, handles.paperLayout, handles.layouts, "Layout1", false, handles.paperSpace());
    text.Text(0, "ENDSEC");
}

// A piece of the zone's faces: from the leaf `leaf` on (its keys from `key` on), `skip`
// triangles into it in the order written, `count` triangles over as many leaves as they take;
// the handle of its first face.
struct FacePiece {
    size_t leaf = 0;
    size_t key = 0;
    size_t skip = 0;
    size_t count = 0;
    uint64_t handle = 0;
};

// Triangles in a piece: about 500 KiB of text, small enough for the pieces in flight to stay
// within a few MiB.
constexpr size_t kPieceTriangles = 2048;

std::vector<FacePiece> PiecesOf(const FaceOrder& order, uint64_t handle) {
    std::vector<FacePiece> pieces;
    size_t key = 0;
    size_t open = 0;  // triangles of the last piece so far
    for (size_t leaf = 0; leaf < order.leaves.size(); ++leaf) {
        const size_t triangles = order.leaves[leaf]->polygons.size();
        for (size_t at = 0; at < triangles;) {
            if (pieces.empty() || open == kPieceTriangles) {
                pieces.push_back({leaf, key, at, 0, handle});
                open = 0;
            }
            const size_t take = std::min(triangles - at, kPieceTriangles - open);
            // Written last to first: the piece takes the leaf's triangles below size - at.
            for (size_t t = triangles - at - take; t < triangles - at; ++t) {
                handle += order.keys[key + t] != FaceOrder::kLeftOut;
            }
            pieces.back().count += take;
            open += take;
            at += take;
        }
        key += triangles;
    }
    return pieces;
}

// A piece's text: leaf after leaf in view order, each leaf's triangles last to first.
void MakePiece(const FaceOrder& order, const LayerTable& layers, const FacePiece& piece,
               FaceText& faces, TextPiece& out) {
    char* const start = out.Reserve(piece.count * faces.faceBytes());
    char* at = start;
    uint64_t handle = piece.handle;
    size_t left = piece.count;
    for (size_t leaf = piece.leaf, key = piece.key, skip = piece.skip; left != 0;
         ++leaf, skip = 0) {
        const LeafTriangles& triangles = order.leaves[leaf]->polygons;
        const size_t take = std::min(triangles.size() - skip, left);
        const uint32_t* keys = order.keys.data() + key;
        faces.BeginLeaf(triangles, take);
        for (size_t t = triangles.size() - skip; t-- > triangles.size() - skip - take;) {
            if (keys[t] != FaceOrder::kLeftOut) {
                at = faces.Put(at, handle++, layers.ofKey[keys[t]], triangles, t);
            }
        }
        key += triangles.size();
        left -= take;
    }
    out.size = static_cast<size_t>(at - start);
}

}  // namespace

ModelOptions DxfModelOptions() {
    ModelOptions options;
    options.invisible = true;
    options.textures = true;
    return options;
}

DxfReport WriteDxf(const Scene& scene, const ZoneModel& model, TextSink& out,
                   const DxfOptions& options) {
    const LayerKeys keys(model);
    const bool threaded = WriterThreads(options.threads) > 1;
    // The objects beside the zone's faces: neither reads what the other makes.
    std::future<PlacedObjects> placing =
        Beside(threaded, [&model, &keys] { return PlaceObjects(model, keys); });
    FaceOrder order = OrderFaces(scene.exportRoot, scene.viewDirection, model, keys);
    const PlacedObjects objects = placing.get();
    for (size_t key = 0; key < order.used.size(); ++key) {
        order.used[key] = order.used[key] || objects.used[key];
    }
    for (const Skip<DxfSkipKind>& skip : objects.skipped.entries()) {
        order.skipped.Add(skip.kind, skip.count, [&] { return skip.first; });
    }
    const LayerTable layers = MakeLayerTable(model, keys, order.used, !objects.inserts.empty());
    const Entities entities = EntitiesOf(order, model, objects, keys, layers, options);
    const Handles handles(layers.layers.size(), entities, objects);
    Box extents = order.box;
    extents.Add(objects.box);
    Box framed = order.box;
    framed.Add(objects.StandingIn(order.box, model.placements));

    std::string text;
    GroupText groups(text);
    Header(groups, handles, extents);
    Classes(groups);
    Tables(groups, handles, layers, FrameOf(framed, scene.viewDirection), objects);
    Blocks(groups, handles, model, objects, entities, keys, layers);
    BeginSection(groups, "ENTITIES");
    out.Write(text);

    std::vector<std::string> names;
    for (const Layer& layer : layers.layers) {
        names.push_back(layer.name);
    }
    // The inserts after the zone's faces, whose order is the view's: a program that draws in
    // file order draws the objects over the ground they stand on. Their text is made while
    // the faces' is.
    std::future<std::string> inserts = Beside(threaded, [&] {
        std::string made;
        GroupText insertGroups(made);
        const std::string& layer = layers.layers[layers.inserts].name;
        uint64_t handle = handles.inserts;
        for (size_t i = 0; i < objects.inserts.size(); ++i) {
            const PlacedObjects::Insert& insert = objects.inserts[i];
            const Placement& placement = model.placements[insert.placement];
            const ObjectBlock& block = objects.blocks[insert.block];
            if (!entities.exploded[i]) {
                WriteInsert(insertGroups, placement, block.name, handle, handles.modelSpace(),
                            layer);
            } else if (options.faces == DxfFaces::kPolyface) {
                uint64_t first = handle;
                WritePolyfaces(insertGroups, entities.explodedMeshes[i], layers, first,
                               handles.modelSpace(), VertexText::kShortest);
            } else {
                const PlacementTransform transform(placement);
                WriteBlockFaces(insertGroups, model, block, keys, layers, handle,
                                handles.modelSpace(), &transform);
            }
            handle += entities.insertHandles[i];
        }
        return made;
    });
    if (options.faces == DxfFaces::kPolyface) {
        // The meshes' text in parts of a few hundred KiB, made on the writer's threads as the
        // 3DFACEs' pieces are.
        std::vector<uint64_t> firsts;
        uint64_t handle = handles.faces;
        for (const PolyfaceMesh& mesh : entities.zone) {
            firsts.push_back(handle);
            handle += mesh.handles();
        }
        const std::vector<PolyfacePart> parts = PartsOf(entities.zone, kPieceTriangles);
        const auto threads = static_cast<unsigned>(
            std::max<size_t>(1, std::min<size_t>(WriterThreads(options.threads), parts.size())));
        std::vector<std::string> made(threads);
        MakeInOrder(
            parts.size(), threads,
            [&](size_t part, unsigned worker, TextPiece& piece) {
                std::string& own = made[worker];
                own.clear();
                GroupText partText(own);
                const PolyfacePart& at = parts[part];
                const PolyfaceMesh& mesh = entities.zone[at.mesh];
                WritePolyfacePart(partText, mesh, at, layers.layers[mesh.layer].name,
                                  firsts[at.mesh], handles.modelSpace(), VertexText::kFixed);
                std::memcpy(piece.Reserve(own.size()), own.data(), own.size());
                piece.size = own.size();
            },
            [&out](std::span<const std::string_view> texts) { out.WriteWhole(texts); });
    } else {
        const FaceHeads heads(handles.modelSpace(), names);
        const std::vector<FacePiece> pieces = PiecesOf(order, handles.faces);
        const auto threads = static_cast<unsigned>(
            std::max<size_t>(1, std::min<size_t>(WriterThreads(options.threads), pieces.size())));
        std::vector<FaceText> faces(threads, FaceText(heads));
        MakeInOrder(
            pieces.size(), threads,
            [&](size_t piece, unsigned worker, TextPiece& text) {
                MakePiece(order, layers, pieces[piece], faces[worker], text);
            },
            [&out](std::span<const std::string_view> texts) { out.WriteWhole(texts); });
    }
    out.Write(inserts.get());

    text.clear();
    groups.Text(0, "ENDSEC");
    Objects(groups, handles);
    groups.Text(0, "EOF");
    out.Write(text);

    DxfReport report;
    report.faces = order.faces;
    report.layers = static_cast<uint32_t>(layers.layers.size());
    report.blocks = static_cast<uint32_t>(objects.blocks.size());
    report.blockFaces = objects.faces;
    report.exploded =
        static_cast<uint32_t>(std::count(entities.exploded.begin(), entities.exploded.end(), true));
    report.inserts = static_cast<uint32_t>(objects.inserts.size()) - report.exploded;
    report.polyfaces = entities.polyfaces;
    report.skipped = std::move(order.skipped);
    return report;
}

Result<DxfReport, OutputError> WriteDxf(const Scene& scene, const ZoneModel& model,
                                        const std::filesystem::path& target,
                                        const DxfOptions& options) {
    return WriteTextFile(target,
                         [&](TextSink& out) { return WriteDxf(scene, model, out, options); });
}

}  // namespace veldmark
