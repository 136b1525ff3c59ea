// The DXF writer: its colours and names, and the drawings it makes of the sample zone and of
// hand-made trees, read back group by group.
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "dxf/colour_index.h"
#include "dxf/dxf_writer.h"
#include "dxf/group_text.h"
#include "dxf/insert_frame.h"
#include "dxf/layers.h"
#include "dxf/placed_objects.h"
#include "dxf/polyface.h"
#include "image/image.h"
#include "model/build_model.h"
#include "scene/scene.h"
#include "scene/text_sink.h"
#include "tests/dxf_expectations.h"
#include "tests/test_support.h"
#include "tools/zone_generator.h"

namespace veldmark {
namespace {

// One group of a DXF file: its code and the text of its value.
struct Group {
    int code = 0;
    std::string value;
};

// The groups of an ASCII drawing, checking the form of each: a code right-aligned in three
// columns (or wider) on its line, the value on the next, every line ended by a line feed.
std::vector<Group> GroupsOf(const std::string& text) {
    std::vector<Group> groups;
    size_t at = 0;
    while (at < text.size()) {
        const size_t codeEnd = text.find('\n', at);
        // A missing code line passes its npos on to valueEnd, so the one check below covers a file
        // that ends in either line of a group.
        const size_t valueEnd =
            codeEnd == std::string::npos ? codeEnd : text.find('\n', codeEnd + 1);
        if (valueEnd == std::string::npos) {
            ADD_FAILURE() << "a group cut short at byte " << at;
            break;
        }
        const std::string code = text.substr(at, codeEnd - at);
        // A short code is padded on the left, as in two blanks and 0, while 330 fills the columns
        // by itself.
        EXPECT_GE(code.size(), 3u) << code;
        Group group;
        // std::from_chars does not skip blanks, so the padding is stepped over first.
        const size_t digits = code.find_first_not_of(' ');
        const auto [end, error] =
            std::from_chars(code.data() + digits, code.data() + code.size(), group.code);
        // The parse has to reach the end of the line, so a stray character after the digits, a
        // carriage return for one, fails here.
        EXPECT_TRUE(error == std::errc() && end == code.data() + code.size()) << code;
        group.value = text.substr(codeEnd + 1, valueEnd - codeEnd - 1);
        groups.push_back(std::move(group));
        at = valueEnd + 1;
    }
    return groups;
}

// A drawing read back: its entities of the model space, its layers, blocks and handles.
struct Drawing {
    struct Face {
        std::string layer;
        std::string handle;
        std::string owner;
        std::string corners[4][3];  // the text of x, y, z of corners 10 to 13
    };
    struct LayerRow {
        std::string name;
        int flags = 0;  // group 70
        // Negative for a layer that is switched off, with the colour as its absolute value.
        int colour = 0;
        std::optional<uint32_t> trueColour;
        // Stays true unless the layer has a group 290 of value 0.
        bool plotted = true;
    };
    struct BlockRecord {
        std::string name;
        std::string handle;
    };
    // A polyface mesh: its POLYLINE's groups, its vertices' and faces' records, its SEQEND.
    struct Polyface {
        std::string layer;
        std::string handle;
        std::string owner;
        std::map<int, std::string> values;  // the POLYLINE's other groups by code
        struct Record {
            std::string layer;
            std::string owner;
            int flags = 0;
            std::array<std::string, 3> point;  // the text of x, y, z
            std::vector<int> numbers;          // groups 71 to 74, of a face
        };
        std::vector<Record> vertices;  // flag 192
        std::vector<Record> faces;     // flag 128
        std::vector<Record> others;    // of any other flag
        bool ended = false;            // by a SEQEND of the same owner
        std::string seqendOwner;

        // The text of each face's corners, three [x, y, z] each.
        std::vector<std::array<std::array<std::string, 3>, 3>> Corners() const {
            std::vector<std::array<std::array<std::string, 3>, 3>> corners;
            for (const Record& face : faces) {
                auto& made = corners.emplace_back();
                for (size_t k = 0; k < 3 && k < face.numbers.size(); ++k) {
                    const int number = face.numbers[k];
                    if (number >= 1 && static_cast<size_t>(number) <= vertices.size()) {
                        made[k] = vertices[static_cast<size_t>(number) - 1].point;
                    }
                }
            }
            return corners;
        }
    };
    struct Block {
        std::string name;
        std::string record;  // the owner of BLOCK
        std::vector<Face> faces;
        std::vector<Polyface> polyfaces;
    };
    struct Insert {
        std::string handle;
        std::string owner;
        std::string layer;
        std::string block;
        // A code that comes twice keeps its last value. A code that is absent has no entry, which
        // the tests use to see whether an extrusion was written.
        std::map<int, std::string> values;  // the other groups by code
        // The fallback stands for DXF's default of a group left out: 1 for the scales 41 to 43 and
        // for the extrusion's z in 230, 0 for the angle in 50.
        double Number(int code, double otherwise = 0) const {
            const auto found = values.find(code);
            return found == values.end() ? otherwise : std::stod(found->second);
        }
    };

