// The CAD programs that users have, on what the writers make: LibreCAD prints the drawing in a
// top view and leaves the invisible layer out (its PDF rendered by poppler's pdftoppm), and
// draws no polyface mesh; FreeCAD's Mesh workbench imports the plain and the textured OBJ facet
// for facet, and its own DXF importer, which reads no 3DFACE, takes the polyface meshes as
// edges through their vertices (tools/check_freecad.py).
#include <cstdio>
#include <nlohmann/json.hpp>

#include "dxf/dxf_writer.h"
#include "model/surfaces.h"
#include "scene/scene.h"
#include "scene/text_sink.h"
#include "tests/consumer/consumer_support.h"
#include "tools/zone_generator.h"
#include "wavefront/obj_writer.h"
#include "zone/zone.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

// A zone's tree and its model, as the DXF export builds them from one file.
struct DrawnZone {
    Scene scene;
    ModelResult built;
};

void BuildSample(DrawnZone& zone) {
    ASSERT_TRUE(zone.scene.loadedFile.Load(MakeSampleZone()));
    zone.scene.BuildTree();
    zone.built = BuildZoneModel(zone.scene.loadedFile, FindSampleBitmap, DxfModelOptions());
}

// The real zone with its objects (the models of zone-objects.wld, as --object-models names
// them); false when the corpus is absent.
bool BuildRealZone(DrawnZone& zone) {
    const fs::path corpus = VELDMARK_CORPUS_DIR;
    if (!fs::exists(corpus / "zone.s3d") || !fs::exists(corpus / "zone-objects.wld")) {
        return false;
    }
    ZoneOptions options;
    options.companions.models = (corpus / "zone-objects.wld").string();
    Zone opened = OpenZone((corpus / "zone.s3d").string(), options, &zone.scene);
    if (!opened.loaded()) {
        return false;
    }
    zone.built = BuildZone(opened, {.tree = BuildOptions{}, .model = DxfModelOptions()}).model;
    return true;
}

// `path` in single quotes, for the shell.
std::string Quoted(const fs::path& path) {
    std::string quoted = "'";
    quoted.append(path.string());
    quoted.push_back('\'');
    return quoted;
}

void WriteText(const fs::path& path, const std::string& text) {
    test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A page rendered to pixels, 8 bits a channel.
struct Page {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    std::array<uint8_t, 3> At(int x, int y) const {
        const size_t at = 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + x);
        return {rgb[at], rgb[at + 1], rgb[at + 2]};
    }
};

// A binary PPM (P6, 255 levels), as pdftoppm writes it.
std::optional<Page> ReadPpm(const fs::path& path) {
    const std::string text = test::ReadFileText(path);
    Page page;
    int levels = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &page.width, &page.height, &levels, &used) !=
            3 ||
        levels != 255 || page.width <= 0 || page.height <= 0) {
        return std::nullopt;
    }
    const size_t bytes = 3 * static_cast<size_t>(page.width) * static_cast<size_t>(page.height);
    if (text.size() < static_cast<size_t>(used) + 1 + bytes) {
        return std::nullopt;
    }
    page.rgb.assign(text.begin() + used + 1, text.begin() + used + 1 + static_cast<long>(bytes));
    return page;
}

// What is drawn on a page: the box of the pixels that are not the white background, and how
// many pixels are of one colour.
struct Ink {
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    size_t pixels = 0;
    size_t ofColour = 0;
};