    std::vector<std::string> sections;
    std::map<std::string, std::vector<std::string>> header;  // the values after each $NAME
    std::vector<std::string> entities;                       // the model space's kinds, in order
    std::vector<Face> faces;
    std::vector<Polyface> polyfaces;
    std::vector<Insert> inserts;
    std::vector<LayerRow> layers;
    std::vector<BlockRecord> blockRecords;
    std::vector<Block> blocks;                    // the layouts' too
    std::map<std::string, std::string> viewport;  // *ACTIVE's groups by code
    std::vector<std::string> handles;             // groups 5 and 105 but $HANDSEED's
    std::vector<std::string> references;          // groups 330, 340, 350 and 390
    std::vector<int> colours;                     // every group 62, wherever it is
    bool ended = false;                           // EOF at the end
};

// Takes a group of a POLYLINE, or of its VERTEX `record`, or of its SEQEND.
void ReadPolyface(const Group& group, Drawing::Polyface& mesh, Drawing::Polyface::Record* record,
                  bool seqend) {
    if (seqend) {
        if (group.code == 330) {
            mesh.seqendOwner = group.value;
        }
        return;
    }
    if (record == nullptr) {
        std::string* field = group.code == 8     ? &mesh.layer
                             : group.code == 5   ? &mesh.handle
                             : group.code == 330 ? &mesh.owner
                                                 : &mesh.values[group.code];
        *field = group.value;
        return;
    }
    if (group.code == 8) {
        record->layer = group.value;
    } else if (group.code == 330) {
        record->owner = group.value;
    } else if (group.code == 70) {
        record->flags = std::stoi(group.value);
    } else if (group.code == 10 || group.code == 20 || group.code == 30) {
        record->point[static_cast<size_t>(group.code / 10 - 1)] = group.value;
    } else if (group.code >= 71 && group.code <= 74) {
        record->numbers.push_back(std::stoi(group.value));
    }
}

// Takes a group of a 3DFACE.
void ReadFace(const Group& group, Drawing::Face& face) {
    if (group.code == 8) {
        face.layer = group.value;
    } else if (group.code == 5) {
        face.handle = group.value;
    } else if (group.code == 330) {
        face.owner = group.value;
    } else if (group.code >= 10 && group.code <= 33 && group.code % 10 <= 3) {
        // The last digit is the corner and the tens digit the axis: code 21 sets corners[1][1],
        // the y of the second corner, and 33 sets corners[3][2]. Codes such as 14 or 39 fall
        // outside and are passed over.
        face.corners[group.code % 10][group.code / 10 - 1] = group.value;
    }
}

Drawing Read(const std::string& text) {
    const std::vector<Group> groups = GroupsOf(text);
    Drawing drawing;
    std::string section;
    std::string entity;
    std::string variable;
    Drawing::Face* face = nullptr;      // the 3DFACE being read, of the model space or a block
    Drawing::Polyface* mesh = nullptr;  // the polyface mesh being read, and its record
    Drawing::Polyface::Record* record = nullptr;
    bool seqend = false;
    std::vector<Drawing::Polyface::Record> records;  // of the VERTEX being read
    auto file = [&] {                                // the VERTEX read, by its flag
        if (mesh != nullptr && record != nullptr) {
            auto& into = record->flags == 192   ? mesh->vertices
                         : record->flags == 128 ? mesh->faces
                                                : mesh->others;
            into.push_back(std::move(*record));
        }
        records.clear();
        record = nullptr;
    };
    for (size_t i = 0; i < groups.size(); ++i) {
        const Group& group = groups[i];
        if (group.code == 0) {
            file();
            entity = group.value;
            face = nullptr;
            if (entity == "VERTEX" && mesh != nullptr) {
                record = &records.emplace_back();
            } else if (entity == "SEQEND" && mesh != nullptr) {
                mesh->ended = true;
                seqend = true;
            } else {
                mesh = nullptr;
                seqend = false;
            }
            if (entity == "POLYLINE" && section == "ENTITIES") {
                mesh = &drawing.polyfaces.emplace_back();
            }
            if (entity == "POLYLINE" && section == "BLOCKS" && !drawing.blocks.empty()) {
                mesh = &drawing.blocks.back().polyfaces.emplace_back();
            }
            if (entity == "SECTION" && i + 1 < groups.size()) {
                section = groups[i + 1].value;
                drawing.sections.push_back(section);
            }
            if (entity == "EOF") {
                drawing.ended = i + 1 == groups.size();
            }
            if (section == "ENTITIES" && entity != "SECTION" && entity != "ENDSEC") {
                drawing.entities.push_back(entity);
            }
            if (section == "ENTITIES" && entity == "3DFACE") {
                face = &drawing.faces.emplace_back();
            }
            if (section == "ENTITIES" && entity == "INSERT") {
                drawing.inserts.emplace_back();
            }
            if (section == "BLOCKS" && entity == "BLOCK") {
                drawing.blocks.emplace_back();
            }
            if (section == "BLOCKS" && entity == "3DFACE" && !drawing.blocks.empty()) {
                face = &drawing.blocks.back().faces.emplace_back();
            }
            if (section == "TABLES" && entity == "LAYER") {
                drawing.layers.emplace_back();
            }
            if (section == "TABLES" && entity == "BLOCK_RECORD") {
                drawing.blockRecords.emplace_back();
            }
            continue;
        }
        if ((group.code == 5 || group.code == 105) && section != "HEADER") {
            drawing.handles.push_back(group.value);
        }
        if (group.code == 330 || group.code == 340 || group.code == 350 || group.code == 390) {
            drawing.references.push_back(group.value);
        }
        if (group.code == 62) {
            drawing.colours.push_back(std::stoi(group.value));
        }
        if (face != nullptr) {
            ReadFace(group, *face);
        } else if (mesh != nullptr) {
            ReadPolyface(group, *mesh, record, seqend);
        } else if (section == "HEADER") {
            if (group.code == 9) {
                variable = group.value;
            } else {
                drawing.header[variable].push_back(group.value);
            }
        } else if (section == "TABLES" && entity == "VPORT") {
            drawing.viewport[std::to_string(group.code)] = group.value;
        } else if (section == "TABLES" && entity == "LAYER" && !drawing.layers.empty()) {
            Drawing::LayerRow& layer = drawing.layers.back();
            if (group.code == 2) {
                layer.name = group.value;
            } else if (group.code == 70) {
                layer.flags = std::stoi(group.value);
            } else if (group.code == 62) {
                layer.colour = std::stoi(group.value);
            } else if (group.code == 420) {
                layer.trueColour = static_cast<uint32_t>(std::stoul(group.value));
            } else if (group.code == 290) {
                layer.plotted = group.value != "0";
            }
        } else if (section == "TABLES" && entity == "BLOCK_RECORD" &&
                   !drawing.blockRecords.empty()) {
            if (group.code == 2) {
                drawing.blockRecords.back().name = group.value;
            } else if (group.code == 5) {
                drawing.blockRecords.back().handle = group.value;
            }
        } else if (section == "BLOCKS" && entity == "BLOCK") {
            if (group.code == 2) {
                drawing.blocks.back().name = group.value;
            } else if (group.code == 330) {
                drawing.blocks.back().record = group.value;
            }
        } else if (section == "ENTITIES" && entity == "INSERT") {
            Drawing::Insert& insert = drawing.inserts.back();
            std::string* field = group.code == 5     ? &insert.handle
                                 : group.code == 330 ? &insert.owner
                                 : group.code == 8   ? &insert.layer
                                 : group.code == 2   ? &insert.block
                                                     : &insert.values[group.code];
            *field = group.value;
        }
    }
    return drawing;
}

// The plain OBJ export's vertex texts, three to a triangle.
std::vector<std::array<std::string, 3>> ObjBlocks(const std::string& obj) {
    std::vector<std::array<std::string, 3>> vertices;
    std::istringstream lines(obj);
    std::string line;
    while (std::getline(lines, line)) {
        // The blank after v keeps out lines such as vn and vt. The numbers stay text, so that a
        // later comparison covers the digits and not just the value.
        if (line.rfind("v ", 0) == 0) {
            std::istringstream numbers(line.substr(2));
            std::array<std::string, 3>& vertex = vertices.emplace_back();
            numbers >> vertex[0] >> vertex[1] >> vertex[2];
        }
    }
    return vertices;
}

std::string ObjOf(Scene& scene) {
    std::string obj;
    TextSink out(&obj);
    scene.WriteObj(out, scene.exportRoot);
    // The text is returned only after the sink has been finished, here as in DxfOf.
    EXPECT_TRUE(out.Finish());
    return obj;
}

constexpr DxfOptions kPolyface{.faces = DxfFaces::kPolyface};

std::string DxfOf(const Scene& scene, const ZoneModel& model, DxfReport* report = nullptr,
                  const DxfOptions& options = {}) {
    std::string text;
    TextSink out(&text);
    DxfReport made = WriteDxf(scene, model, out, options);
    // A sink that fails to finish fails the test that called, though the text is still returned
    // for its other checks.
    EXPECT_TRUE(out.Finish());
    if (report != nullptr) {
        *report = std::move(made);
    }
    return text;
}

// Every face's corners are the OBJ's vertices of the same triangle, as text, and the fourth
// corner is the third.
void ExpectCornersOfObj(const Drawing& drawing, const std::string& obj) {
    const auto vertices = ObjBlocks(obj);
    // The OBJ shares no vertices between triangles, so face f owns the vertices 3 * f to 3 * f +
    // 2. A different count would make the indices below run past the end. The ASSERTs leave this
    // helper alone and not the test that called it.
    ASSERT_EQ(vertices.size(), 3 * drawing.faces.size());
    for (size_t f = 0; f < drawing.faces.size(); ++f) {
        const Drawing::Face& face = drawing.faces[f];
        for (int k = 0; k < 3; ++k) {
            for (int c = 0; c < 3; ++c) {
                // Comparing by position also demands that both writers put out the triangles in
                // the same order and start each at the same corner.
                ASSERT_EQ(face.corners[k][c], vertices[3 * f + k][c])
                    << "face " << f << " corner " << k << " coordinate " << c;
            }
        }
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(face.corners[3][c], face.corners[2][c]) << "face " << f;
        }
    }
}

TEST(ColourIndexTest, ThePaletteAsPublished) {
    const std::pair<int, uint32_t> published[] = {
        {1, 0xFF0000},   {2, 0xFFFF00},   {3, 0x00FF00},   {4, 0x00FFFF},   {5, 0x0000FF},
        {6, 0xFF00FF},   {7, 0xFFFFFF},   {8, 0x808080},   {9, 0xC0C0C0},   {10, 0xFF0000},
        {11, 0xFF7F7F},  {12, 0xA50000},  {13, 0xA55252},  {14, 0x7F0000},  {18, 0x260000},
        {19, 0x261313},  {20, 0xFF3F00},  {21, 0xFF9F7F},  {30, 0xFF7F00},  {31, 0xFFBF7F},
        {50, 0xFFFF00},  {90, 0x00FF00},  {130, 0x00FFFF}, {170, 0x0000FF}, {210, 0xFF00FF},
        {240, 0xFF003F}, {241, 0xFF7F9F}, {250, 0x333333}, {251, 0x505050}, {252, 0x696969},
        {253, 0x828282}, {254, 0xBEBEBE}, {255, 0xFFFFFF},
    };
    // The list holds pairs of equal colours, such as 1 and 10 or 7 and 255. The next test relies
    // on such pairs.
    for (const auto& [index, rgb] : published) {
        EXPECT_EQ(TrueColourValue(AciColour(index)), rgb) << "colour " << index;
    }
}

TEST(ColourIndexTest, NearestIsThePalettesOwnAndNeverSeven) {
    // Each palette colour must find itself again, through the lowest index that has it: 10 is the
    // same red as 1 and gives 1, and 50 gives 2. Index 7 shares its white with 255 and is the
    // exception, since 7 is not to be returned and 255 is the answer.
    for (int index = 1; index <= 255; ++index) {
        const Rgb colour = AciColour(index);
        const int nearest = NearestAci(colour);
        EXPECT_NE(nearest, 7);
        EXPECT_EQ(AciColour(nearest), colour) << "colour " << index;
        EXPECT_LE(nearest, index == 7 ? 255 : index) << "of two alike, the lower";
    }
    EXPECT_EQ(NearestAci({255, 255, 255}), 255);  // white, whatever the background
    EXPECT_EQ(NearestAci({250, 5, 3}), 1);
    EXPECT_EQ(NearestAci({55, 71, 32}), 77);
    // Red goes to the top byte: 0x12, 0x34 and 0x56 become 0x123456.
    EXPECT_EQ(TrueColourValue({0x12, 0x34, 0x56}), 0x123456u);
}

TEST(LayerNameTest, SymbolNamesKeepWhatEveryReaderTakes) {
    const std::pair<std::string, std::string> cases[] = {
        {"SGRASS_MDF", "SGRASS_MDF"},
        {"a<b>c/d\\e\"f:g;h?i*j|k,l=m`n", "a_b_c_d_e_f_g_h_i_j_k_l_m_n"},
        {" wall 2 ", "_wall 2_"},
        {"", "UNNAMED"},
        {"tab\there\x01\x80\xff", "tab_here___"},
        {"$-_.#()[]{}~!@%^&+'", "$-_.#()[]{}~!@%^&+'"},
    };
    // Each refused character turns into one underscore, so the length is kept: a tab, a control
    // byte and two bytes above ASCII give four. A blank is replaced at either end and kept inside,
    // as in "_wall 2_". An empty text becomes UNNAMED.
    for (const auto& [text, name] : cases) {
        EXPECT_EQ(SymbolName(text), name) << text;
    }
    EXPECT_EQ(SymbolName(std::string(300, 'X')), std::string(240, 'X'));
}

TEST(LayerNameTest, UniqueIgnoringCase) {
    // The results depend on the order of the calls, since each name handed out is taken from then
    // on. "grass" gets 3 because GRASS_2 already stands, and "Grass_2" collides with that same
    // name and gets a suffix of its own.
    UniqueNames names;
    names.Reserve("0");
    names.Reserve("INVISIBLE");
    EXPECT_EQ(names.Make("Grass"), "Grass");
    EXPECT_EQ(names.Make("GRASS"), "GRASS_2");
    EXPECT_EQ(names.Make("grass"), "grass_3");
    EXPECT_EQ(names.Make("Grass_2"), "Grass_2_2");
    EXPECT_EQ(names.Make("invisible"), "invisible_2");
    EXPECT_EQ(names.Make("0"), "0_2");
}

TEST(LayerTableTest, ALayerForEachMaterialAndKindOfFaceThatIsDrawn) {
    ZoneModel model;
    model.materials.push_back(test::MaterialOf(model, "GRASS", RenderMethod::kOpaque,
                                               std::array<uint8_t, 4>{200, 40, 30, 255}));
    model.materials.push_back(test::MaterialOf(model, "WALL", RenderMethod::kInvisible));
    model.materials.push_back(test::MaterialOf(model, "LEAVES", RenderMethod::kMasked,
                                               std::array<uint8_t, 4>{30, 120, 20, 255}));
    model.materials.push_back(test::MaterialOf(model, "unused", RenderMethod::kOpaque));
    model.materials.push_back(test::MaterialOf(model, "grass", RenderMethod::kOpaque));
    model.materials.push_back(test::MaterialOf(model, "0", RenderMethod::kOpaque));
    model.materials.push_back(test::MaterialOf(model, "WALL2", RenderMethod::kInvisible));
    const LayerKeys keys(model);
    std::vector<bool> used(keys.count(), false);
    for (const auto& [material, passable] : std::vector<std::pair<uint32_t, bool>>{
             {0, false}, {0, true}, {1, true}, {2, true}, {4, false}, {5, false}, {6, false}}) {
        used[keys.Of(material, passable)] = true;
    }
    EXPECT_EQ(keys.Of(1, false), keys.Of(6, true)) << "one key for every invisible face";
    EXPECT_EQ(keys.Of(99, false), keys.unknown());

    const LayerTable table = MakeLayerTable(model, keys, used);
    std::vector<std::string> names;
    for (const Layer& layer : table.layers) {
        names.push_back(layer.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"0", "GRASS", "GRASS_PASSABLE", "LEAVES_PASSABLE",
                                               "grass_2", "0_2", "INVISIBLE"}));
    EXPECT_EQ(table.layers[table.ofKey[keys.Of(0, true)]].name, "GRASS_PASSABLE");
    EXPECT_EQ(table.layers[table.ofKey[keys.Of(6, false)]].name, "INVISIBLE");
    EXPECT_EQ(table.ofKey[keys.unknown()], 0u);

    const Layer& grass = table.layers[1];
    ASSERT_TRUE(grass.trueColour);
    EXPECT_EQ(*grass.trueColour, (Rgb{200, 40, 30}));  // the opaque pixel's alone
    EXPECT_EQ(grass.colour, NearestAci({200, 40, 30}));
    EXPECT_TRUE(!grass.frozen && grass.plotted);
    EXPECT_EQ(table.layers[2].trueColour, grass.trueColour);
    const Layer& untextured = table.layers[4];
    EXPECT_FALSE(untextured.trueColour);
    EXPECT_EQ(untextured.colour, 7);
    const Layer& invisible = table.layers.back();
    EXPECT_TRUE(invisible.frozen);
    EXPECT_FALSE(invisible.plotted);
}

// The sample zone's tree and its model, built from one file.
struct SampleDrawing {
    SampleDrawing() {
        // Load comes before BuildTree and BuildZoneModel, which both work from the loaded file, so
        // tree and model hold the same triangles. The checks are EXPECTs because a constructor
        // cannot use an ASSERT, which returns from its function.
        EXPECT_TRUE(scene.loadedFile.Load(MakeSampleZone()));
        scene.BuildTree();
        built = BuildZoneModel(scene.loadedFile, FindSampleBitmap, DxfModelOptions());
        EXPECT_TRUE(built.report.Problems().empty());
    }
    Scene scene;
    ModelResult built;
};

TEST(DxfDrawingTest, TheSampleZoneFaceForFaceAsThePlainObj) {
    SampleDrawing sample;
    DxfReport report;
    const std::string text = DxfOf(sample.scene, sample.built.model, &report);
    Drawing drawing = Read(text);

    EXPECT_EQ(drawing.sections, (std::vector<std::string>{"HEADER", "CLASSES", "TABLES", "BLOCKS",
                                                          "ENTITIES", "OBJECTS"}));
    EXPECT_TRUE(drawing.ended);
    EXPECT_EQ(drawing.header["$ACADVER"], std::vector<std::string>{"AC1018"});
    EXPECT_EQ(drawing.header["$INSUNITS"], std::vector<std::string>{"0"});
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);

    ASSERT_EQ(drawing.faces.size(), sample.scene.buildReport().triangles);
    EXPECT_EQ(report.faces, drawing.faces.size());
    EXPECT_TRUE(report.Problems().empty());
    ExpectCornersOfObj(drawing, ObjOf(sample.scene));

    std::map<std::string, uint64_t> byLayer;
    for (const Drawing::Face& face : drawing.faces) {
        ++byLayer[face.layer];
    }
    EXPECT_EQ(byLayer, test::FacesByLayer(sample.built.model));
    EXPECT_EQ(byLayer.size(), 8u);
    EXPECT_EQ(byLayer["LEAVES_MDF_PASSABLE"], 48u);
    EXPECT_EQ(byLayer["FIRE_MDF_PASSABLE"], 4u);
    EXPECT_EQ(byLayer["INVISIBLE"], 8u);
    EXPECT_EQ(report.layers, drawing.layers.size());
    EXPECT_EQ(drawing.layers.size(), byLayer.size() + 1);
    EXPECT_EQ(drawing.layers.front().name, "0");
}

// The invisible layer is out of sight by being frozen and not plotted, grey should a user thaw
// it: a negative colour ("off") makes some readers fail.
TEST(DxfDrawingTest, LayersTakeTheirTexturesMeanColourAndInvisibleIsFrozen) {
    SampleDrawing sample;
    Drawing drawing = Read(DxfOf(sample.scene, sample.built.model));
    const ZoneModel& model = sample.built.model;
    size_t coloured = 0;
    for (const Drawing::LayerRow& row : drawing.layers) {
        if (row.name == "INVISIBLE") {
            EXPECT_EQ(row.colour, 8);
            EXPECT_EQ(row.flags, 1) << "frozen";
            EXPECT_FALSE(row.plotted);
            continue;
        }
        EXPECT_GT(row.colour, 0) << row.name;
        EXPECT_EQ(row.flags, 0) << row.name;
        EXPECT_TRUE(row.plotted) << row.name;
        for (const Material& material : model.materials) {
            if (row.name != material.name && row.name != material.name + "_PASSABLE") {
                continue;
            }
            ASSERT_FALSE(material.frames.empty()) << material.name;
            const auto mean = MeanColour(model.textures[material.frames[0]].image);
            const Rgb rgb{mean[0], mean[1], mean[2]};
            EXPECT_EQ(row.trueColour, TrueColourValue(rgb)) << row.name;
            EXPECT_EQ(row.colour, NearestAci(rgb)) << row.name;
            ++coloured;
        }
    }
    EXPECT_EQ(coloured, drawing.layers.size() - 2);
    // No colour anywhere is negative, in a drawing with objects neither.
    const Drawing placed = Read(DxfOf(sample.scene, [&] {
        ZoneModel objects = model;
        test::PlaceObjects(objects);
        return objects;
    }()));
    const Drawing* const drawings[] = {&drawing, &placed};
    for (const Drawing* read : drawings) {
        ASSERT_FALSE(read->colours.empty());
        for (const int colour : read->colours) {
            EXPECT_TRUE(colour >= 1 && colour <= 255) << colour;
        }
    }
}