Ink InkOf(const Page& page, std::array<uint8_t, 3> colour) {
    Ink ink;
    constexpr std::array<uint8_t, 3> kWhite{255, 255, 255};
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            const auto pixel = page.At(x, y);
            if (pixel == kWhite) {
                continue;
            }
            ++ink.pixels;
            ink.ofColour += pixel == colour;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

// The x and y of $EXTMIN and $EXTMAX in a drawing's text.
std::array<double, 4> TopViewBox(const std::string& dxf) {
    std::array<double, 4> box{};
    const char* names[] = {"$EXTMIN", "$EXTMAX"};
    for (int i = 0; i < 2; ++i) {
        const size_t at = dxf.find(std::string(names[i]) + "\n 10\n");
        EXPECT_NE(at, std::string::npos) << names[i];
        double x = 0, y = 0;
        EXPECT_EQ(std::sscanf(dxf.c_str() + at, "%*s\n 10\n%lf\n 20\n%lf", &x, &y), 2);
        box[2 * i] = x;
        box[2 * i + 1] = y;
    }
    return box;
}

// The grey of colour index 8, the invisible layer's, as LibreCAD prints it.
constexpr std::array<uint8_t, 3> kGrey8{128, 128, 128};

class LibreCadTest : public testing::Test {
protected:
    void SetUp() override {
        if (std::string(VELDMARK_LIBRECAD).empty() || std::string(VELDMARK_PDFTOPPM).empty()) {
            VELDMARK_CONSUMER_MISSING(
                "librecad or pdftoppm (Debian's librecad and poppler-utils) is absent: run "
                "tools/setup.sh");
        }
    }

    // LibreCAD's print of `dxf` fitted to an A4 page (dxf2pdf -a), rendered at 40 dots an inch
    // without smoothing, so that every pixel drawn is a layer's colour.
    std::optional<Page> Print(const std::string& name, const std::string& dxf) {
        const fs::path drawing = folder_ / (name + ".dxf");
        WriteText(drawing, dxf);
        // Offscreen: no display; its settings in the test's folder.
        const std::string environment =
            "cd " + Quoted(folder_.path()) +
            " && QT_QPA_PLATFORM=offscreen HOME=" + Quoted(folder_.path()) +
            " XDG_RUNTIME_DIR=" + Quoted(folder_.path()) + " ";
        const test::CommandOutput printed =
            test::RunCommand(environment + Quoted(VELDMARK_LIBRECAD) + " dxf2pdf -a -t " +
                             Quoted(folder_.path()) + " " + Quoted(drawing));
        const fs::path pdf = folder_ / (name + ".pdf");
        EXPECT_TRUE(printed.ok && fs::exists(pdf)) << printed.text;
        const test::CommandOutput rendered =
            test::RunCommand(Quoted(VELDMARK_PDFTOPPM) + " -r 40 -aa no -aaVector no -singlefile " +
                             Quoted(pdf) + " " + Quoted(folder_ / name));
        EXPECT_TRUE(rendered.ok) << rendered.text;
        return ReadPpm(folder_ / (name + ".ppm"));
    }

    // The drawing, seen from above, fills the page as the top view of its box does, fitted
    // and centred; nothing of the invisible layer is drawn; with that layer thawed and plotted
    // (when `thawed` asks for it), its grey is.
    void ExpectTopView(const std::string& name, const std::string& dxf, bool thawed) {
        const auto page = Print(name, dxf);
        ASSERT_TRUE(page);
        const Ink ink = InkOf(*page, kGrey8);
        const auto box = TopViewBox(dxf);
        const double wide = box[2] - box[0], tall = box[3] - box[1];
        const double scale = std::min(page->width / wide, page->height / tall);
        const double left = (page->width - wide * scale) / 2,
                     top = (page->height - tall * scale) / 2;
        constexpr double kPixels = 2.5;
        EXPECT_NEAR(ink.left, left, kPixels);
        EXPECT_NEAR(ink.right + 1, left + wide * scale, kPixels);
        EXPECT_NEAR(ink.top, top, kPixels);
        EXPECT_NEAR(ink.bottom + 1, top + tall * scale, kPixels);
        EXPECT_GT(ink.pixels, static_cast<size_t>(0.03 * wide * tall * scale * scale))
            << "the outlines of the faces";
        EXPECT_EQ(ink.ofColour, 0u) << "the invisible layer is left out";

        const std::string frozen = "  2\nINVISIBLE\n 70\n1\n 62\n8\n  6\nContinuous\n290\n0\n";
        const size_t at = dxf.find(frozen);
        ASSERT_NE(at, std::string::npos) << "the invisible layer, frozen and not plotted";
        if (!thawed) {
            return;
        }
        std::string visible = dxf;
        visible.replace(at, frozen.size(), "  2\nINVISIBLE\n 70\n0\n 62\n8\n  6\nContinuous\n");
        const auto shown = Print(name + "-thawed", visible);
        ASSERT_TRUE(shown);
        EXPECT_GT(InkOf(*shown, kGrey8).ofColour, 20u) << "thawed and plotted, it is drawn";
    }

    test::TempDir folder_;
};

std::string DxfText(const DrawnZone& zone, const DxfOptions& options = {}) {
    std::string text;
    TextSink out(&text);
    WriteDxf(zone.scene, zone.built.model, out, options);
    EXPECT_TRUE(out.Finish());
    return text;
}

TEST_F(LibreCadTest, TheSampleInATopViewWithoutTheInvisibleLayer) {
    DrawnZone zone;
    BuildSample(zone);
    ExpectTopView("sample", DxfText(zone), true);
    // Polyface meshes it reads and draws nothing of: the page stays white.
    const auto page = Print("polyface", DxfText(zone, {.faces = DxfFaces::kPolyface}));
    ASSERT_TRUE(page);
    EXPECT_EQ(InkOf(*page, kGrey8).pixels, 0u);
}

TEST_F(LibreCadTest, TheRealZoneWithItsObjects) {
    DrawnZone zone;
    if (!BuildRealZone(zone)) {
        GTEST_SKIP() << test::WhyNoRealZone();
    }
    ExpectTopView("zone", DxfText(zone), false);
}

class FreeCadTest : public testing::Test {
protected:
    void SetUp() override {
        if (std::string(VELDMARK_FREECADCMD).empty()) {
            VELDMARK_CONSUMER_MISSING(
                "freecadcmd (Debian's freecad) is absent: run tools/setup.sh");
        }
    }

    // What tools/check_freecad.py reports of the OBJ files `meshes` and the DXF files
    // `drawings`.
    nlohmann::json Check(const std::vector<fs::path>& meshes,
                         const std::vector<fs::path>& drawings) {
        auto joined = [](const std::vector<fs::path>& paths) {
            std::string list;
            for (const fs::path& path : paths) {
                if (!list.empty()) {
                    list += ':';
                }
                list += path.string();
            }
            return Quoted(list);
        };
        const std::string script = std::string(VELDMARK_SOURCE_DIR) + "/tools/check_freecad.py";
        const test::CommandOutput ran = test::RunCommand(
            "HOME=" + Quoted(folder_.path()) + " VELDMARK_MESHES=" + joined(meshes) +
            " VELDMARK_DRAWINGS=" + joined(drawings) + " " + Quoted(VELDMARK_FREECADCMD) +
            " -c \"exec(open('" + script + "').read())\"");
        EXPECT_TRUE(ran.ok) << ran.text;
        // The report's line, among what FreeCAD prints of its progress before and after it.
        const size_t start = ran.text.rfind("{\"version\"");
        const auto report = nlohmann::json::parse(
            start == std::string::npos ? std::string()
                                       : ran.text.substr(start, ran.text.find('\n', start) - start),
            nullptr, false);
        EXPECT_TRUE(report.is_object()) << ran.text;
        return report.is_object() ? report : nlohmann::json::object();
    }

    // The plain OBJ of the tree and the textured OBJ of the model, in the test's folder.
    std::pair<fs::path, fs::path> WriteObjs(DrawnZone& zone, const std::string& name) {
        const fs::path plain = folder_ / (name + ".obj");
        std::FILE* file = std::fopen(plain.c_str(), "wb");
        EXPECT_TRUE(file != nullptr && zone.scene.WriteObj(file, zone.scene.exportRoot));
        std::fclose(file);
        const fs::path textured = folder_ / (name + "-textured.obj");
        EXPECT_TRUE(
            WriteObj(zone.built.model, EncodeTextures(zone.built.model), textured, {}).ok());
        return {plain, textured};
    }

    static void ExpectMesh(const nlohmann::json& report, const fs::path& obj, uint64_t facets) {
        const nlohmann::json& mesh = report["meshes"][obj.string()];
        EXPECT_EQ(mesh.value("objects", 0), 1) << obj;
        EXPECT_EQ(mesh.value("facets", uint64_t{0}), facets) << obj;
    }

    test::TempDir folder_;
};

// The sample's OBJs facet for facet (the textured one without the 8 invisible triangles); its
// drawing with polyface meshes as edges within the drawing's box, with 3DFACEs as nothing.
TEST_F(FreeCadTest, TheSample) {
    DrawnZone zone;
    BuildSample(zone);
    const auto [plain, textured] = WriteObjs(zone, "sample");
    const fs::path faces = folder_ / "faces.dxf";
    const fs::path polyface = folder_ / "polyface.dxf";
    WriteText(faces, DxfText(zone));
    const std::string meshes = DxfText(zone, {.faces = DxfFaces::kPolyface});
    WriteText(polyface, meshes);
    const nlohmann::json report = Check({plain, textured}, {faces, polyface});
    const uint64_t triangles = zone.scene.buildReport().triangles;
    ASSERT_EQ(triangles, 318u);
    ExpectMesh(report, plain, triangles);
    ExpectMesh(report, textured, triangles - 8);

    EXPECT_EQ(report["drawings"][faces.string()].value("objects", -1), 0) << "no 3DFACE reader";
    const nlohmann::json& read = report["drawings"][polyface.string()];
    EXPECT_GT(read.value("objects", 0), 0);
    EXPECT_EQ(read["types"], (nlohmann::json{{"Edge", read.value("objects", 0)}}));
    EXPECT_EQ(read.value("faces", -1), 0);
    const auto box = TopViewBox(meshes);
    ASSERT_TRUE(read["box"].is_array()) << read;
    EXPECT_NEAR(read["box"][0][0].get<double>(), box[0], 1e-9);
    EXPECT_NEAR(read["box"][0][1].get<double>(), box[1], 1e-9);
    EXPECT_NEAR(read["box"][1][0].get<double>(), box[2], 1e-9);
    EXPECT_NEAR(read["box"][1][1].get<double>(), box[3], 1e-9);
}

// The real zone's OBJs: 74,981 facets, and 73,551 without the invisible walls (the objects are
// left out, as the export leaves them out without zone_obj.s3d beside the zone).
TEST_F(FreeCadTest, TheRealZonesObjs) {
    const auto model = test::RealZoneModel();
    const fs::path path = fs::path(VELDMARK_CORPUS_DIR) / "zone.s3d";
    DrawnZone zone;
    if (!model) {
        GTEST_SKIP() << test::WhyNoRealZone();
    }
    ZoneOptions options;
    options.withCompanions = false;
    Zone opened = OpenZone(path.string(), options, &zone.scene);
    ASSERT_TRUE(opened.loaded()) << opened.loadFailure().message;
    BuildZone(opened, {.tree = BuildOptions{}});
    zone.built = *model;
    const auto [plain, textured] = WriteObjs(zone, "zone");
    const nlohmann::json report = Check({plain, textured}, {});
    ExpectMesh(report, plain, 74'981);
    ExpectMesh(report, textured, 73'551);
}

}  // namespace
}  // namespace veldmark