// Every handle is unique and below $HANDSEED, every reference leads to one, and each entity
// belongs to the block record of its block: the model space's for the ENTITIES section.
void ExpectWholeHandles(const Drawing& drawing) {
    // Kept as numbers, so two spellings of the same handle, one with a leading zero, would count
    // as a duplicate.
    std::set<uint64_t> handles;
    for (const std::string& handle : drawing.handles) {
        ASSERT_EQ(handle.find_first_not_of("0123456789ABCDEF"), std::string::npos) << handle;
        ASSERT_TRUE(handles.insert(std::stoull(handle, nullptr, 16)).second) << handle;
    }
    for (const std::string& reference : drawing.references) {
        // 0 is DXF's null reference and leads to no object.
        if (reference != "0") {
            EXPECT_TRUE(handles.count(std::stoull(reference, nullptr, 16))) << reference;
        }
    }
    ASSERT_EQ(drawing.header.at("$HANDSEED").size(), 1u);
    // The set is sorted, so its last element is the largest handle in use. A seed at or below it
    // would let a program hand out a handle a second time.
    EXPECT_GT(std::stoull(drawing.header.at("$HANDSEED")[0], nullptr, 16), *handles.rbegin());

    std::map<std::string, std::string> records;
    for (const Drawing::BlockRecord& record : drawing.blockRecords) {
        records[record.name] = record.handle;
    }
    // The map is keyed by name, so equal sizes also rule out two records of one name, which would
    // have merged into one entry.
    EXPECT_EQ(records.size(), drawing.blocks.size());
    for (const Drawing::Block& block : drawing.blocks) {
        ASSERT_TRUE(records.count(block.name)) << block.name;
        // The chain is checked in both directions: the BLOCK names its record as owner, and its
        // faces name the same record, not the BLOCK's own handle.
        EXPECT_EQ(block.record, records[block.name]) << block.name;
        for (const Drawing::Face& face : block.faces) {
            EXPECT_EQ(face.owner, block.record) << block.name;
        }
    }
    const std::string modelSpace = records["*Model_Space"];
    for (const Drawing::Face& face : drawing.faces) {
        EXPECT_EQ(face.owner, modelSpace);
    }
    for (const Drawing::Insert& insert : drawing.inserts) {
        EXPECT_EQ(insert.owner, modelSpace);
        EXPECT_TRUE(records.count(insert.block)) << insert.block;
    }
}

TEST(DxfDrawingTest, HandlesAreUniqueAndEveryReferenceLeadsToOne) {
    SampleDrawing sample;
    const Drawing drawing = Read(DxfOf(sample.scene, sample.built.model));
    ExpectWholeHandles(drawing);
    EXPECT_EQ(drawing.blocks.size(), 2u) << "the layouts' only";
    EXPECT_TRUE(drawing.inserts.empty());
}

TEST(DxfDrawingTest, ExtentsAndViewFrameTheZone) {
    SampleDrawing sample;
    // Set before the drawing is made, because the writer takes the view from the scene. The vector
    // has length 5, so its unit form is (0, -0.6, 0.8), the direction expected in groups 16, 26
    // and 36.
    sample.scene.viewDirection = {0, -3, 4};
    Drawing drawing = Read(DxfOf(sample.scene, sample.built.model));
    auto numbers = [](const std::vector<std::string>& texts) {
        std::vector<double> values;
        for (const std::string& text : texts) {
            values.push_back(std::stod(text));
        }
        return values;
    };
    EXPECT_EQ(numbers(drawing.header["$EXTMIN"]), (std::vector<double>{-20, -20, 0}));
    EXPECT_EQ(numbers(drawing.header["$EXTMAX"]), (std::vector<double>{20, 20, 13}));
    std::map<std::string, std::string> view = drawing.viewport;
    EXPECT_EQ(view["2"], "*ACTIVE");
    EXPECT_DOUBLE_EQ(std::stod(view["16"]), 0.0);
    EXPECT_DOUBLE_EQ(std::stod(view["26"]), -0.6);
    EXPECT_DOUBLE_EQ(std::stod(view["36"]), 0.8);
    // The target is the middle of the box: (-20 + 20) / 2 = 0 for x and y, and (0 + 13) / 2 = 6.5
    // for z.
    EXPECT_EQ(numbers({view["17"], view["27"], view["37"]}), (std::vector<double>{0, 0, 6.5}));
    // Seen from the south and above, the zone is 40 wide; its depth and height make
    // 40 * 0.8 + 13 * 0.6 = 39.8 of the view's height.
    const double height = std::stod(view["40"]);
    const double aspect = std::stod(view["41"]);
    EXPECT_GE(height * aspect, 40.0);
    EXPECT_GE(height, 39.8);
    // The upper bound keeps the view close: at most a fifth larger than the tighter of the two
    // needs, the height itself or the width divided by the aspect.
    EXPECT_LE(height, 1.2 * std::max(39.8, 40 / aspect));
}

TEST(DxfDrawingTest, EveryViewDirectionOrdersTheFacesAsTheTreesWriters) {
    SampleDrawing sample;
    for (const Vector view : {Vector{1, 0, 0}, Vector{-1, 0.3, -0.2}, Vector{0, 0, -1},
                              Vector{0, 0, 0}, Vector{NAN, 1, 0}}) {
        sample.scene.viewDirection = view;
        const std::string text = DxfOf(sample.scene, sample.built.model);
        ExpectCornersOfObj(Read(text), ObjOf(sample.scene));
        EXPECT_EQ(text.find("nan"), std::string::npos);
    }
}

TEST(DxfDrawingTest, TheSameBytesOnAnyNumberOfThreads) {
    Scene scene;
    ASSERT_TRUE(scene.loadedFile.Load(MakeTerrainZone(20'000)));
    scene.BuildTree();
    const ModelResult built = BuildZoneModel(scene.loadedFile, NoTextures(), DxfModelOptions());
    // The text made on one thread is the reference. Whole texts are compared, so handles and the
    // order of faces must not depend on how the work was shared out.
    const std::string one = DxfOf(scene, built.model, nullptr, {.threads = 1});
    for (unsigned threads : {2u, 3u, 8u}) {
        EXPECT_EQ(DxfOf(scene, built.model, nullptr, {.threads = threads}), one) << threads;
    }
    Drawing drawing = Read(one);
    EXPECT_EQ(drawing.faces.size(), 20'000u);
    // Equal texts could all be wrong alike, so the reference itself is checked against the OBJ.
    ExpectCornersOfObj(drawing, ObjOf(scene));
}

std::unique_ptr<Node> LeafOf(std::vector<Triangle> triangles) {
    // The flag has to be set by hand, since these trees do not come from BuildTree.
    auto node = std::make_unique<Node>();
    node->leaf = true;
    node->polygons = std::move(triangles);
    return node;
}

TEST(DxfDrawingTest, WhatNoModelTriangleMatchesGoesOnLayerZeroAndNothingIsNotFinite) {
    SampleDrawing sample;
    Scene scene;
    const float inf = INFINITY;
    scene.root = std::make_unique<Node>();
    scene.root->normalZ = 1;
    scene.root->front = LeafOf({Triangle{Vec3{1, 2, 3}, Vec3{4, 5, 6}, Vec3{7, 8, 9}},
                                Triangle{Vec3{inf, 0, 0}, Vec3{}, Vec3{}},
                                Triangle{Vec3{0, NAN, 0}, Vec3{}, Vec3{}}});
    scene.root->back = LeafOf({Triangle{Vec3{-1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, -1}}});
    scene.exportRoot = scene.root.get();
    DxfReport report;
    const std::string text = DxfOf(scene, sample.built.model, &report);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    Drawing drawing = Read(text);
    ASSERT_EQ(drawing.faces.size(), 2u);
    EXPECT_EQ(report.faces, 2u);
    for (const Drawing::Face& face : drawing.faces) {
        EXPECT_EQ(face.layer, "0");
    }
    EXPECT_EQ(drawing.faces[1].corners[0][0], "7.000000");  // the front leaf comes last
    EXPECT_EQ(report.skipped.Count(DxfSkipKind::kNotFinite), 2u);
    EXPECT_EQ(report.skipped.Count(DxfSkipKind::kMaterialUnknown), 2u);
    ASSERT_EQ(report.Problems().size(), 2u);
    EXPECT_EQ(report.Problems()[0],
              "the triangle (inf, 0, 0), (0, 0, 0), (0, 0, 0) has a corner that is no finite "
              "number: left out (2 triangles left out in all)");
    EXPECT_EQ(drawing.header["$EXTMIN"], (std::vector<std::string>{"-1.0", "-1.0", "-1.0"}));
    EXPECT_EQ(drawing.header["$EXTMAX"], (std::vector<std::string>{"7.0", "8.0", "9.0"}));
}

TEST(DxfDrawingTest, AModelWithoutItsInvisibleSurfacesLeavesThemToLayerZero) {
    SampleDrawing sample;
    const ModelResult visible =
        BuildZoneModel(sample.scene.loadedFile, FindSampleBitmap, {.invisible = false});
    DxfReport report;
    Drawing drawing = Read(DxfOf(sample.scene, visible.model, &report));
    EXPECT_EQ(drawing.faces.size(), sample.scene.buildReport().triangles);
    EXPECT_EQ(report.skipped.Count(DxfSkipKind::kMaterialUnknown), 8u);
    EXPECT_EQ(std::count_if(drawing.faces.begin(), drawing.faces.end(),
                            [](const Drawing::Face& face) { return face.layer == "0"; }),
              8);
}

TEST(DxfDrawingTest, NoTreeIsAnEmptyDrawing) {
    const Scene scene;
    const ZoneModel model;
    DxfReport report;
    Drawing drawing = Read(DxfOf(scene, model, &report));
    EXPECT_TRUE(drawing.ended);
    EXPECT_TRUE(drawing.faces.empty());
    EXPECT_EQ(report.layers, 1u);
    EXPECT_EQ(drawing.header["$EXTMIN"], (std::vector<std::string>{"1e+20", "1e+20", "1e+20"}));
    // In polyface meshes, the same: no mesh.
    const std::string meshes = DxfOf(scene, model, &report, kPolyface);
    EXPECT_TRUE(Read(meshes).ended);
    EXPECT_TRUE(Read(meshes).polyfaces.empty());
    EXPECT_EQ(report.polyfaces, 0u);
}

TEST(BlockNameTest, TheModelsNameWithoutItsKind) {
    const std::pair<std::string, std::string> cases[] = {
        {"NEKPINE1_ACTORDEF", "NEKPINE1"},
        {"torch1_actordef", "torch1"},
        {"PINE", "PINE"},
        {"X_ACTORDEF_ACTORDEF", "X_ACTORDEF"},
        {"_ACTORDEF", "_ACTORDEF"},  // nothing would be left
        {"ODD/NAME:2_ACTORDEF", "ODD_NAME_2"},
        {"", "UNNAMED"},
    };
    // The ending _ACTORDEF is dropped once and in either case, so X_ACTORDEF_ACTORDEF keeps its
    // first one. A name that is nothing but the ending stays whole. The rest is then changed as
    // for layers, so a slash and a colon become underscores.
    for (const auto& [model, block] : cases) {
        EXPECT_EQ(BlockName(model), block) << model;
    }
}

using Axes = std::array<std::array<double, 3>, 3>;

TEST(InsertFrameTest, ArbitraryAxesAsDxfDefinesThem) {
    const std::pair<std::array<double, 3>, Axes> cases[] = {
        {{0, 0, 1}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        // A face seen from below: x turns round, as every reader mirrors it.
        {{0, 0, -1}, {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}},
        {{1, 0, 0}, {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}}},
        {{0, 1, 0}, {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}}},
    };
    for (const auto& [z, axes] : cases) {
        // Row a of the result is an axis, in the order x, y, z, and column c is its world
        // coordinate.
        const Axes made = ArbitraryAxes(z);
        for (int a = 0; a < 3; ++a) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(made[a][c], axes[a][c], 1e-15) << z[0] << z[1] << z[2];
            }
        }
    }
    // Within 1/64 of the world's z axis, x is the world's y crossed with z; beyond, level.
    const Axes near = ArbitraryAxes({0.01, 0.015, std::sqrt(1 - 0.01 * 0.01 - 0.015 * 0.015)});
    // 0.01 and 0.015 are both below 1/64 = 0.015625, so the first rule applies: (0, 1, 0) crossed
    // with z is (z.z, 0, -z.x), which has no y part and a third part of about -0.01.
    EXPECT_NEAR(near[0][1], 0, 1e-15);
    EXPECT_LT(near[0][2], -0.009);
    // 0.016 is just above 1/64, so x is now the world's z crossed with this one and lies level,
    // with a third part of exactly 0.
    const Axes far = ArbitraryAxes({0.0, 0.016, std::sqrt(1 - 0.016 * 0.016)});
    EXPECT_EQ(far[0][2], 0);
}

// Where an insert puts a point of its block, by DXF's definition: A (point + Rz(angle)
// (scale p)), A the axes that the Arbitrary Axis Algorithm gives the extrusion.
std::array<double, 3> Inserted(const std::array<double, 3>& point, double angle,
                               const std::array<double, 3>& scale,
                               const std::array<double, 3>& extrusion, const Vec3& p) {
    const Axes axes = ArbitraryAxes(extrusion);
    const double turn = angle * std::numbers::pi / 180;
    const double x = scale[0] * p.x, y = scale[1] * p.y, z = scale[2] * p.z;
    // The order matters: scale first, then the turn about z, then the insert's point. The point
    // belongs to the insert's own coordinates, so it is added before the axes are applied.
    const double local[3] = {point[0] + std::cos(turn) * x - std::sin(turn) * y,
                             point[1] + std::sin(turn) * x + std::cos(turn) * y, point[2] + z};
    std::array<double, 3> world{};
    for (int i = 0; i < 3; ++i) {
        // Each local coordinate is multiplied by its axis, and the three products are added. For
        // an extrusion of (0, 0, 1) the axes are the world's and this changes nothing.
        world[i] = axes[0][i] * local[0] + axes[1][i] * local[1] + axes[2][i] * local[2];
    }
    return world;
}

// `world` is where the placement puts `local`, within what the floats of the placement's
// arithmetic allow.
void ExpectPlaced(const std::array<double, 3>& world, const Placement& placement, const Vec3& local,
                  const std::string& what) {
    const Vec3 expected = PlacementTransform(placement).Point(local);
    const Vec3& at = placement.position;
    // The error of a float grows with the numbers it was made from, so the tolerance does too. At
    // (100, -200, 30) with scale 1 and the point (4, 0, 0) the size is 1 + 200 + 4 = 205, which
    // allows 0.000205.
    const double size = 1 + std::max({std::fabs(at.x), std::fabs(at.y), std::fabs(at.z)}) +
                        std::fabs(placement.boundedScale()) *
                            std::max({std::fabs(local.x), std::fabs(local.y), std::fabs(local.z)});
    EXPECT_NEAR(world[0], expected.x, 1e-6 * size) << what;
    EXPECT_NEAR(world[1], expected.y, 1e-6 * size) << what;
    EXPECT_NEAR(world[2], expected.z, 1e-6 * size) << what;
}

TEST(InsertFrameTest, PutsTheBlockWhereThePlacementPutsTheModel) {
    const Placement placements[] = {
        test::PlacementOf({1, 2, 3}, 0),
        test::PlacementOf({-5, 7, 0.5f}, 90, 0, 0, 1.5f),
        test::PlacementOf({100, -200, 30}, 345.9375f),
        test::PlacementOf({1, 1, 1}, -30),
        test::PlacementOf({1, 1, 1}, 1e8f),                 // whole turns go, exactly
        test::PlacementOf({1, 1, 1}, NAN),                  // as none
        test::PlacementOf({1, 1, 1}, 3e9f),                 // past any turn's meaning: none
        test::PlacementOf({-293, -819, 36}, 90, 1.40625f),  // the real zone's pines: near +z
        test::PlacementOf({-1081, 2433, 62}, 267.1875f, 0.703125f),
        test::PlacementOf({5, -3, 2}, 40, 30, 20, 0.8f),
        test::PlacementOf({5, -3, 2}, 10, 90),        // the model's z axis level
        test::PlacementOf({5, -3, 2}, 10, 0, 180),    // upside down
        test::PlacementOf({3, 3, 3}, 200, 0, 0, -2),  // mirrored
        test::PlacementOf({3, 3, 3}, 200, 15, -40, -2),
        test::PlacementOf({3, 3, 3}, 60, 0, 0, 1e30f),  // bounded
        test::PlacementOf({3, 3, 3}, 60, NAN, 0, NAN),
    };
    // The origin tests the insert's point alone, and the others add scale and turn along one axis
    // or several. The last has no zero coordinate, so a swapped axis cannot hide.
    const Vec3 points[] = {{0, 0, 0}, {4, 0, 0}, {0, 1, 2}, {-3.5f, 2.25f, -7}};
    for (const Placement& placement : placements) {
        const InsertFrame frame = InsertFrameOf(placement);
        const std::string what =
            Format("heading %g, pitch %g, roll %g, scale %g", placement.heading, placement.pitch,
                   placement.roll, placement.scale);
        const double s = placement.boundedScale();
        for (const Vec3& p : points) {
            // One scale serves all three axes, also when it is negative: a mirrored model is
            // mirrored in x, y and z alike.
            ExpectPlaced(Inserted(frame.point, frame.angle, {s, s, s}, frame.extrusion, p),
                         placement, p, what);
        }
        EXPECT_LT(std::fabs(frame.angle), 360) << what;
        const Matrix3 r = placement.rotationMatrix();
        for (int i = 0; i < 3; ++i) {
            // The third column of the rotation is where the model's z axis goes, and that
            // direction is the insert's extrusion.
            EXPECT_NEAR(frame.extrusion[i], r[i][2], 1e-7) << what;
        }
        EXPECT_EQ(frame.upright, placement.upright()) << what;
        // For an upright placement the extrusion's axes are the world's, so the position needs no
        // conversion and must come through exactly, not just within the tolerance. The angle has
        // to be a value that a float can hold, which keeps its text short.
        if (frame.upright) {
            EXPECT_EQ(frame.point[0], placement.position.x) << what;
            EXPECT_EQ(frame.point[1], placement.position.y) << what;
            EXPECT_EQ(frame.point[2], placement.position.z) << what;
            EXPECT_EQ(frame.angle, static_cast<float>(frame.angle)) << what;
        }
    }
    // 277777 whole turns are 99999720 degrees, which leaves 280 of 10^8. A small negative heading
    // keeps its sign and is not turned into 330.
    EXPECT_EQ(InsertFrameOf(test::PlacementOf({}, 1e8f)).angle, 280);
    EXPECT_EQ(InsertFrameOf(test::PlacementOf({}, -30)).angle, -30);
    EXPECT_EQ(InsertFrameOf(test::PlacementOf({}, 3e9f)).angle, 0);
}

// The sample zone with the objects of test::PlaceObjects.
struct PlacedDrawing : SampleDrawing {
    // The base is constructed first, so the zone's materials are already in the model and those of
    // the objects are numbered after them.
    PlacedDrawing() { test::PlaceObjects(built.model); }
};

TEST(DxfObjectsTest, EachPlacedModelIsABlockAndEachPlacementAnInsert) {
    PlacedDrawing placed;
    DxfReport report;
    const std::string text = DxfOf(placed.scene, placed.built.model, &report);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    const Drawing drawing = Read(text);
    ExpectWholeHandles(drawing);

    std::vector<std::string> names;
    std::map<std::string, std::map<std::string, int>> layersOf;
    for (const Drawing::Block& block : drawing.blocks) {
        names.push_back(block.name);
        for (const Drawing::Face& face : block.faces) {
            ++layersOf[block.name][face.layer];
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(face.corners[3][c], face.corners[2][c]) << block.name;
            }
        }
    }
    // The two layout blocks come first. The second pine collides with PINE when case is ignored
    // and becomes pine_2, and the model that is placed nowhere has no block.
    EXPECT_EQ(names, (std::vector<std::string>{"*Model_Space", "*Paper_Space", "PINE", "pine_2",
                                               "ODD_NAME"}));
    EXPECT_EQ(layersOf["PINE"],
              (std::map<std::string, int>{
                  {"BARK_MDF", 1}, {"NEEDLES_MDF_PASSABLE", 2}, {"INVISIBLE", 1}}));
    EXPECT_EQ(layersOf["pine_2"], (std::map<std::string, int>{{"BARK_MDF", 1}}));
    // Of this model's two triangles one has a NaN corner and is left out, and the other names
    // material 999 and goes to layer 0.
    EXPECT_EQ(layersOf["ODD_NAME"], (std::map<std::string, int>{{"0", 1}}));
    // A block's face is the model's triangle as the primitive has it, in the model's floats.
    const Drawing::Face& first = drawing.blocks[2].faces[0];
    EXPECT_EQ(std::vector<std::string>(first.corners[1], first.corners[1] + 3),
              (std::vector<std::string>{"4.0", "0.0", "0.0"}));
    EXPECT_EQ(std::vector<std::string>(first.corners[2], first.corners[2] + 3),
              (std::vector<std::string>{"0.0", "1.0", "2.0"}));

    // The zone's faces as they were, then the inserts, in the order of their placements.
    ASSERT_EQ(drawing.inserts.size(), std::size(test::kPlacementsDrawn));
    std::vector<std::string> kinds(drawing.faces.size(), "3DFACE");
    kinds.insert(kinds.end(), drawing.inserts.size(), "INSERT");
    EXPECT_EQ(drawing.entities, kinds);
    // Holds because the objects' faces stand in blocks and not in the model space, so the zone's
    // faces still match the OBJ one for one.
    ExpectCornersOfObj(drawing, ObjOf(placed.scene));
    // Follows from the model numbers of the placements drawn, 0, 0, 0, 0, 0, 1, 3, 0: a placement
    // that is left out shifts the inserts behind it.
    const std::string blockOf[] = {"PINE", "PINE",   "PINE",     "PINE",
                                   "PINE", "pine_2", "ODD_NAME", "PINE"};
    for (size_t i = 0; i < drawing.inserts.size(); ++i) {
        EXPECT_EQ(drawing.inserts[i].block, blockOf[i]) << i;
        EXPECT_EQ(drawing.inserts[i].layer, "OBJECTS") << i;
    }

    ASSERT_GE(drawing.layers.size(), 3u);
    // The objects' materials come behind the zone's, and INVISIBLE is shared with the zone.
    // OBJECTS, the layer of the inserts themselves, is the last.
    const std::vector<std::string> last{drawing.layers[drawing.layers.size() - 4].name,
                                        drawing.layers[drawing.layers.size() - 3].name,
                                        drawing.layers[drawing.layers.size() - 2].name,
                                        drawing.layers.back().name};
    EXPECT_EQ(last, (std::vector<std::string>{"BARK_MDF", "NEEDLES_MDF_PASSABLE", "INVISIBLE",
                                              "OBJECTS"}));
    // The bark's colour (120, 80, 40) is 78, 50 and 28 in hexadecimal.
    EXPECT_EQ(drawing.layers[drawing.layers.size() - 4].trueColour, 0x785028u);

    EXPECT_EQ(report.faces, drawing.faces.size());
    EXPECT_EQ(report.layers, drawing.layers.size());
    EXPECT_EQ(report.blocks, 3u);
    // Four faces of PINE, one of pine_2 and one of ODD_NAME. Each block is counted once, however
    // many inserts use it.
    EXPECT_EQ(report.blockFaces, 6u);
    EXPECT_EQ(report.inserts, drawing.inserts.size());
    EXPECT_EQ(report.skipped.Count(DxfSkipKind::kPlacementOfNoSize), 1u);
    EXPECT_EQ(report.skipped.Count(DxfSkipKind::kPlacementNotFinite), 1u);
    EXPECT_EQ(report.skipped.Count(DxfSkipKind::kPlacementWithoutModel), 1u);
    EXPECT_EQ(report.skipped.Count(DxfSkipKind::kNotFinite), 1u);
    EXPECT_EQ(report.skipped.Count(DxfSkipKind::kMaterialUnknown), 1u);
    // The messages are grouped by kind and not by placement, so placement 9 comes before 8 and 4.
    // Fragment numbers are 100 plus the placement's index, as PlaceObjects sets them.
    EXPECT_EQ(report.Problems(),
              (std::vector<std::string>{
                  "ODD/NAME_ACTORDEF: the triangle (0, 0, 0), (nan, 0, 0), (0, 0, 1) has a corner "
                  "that is no finite number: left out",
                  "ODD/NAME_ACTORDEF: the triangle (0, 0, 0), (1, 0, 0), (0, 0, 1) is of material "
                  "999, which the zone model does not hold: on layer 0",
                  "placement 9 (fragment 109) places object model 99 of the zone model's 4: left "
                  "out",
                  "placement 8 (fragment 108) of PINE_ACTORDEF stands at (nan, 0, 0): left out",
                  "placement 4 (fragment 104) of PINE_ACTORDEF has scale 0 and draws nothing: "
                  "left out",
              }));
}

// The model's triangles of each block, as the drawing's text gives their corners.
std::map<std::string, std::vector<Vec3>> CornersOfBlocks(const Drawing& drawing) {
    std::map<std::string, std::vector<Vec3>> corners;
    for (const Drawing::Block& block : drawing.blocks) {
        for (const Drawing::Face& face : block.faces) {
            // The fourth corner repeats the third and would add nothing.
            for (int k = 0; k < 3; ++k) {
                corners[block.name].push_back({std::stof(face.corners[k][0]),
                                               std::stof(face.corners[k][1]),
                                               std::stof(face.corners[k][2])});
            }
        }
    }
    return corners;
}

TEST(DxfObjectsTest, EachInsertPutsItsBlockWhereItsPlacementPutsTheModel) {
    PlacedDrawing placed;
    const ZoneModel& model = placed.built.model;
    const Drawing drawing = Read(DxfOf(placed.scene, model));
    const auto corners = CornersOfBlocks(drawing);
    ASSERT_EQ(drawing.inserts.size(), std::size(test::kPlacementsDrawn));
    for (size_t i = 0; i < drawing.inserts.size(); ++i) {
        const Drawing::Insert& insert = drawing.inserts[i];
        // Inserts are matched to placements through the list of those drawn: insert 4, for
        // example, belongs to placement 5.
        const Placement& placement = model.placements[test::kPlacementsDrawn[i]];
        const std::array<double, 3> scale{insert.Number(41, 1), insert.Number(42, 1),
                                          insert.Number(43, 1)};
        // Read as a float, the text has to give back the very scale that the placement has after
        // bounding.
        EXPECT_EQ(std::stof(insert.values.at(41)), placement.boundedScale()) << i;
        EXPECT_EQ(scale[1], scale[0]) << i;
        EXPECT_EQ(scale[2], scale[0]) << i;
        // The extrusion is written only for a tilted placement. For the others the defaults below,
        // 0, 0 and 1, give the upright direction.
        EXPECT_EQ(insert.values.count(210) == 0, placement.upright()) << i;
        if (placement.upright()) {
            // The model's floats in their shortest text.
            EXPECT_EQ(std::stof(insert.values.at(10)), placement.position.x) << i;
            // A float written with a double's digits would be longer: 0.1f would come out as
            // 0.10000000149011612.
            EXPECT_LE(insert.values.at(10).size(), 10u) << insert.values.at(10);
        }
        for (const Vec3& local : corners.at(insert.block)) {
            ExpectPlaced(
                Inserted({insert.Number(10), insert.Number(20), insert.Number(30)},
                         insert.Number(50), scale,
                         {insert.Number(210), insert.Number(220), insert.Number(230, 1)}, local),
                placement, local, Format("insert %zu", i));
        }
    }
    EXPECT_EQ(drawing.inserts[4].values.at(41), "10000.0") << "a scale of 10^30, bounded";
    EXPECT_EQ(drawing.inserts[3].values.at(41), "-2.0") << "mirrored";
}

TEST(DxfObjectsTest, TheExtentsTakeInEveryObjectAndTheViewThoseInTheZone) {
    // Alone in the sample, a pine far below the ground, as 30 are in the real zone.
    PlacedDrawing placed;
    ZoneModel& model = placed.built.model;
    const Drawing zone = Read(DxfOf(placed.scene, SampleDrawing().built.model));
    model.placements = {test::PlacementOf({1, 1, -32768}, 0, 0, 0, 2)};
    const Drawing deep = Read(DxfOf(placed.scene, model));
    // The pine's lowest corner is at its origin, so the minimum is the placement's own z. Its top
    // is only 2 * 8 = 16 higher, far below the zone, and the maximum stays the zone's.
    EXPECT_EQ(deep.header.at("$EXTMIN"), (std::vector<std::string>{"-20.0", "-20.0", "-32768.0"}));
    EXPECT_EQ(deep.header.at("$EXTMAX"), zone.header.at("$EXTMAX"));
    // Groups 17, 27 and 37 are the view's target and 40 its height: an object far outside the zone
    // must not pull the view away from it.
    for (const char* code : {"17", "27", "37", "40"}) {
        EXPECT_EQ(deep.viewport.at(code), zone.viewport.at(code)) << code;
    }

    // Every placement drawn: the box of every corner where the placements put them.
    model.placements = PlacedDrawing().built.model.placements;
    const Drawing drawing = Read(DxfOf(placed.scene, model));
    // Starts with the zone's own box, then takes in the corners of each drawn model where its
    // placement puts them.
    Box box;
    box.Add(Vec3{-20, -20, 0});
    box.Add(Vec3{20, 20, 13});
    for (const uint32_t p : test::kPlacementsDrawn) {
        const Placement& placement = model.placements[p];
        const PlacementTransform transform(placement);
        for (const Mesh& mesh : model.objectModels[placement.model].meshes) {
            for (const Vec3& corner : mesh.positions) {
                // The odd model has a corner at NaN in x, which is in no face that is drawn and
                // must not get into the box.
                if (std::isfinite(corner.x)) {
                    box.Add(transform.Point(corner));
                }
            }
        }
    }
    auto numbers = [](const std::vector<std::string>& texts) {
        std::vector<float> values;
        for (const std::string& text : texts) {
            // The box holds floats, so the text is brought back to a float for an exact
            // comparison.
            values.push_back(static_cast<float>(std::stod(text)));
        }
        return values;
    };
    EXPECT_EQ(numbers(drawing.header.at("$EXTMIN")),
              (std::vector<float>{box.min.x, box.min.y, box.min.z}));
    EXPECT_EQ(numbers(drawing.header.at("$EXTMAX")),
              (std::vector<float>{box.max.x, box.max.y, box.max.z}));
    // The pine of scale 10^4 stands in the zone: the view takes it in.
    EXPECT_GT(std::stod(drawing.viewport.at("40")), 8 * 1e4);
}

TEST(DxfObjectsTest, TheSameBytesOnAnyNumberOfThreads) {
    PlacedDrawing placed;
    // With objects in the model, this also covers the handles and the order of blocks and inserts,
    // which the terrain drawing does not have.
    const std::string one = DxfOf(placed.scene, placed.built.model, nullptr, {.threads = 1});
    for (unsigned threads : {2u, 8u}) {
        EXPECT_EQ(DxfOf(placed.scene, placed.built.model, nullptr, {.threads = threads}), one)
            << threads;
    }
}

TEST(DxfObjectsTest, ObjectModelsThatNoPlacementDrawsChangeNoByte) {
    PlacedDrawing placed;
    ZoneModel& model = placed.built.model;
    const std::string zone = DxfOf(placed.scene, SampleDrawing().built.model);
    std::vector<Placement> placements;
    // Copied out before the model's list is replaced, since they are taken from that same list.
    for (const uint32_t p : {4u, 8u, 9u}) {  // of scale 0, at no finite position, of no model
        placements.push_back(model.placements[p]);
    }
    model.placements = placements;
    DxfReport report;
    // The whole text is equal, so neither the objects' materials nor the OBJECTS layer nor a
    // single handle may appear for models that are not drawn. The report still names each of the
    // three placements.
    EXPECT_EQ(DxfOf(placed.scene, model, &report), zone);
    EXPECT_EQ(report.blocks, 0u);
    EXPECT_EQ(report.inserts, 0u);
    EXPECT_EQ(report.Problems().size(), 3u);
}

using CornerTexts = std::array<std::array<std::string, 3>, 3>;

// The first three corners of each 3DFACE of `faces`, by layer, in order.
std::map<std::string, std::vector<CornerTexts>> ByLayer(const std::vector<Drawing::Face>& faces) {
    std::map<std::string, std::vector<CornerTexts>> layers;
    for (const Drawing::Face& face : faces) {
        CornerTexts& corners = layers[face.layer].emplace_back();
        for (int k = 0; k < 3; ++k) {
            corners[k] = {face.corners[k][0], face.corners[k][1], face.corners[k][2]};
        }
    }
    return layers;
}

// The corners of each face of `meshes`, by layer, mesh after mesh; and that every mesh is
// whole: its counts, flags, numbers and owners as a polyface mesh has them, within the format's
// limits, each vertex once, every record on the mesh's layer.
std::map<std::string, std::vector<CornerTexts>> ByLayer(
    const std::vector<Drawing::Polyface>& meshes) {
    std::map<std::string, std::vector<CornerTexts>> layers;
    for (const Drawing::Polyface& mesh : meshes) {
        EXPECT_EQ(mesh.values.at(70), "64");
        EXPECT_EQ(mesh.values.at(66), "1");
        EXPECT_EQ(mesh.values.at(71), std::to_string(mesh.vertices.size()));
        EXPECT_EQ(mesh.values.at(72), std::to_string(mesh.faces.size()));
        EXPECT_LE(mesh.vertices.size(), 32767u);
        EXPECT_LE(mesh.faces.size(), 32767u);
        EXPECT_TRUE(mesh.others.empty());
        EXPECT_TRUE(mesh.ended);
        EXPECT_EQ(mesh.seqendOwner, mesh.handle);
        std::set<std::array<std::string, 3>> distinct;
        for (const auto* records : {&mesh.vertices, &mesh.faces}) {
            for (const Drawing::Polyface::Record& record : *records) {
                EXPECT_EQ(record.owner, mesh.handle);
                EXPECT_EQ(record.layer, mesh.layer);
            }
        }
        for (const Drawing::Polyface::Record& vertex : mesh.vertices) {
            EXPECT_TRUE(distinct.insert(vertex.point).second) << vertex.point[0];
            EXPECT_TRUE(vertex.numbers.empty());
        }
        for (const Drawing::Polyface::Record& face : mesh.faces) {
            EXPECT_EQ(face.point, (std::array<std::string, 3>{"0.0", "0.0", "0.0"}));
            EXPECT_EQ(face.numbers.size(), 3u);
            for (const int number : face.numbers) {
                EXPECT_TRUE(number >= 1 && static_cast<size_t>(number) <= mesh.vertices.size())
                    << number;
            }
        }
        auto& corners = layers[mesh.layer];
        for (const CornerTexts& face : mesh.Corners()) {
            corners.push_back(face);
        }
    }
    return layers;
}

TEST(PolyfaceBuilderTest, SharesCornersAndSplitsAtTheFormatsLimits) {
    // Three layers taken in turns: on layer 7 a fan, each triangle one corner more than the
    // last; on layer 3 triangles of three new corners each (one of them -0, which is not 0); on
    // layer 5 one triangle again and again. Each passes a limit of one mesh.
    PolyfaceBuilder builder;
    std::map<uint32_t, std::vector<std::array<Vec3, 3>>> added;
    auto add = [&](uint32_t layer, const std::array<Vec3, 3>& triangle) {
        added[layer].push_back(triangle);
        builder.Add(layer, triangle[0], triangle[1], triangle[2]);
    };
    for (int t = 0; t < 40'000; ++t) {
        const auto x = static_cast<float>(t);
        add(7, {Vec3{0, 9, 9}, Vec3{x, 0, 0}, Vec3{x + 1, 0, 0}});
        if (t < 11'000) {
            add(3, {Vec3{x, 5, 0}, Vec3{x, 6, 0}, Vec3{x, 7, t % 2 == 0 ? 0.0f : -0.0f}});
        }
        add(5, {Vec3{1, 2, 3}, Vec3{4, 5, 6}, Vec3{1, 2, 3}});
    }
    const std::vector<PolyfaceMesh> meshes = builder.Take();
    std::vector<uint32_t> layers;
    std::vector<std::pair<size_t, size_t>> sizes;  // vertices, faces
    std::map<uint32_t, std::vector<std::array<Vec3, 3>>> faces;
    for (const PolyfaceMesh& mesh : meshes) {
        layers.push_back(mesh.layer);
        sizes.emplace_back(mesh.vertices.size(), mesh.faces.size());
        EXPECT_EQ(mesh.handles(), 2 + mesh.vertices.size() + mesh.faces.size());
        for (const auto& face : mesh.faces) {
            auto& corners = faces[mesh.layer].emplace_back();
            for (int k = 0; k < 3; ++k) {
                ASSERT_TRUE(face[k] >= 1 && face[k] <= mesh.vertices.size());
                corners[k] = mesh.vertices[face[k] - 1u];
            }
        }
    }
    // The fan: 32,765 faces fill a mesh's 32,767 vertices; three new corners a face: 10,922
    // faces take 32,766, another would pass; one triangle: 32,767 faces of 2 vertices.
    EXPECT_EQ(layers, (std::vector<uint32_t>{7, 3, 5, 3, 7, 5}));
    EXPECT_EQ(sizes, (std::vector<std::pair<size_t, size_t>>{{32'767, 32'765},
                                                             {32'766, 10'922},
                                                             {2, 32'767},
                                                             {3 * 78, 78},
                                                             {7'235 + 2, 7'235},
                                                             {2, 40'000 - 32'767}}));
    for (const uint32_t layer : {3u, 5u, 7u}) {
        ASSERT_EQ(faces[layer].size(), added[layer].size());
        EXPECT_EQ(std::memcmp(faces[layer].data(), added[layer].data(),
                              added[layer].size() * sizeof added[layer][0]),
                  0)
            << "the corners of layer " << layer << ", to the bit";
    }
}

TEST(DxfPolyfaceTest, EachLayersFacesAreOneMeshWithTheCornersOfTheFaces) {
    SampleDrawing sample;
    DxfReport faceReport, meshReport;
    const Drawing faces = Read(DxfOf(sample.scene, sample.built.model, &faceReport));
    const std::string text = DxfOf(sample.scene, sample.built.model, &meshReport, kPolyface);
    const Drawing meshes = Read(text);
    ExpectWholeHandles(meshes);
    EXPECT_TRUE(meshes.faces.empty());
    EXPECT_EQ(ByLayer(meshes.polyfaces), ByLayer(faces.faces));
    EXPECT_EQ(meshes.polyfaces.size(), 8u) << "one a layer that has faces";
    EXPECT_EQ(meshReport.polyfaces, 8u);
    EXPECT_EQ(meshReport.faces, faceReport.faces);
    EXPECT_EQ(faceReport.polyfaces, 0u);
    size_t vertices = 0;
    for (const Drawing::Polyface& mesh : meshes.polyfaces) {
        vertices += mesh.vertices.size();
        EXPECT_EQ(mesh.owner, faces.blockRecords[0].handle) << "the model space";
    }
    EXPECT_LT(vertices, faceReport.faces) << "corners shared";
    // Only the entities and the handles past them differ: the tables are the same.
    EXPECT_EQ(meshes.layers.size(), faces.layers.size());
    EXPECT_EQ(meshes.viewport, faces.viewport);
    EXPECT_EQ(meshes.header.at("$EXTMIN"), faces.header.at("$EXTMIN"));
    EXPECT_EQ(meshes.header.at("$EXTMAX"), faces.header.at("$EXTMAX"));
    for (const int colour : meshes.colours) {
        EXPECT_TRUE(colour >= 1 && colour <= 255) << colour;
    }
    EXPECT_EQ(DxfOf(sample.scene, sample.built.model, nullptr,
                    {.threads = 1, .faces = DxfFaces::kPolyface}),
              text);
}

TEST(DxfPolyfaceTest, EachBlockIsAMeshForEachLayerOfItsFaces) {
    PlacedDrawing placed;
    DxfReport report;
    const Drawing faces = Read(DxfOf(placed.scene, placed.built.model));
    const Drawing meshes = Read(DxfOf(placed.scene, placed.built.model, &report, kPolyface));
    ExpectWholeHandles(meshes);
    ASSERT_EQ(meshes.blocks.size(), faces.blocks.size());
    uint32_t count = static_cast<uint32_t>(meshes.polyfaces.size());
    for (size_t b = 0; b < faces.blocks.size(); ++b) {
        const Drawing::Block& block = meshes.blocks[b];
        EXPECT_TRUE(block.faces.empty()) << block.name;
        EXPECT_EQ(ByLayer(block.polyfaces), ByLayer(faces.blocks[b].faces)) << block.name;
        for (const Drawing::Polyface& mesh : block.polyfaces) {
            EXPECT_EQ(mesh.owner, block.record) << block.name;
        }
        count += static_cast<uint32_t>(block.polyfaces.size());
    }
    EXPECT_EQ(meshes.blocks[2].name, "PINE");
    EXPECT_EQ(meshes.blocks[2].polyfaces.size(), 3u) << "bark, needles, invisible";
    EXPECT_EQ(report.polyfaces, count);
    EXPECT_EQ(report.inserts, faces.inserts.size());
    EXPECT_EQ(meshes.inserts.size(), faces.inserts.size());
}

// The inserts of placements that lean become their block's faces where the insert puts them,
// in the insert's place; those that stand upright stay inserts.
TEST(DxfExplodeTest, LeaningInsertsAreTheirFacesInPlace) {
    PlacedDrawing placed;
    const ZoneModel& model = placed.built.model;
    const Drawing inserts = Read(DxfOf(placed.scene, model));
    for (const DxfFaces form : {DxfFaces::k3dFace, DxfFaces::kPolyface}) {
        SCOPED_TRACE(form == DxfFaces::k3dFace ? "3DFACE" : "polyface");
        DxfReport report;
        const Drawing drawing =
            Read(DxfOf(placed.scene, model, &report, {.faces = form, .explodeLeaning = true}));
        ExpectWholeHandles(drawing);
        EXPECT_EQ(report.exploded, 2u);
        EXPECT_EQ(report.inserts, std::size(test::kPlacementsDrawn) - 2);
        ASSERT_EQ(drawing.inserts.size(), report.inserts);
        // The inserts that stay are those that stand, as they were.
        std::vector<std::pair<std::string, std::map<int, std::string>>> standing, kept;
        for (size_t i = 0; i < inserts.inserts.size(); ++i) {
            if (model.placements[test::kPlacementsDrawn[i]].upright()) {
                standing.emplace_back(inserts.inserts[i].block, inserts.inserts[i].values);
            }
        }
        for (const Drawing::Insert& insert : drawing.inserts) {
            kept.emplace_back(insert.block, insert.values);
        }
        EXPECT_EQ(kept, standing);

        // The faces of the two that lean (placements 1 and 2, the 2nd and 3rd inserts), after
        // the zone's and before the rest of the inserts, where the placements put the model's
        // corners, in the model's floats' shortest text.
        std::map<std::string, std::vector<CornerTexts>> expected;
        for (const uint32_t p : {1u, 2u}) {
            const Placement& placement = model.placements[p];
            ASSERT_FALSE(placement.upright());
            const PlacementTransform transform(placement);
            const Mesh& mesh = model.objectModels[placement.model].meshes[0];
            const char* const layers[] = {"BARK_MDF", "NEEDLES_MDF_PASSABLE", "INVISIBLE"};
            for (size_t primitive = 0; primitive < 3; ++primitive) {
                const Primitive& triangles = mesh.primitives[primitive];
                for (size_t t = 0; t < triangles.triangleCount(); ++t) {
                    CornerTexts& corners = expected[layers[primitive]].emplace_back();
                    for (int k = 0; k < 3; ++k) {
                        const Vec3 at =
                            transform.Point(mesh.positions[triangles.indices[3 * t + k]]);
                        for (int c = 0; c < 3; ++c) {
                            std::string number;
                            GroupText(number).Real(0, (&at.x)[c]);
                            corners[k][c] = number.substr(4, number.size() - 5);
                        }
                    }
                }
            }
        }
        std::vector<std::string> kinds;
        std::map<std::string, std::vector<CornerTexts>> exploded;
        if (form == DxfFaces::k3dFace) {
            const size_t zone = placed.scene.buildReport().triangles;
            exploded = ByLayer(
                std::vector<Drawing::Face>(drawing.faces.begin() + zone, drawing.faces.end()));
            kinds.assign(zone, "3DFACE");
            kinds.push_back("INSERT");
            kinds.insert(kinds.end(), 8, "3DFACE");
            kinds.insert(kinds.end(), 5, "INSERT");
        } else {
            const size_t zone = 8;  // the sample's layers with faces
            exploded = ByLayer(std::vector<Drawing::Polyface>(drawing.polyfaces.begin() + zone,
                                                              drawing.polyfaces.end()));
            EXPECT_EQ(drawing.polyfaces.size(), zone + 6) << "three layers a pine";
            EXPECT_EQ(report.polyfaces, zone + 6 + 3 + 1 + 1);
        }
        // Layer by layer, the first one's faces and then the second's.
        EXPECT_EQ(exploded, expected);
        if (form == DxfFaces::k3dFace) {
            EXPECT_EQ(drawing.entities, kinds);
        }
    }
}

class DxfFileTest : public ::testing::Test {
protected:
    // Made anew for each test, as is the folder, so no test sees another's files.
    SampleDrawing sample_;
    test::TempDir dir_;
};

TEST_F(DxfFileTest, ReplacesTheTargetOnlyWhenWholeAndLeavesNothingElse) {
    const auto target = dir_ / "zone.dxf";
    test::WriteFileBytes(target, {'o', 'l', 'd'});
    const auto written = WriteDxf(sample_.scene, sample_.built.model, target);
    ASSERT_TRUE(written.ok()) << written.failure().message;
    EXPECT_EQ(test::ReadFileText(target), DxfOf(sample_.scene, sample_.built.model));
    EXPECT_EQ(written.value().faces, sample_.scene.buildReport().triangles);

    test::WriteFileBytes(target, {'o', 'l', 'd'});
    const OutputResult failed = [&] {
        test::FileSizeLimit full(1000);
        return WriteDxf(sample_.scene, sample_.built.model, target).failure();
    }();
    EXPECT_EQ(failed.kind, OutputError::kWriteFailed);
    EXPECT_NE(failed.message.find("File too large"), std::string::npos) << failed.message;
    EXPECT_EQ(test::ReadFileText(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);

    const OutputResult missing =
        WriteDxf(sample_.scene, sample_.built.model, dir_ / "no-such-folder" / "zone.dxf")
            .failure();
    EXPECT_EQ(missing.kind, OutputError::kCannotOpen);
}

}  // namespace
}  // namespace veldmark
