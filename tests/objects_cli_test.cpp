// The command line's zone model with the zone's objects and lights: the files found beside the
// zone or named, what is missing or damaged, and files of models on their own.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/commands.h"
#include "tests/cli_support.h"
#include "tests/objects_fixture.h"
#include "tools/archive_writer.h"
#include "tools/zone_generator.h"

namespace veldmark {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// village.s3d: the sample zone, its bitmaps, objects.wld (three placements of two models) and
// lights.wld (one light); village_obj.s3d beside it: the models and their bitmap.
class ObjectsCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        objects_.Model("CRATE", test::Wedge(), {"CRATE.BMP"});
        objects_.Model("SIGN", test::Wedge({0, 0, 2}), {"CRATE.BMP"});
        objects_.Place("CRATE", {10, 20, 0}, {128, 0, 0});
        objects_.Place("CRATE", {30, 20, 0}, {0, 0, 0}, 2);
        objects_.Place("SIGN", {50, 20, 0});
        objects_.Light({1, 2, 3}, 100);
        ArchiveWriter zone;
        // The reference is not const, so that each bitmap's name and bytes can be moved into the
        // archive instead of copied.
        for (SampleBitmap& bitmap : SampleBitmaps()) {
            zone.Add(std::move(bitmap.name), std::move(bitmap.bytes));
        }
        zone.Add("village.wld", MakeSampleZone())
            .Add("objects.wld", objects_.placements.Build())
            .Add("lights.wld", objects_.lights.Build());
        test::WriteFileBytes(zone_, zone.Build());
        // The plain runs name no companion, so this file must bear the zone's own name with _obj
        // added and lie in the same folder to be found.
        test::WriteFileBytes(dir_ / "village_obj.s3d", ObjectArchive());
    }

    // The entry is crate.bmp while the models ask for CRATE.BMP, so the tests that count this
    // texture also need the lookup to disregard case.
    std::vector<uint8_t> ObjectArchive() const {
        ArchiveWriter models;
        models.Add("village_obj.wld", objects_.models.Build())
            .Add("crate.bmp", test::AnyBitmap()("CRATE.BMP").value());
        return models.Build();
    }

    // The checks take out_ and err_ to hold the last run's text alone. Were the text to pile up,
    // the second case of the options test would still find the "1 lights" of the first.
    int Run(std::vector<std::string> words) {
        return test::RunExport(std::move(words), out_, err_);
    }

    nlohmann::json GltfOf(const std::string& path) {
        return nlohmann::json::parse(test::ReadFileText(path));
    }

    test::ObjectsFixture objects_;
    // Must stay above zone_ and gltf_: members are initialized in the order of their declaration,
    // and both paths are built from this one.
    test::TempDir dir_;
    std::string zone_ = (dir_ / "village.s3d").string();
    std::string gltf_ = (dir_ / "out.gltf").string();
    std::ostringstream out_, err_;
};

TEST_F(ObjectsCliTest, TheZoneArchiveExportsWithItsObjectsAndLights) {
    ASSERT_EQ(Run({zone_, gltf_}), 0) << err_.str();
    EXPECT_EQ(err_.str(), "");
    EXPECT_THAT(out_.str(),
                HasSubstr(" textures, 2 object models, 3 placements, 1 lights; companions: "));
    const nlohmann::json json = GltfOf(gltf_);
    EXPECT_EQ(json["extensions"]["KHR_lights_punctual"]["lights"].size(), 1u);
    // The models' bitmap is the object archive's.
    bool crate = false;
    for (const auto& image : json["images"]) {
        crate = crate || image["name"] == "crate";
    }
    EXPECT_TRUE(crate);

    const std::string obj = (dir_ / "out.obj").string();
    ASSERT_EQ(Run({"--textured", zone_, obj}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr(", 2 object models, 3 placements; companions: "));
    EXPECT_THAT(test::ReadFileText(obj), HasSubstr("\no SIGN_ACTORDEF_3\n"));
}

// The opens of files in a folder, by name, as inotify has seen them since the last call.
std::map<std::string, int> OpensSeen(int watch) {
    std::map<std::string, int> opens;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len != 0) {  // not the folder itself, which a listing opens
                ++opens[event->name];
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return opens;
}

// Each archive that an export names or finds is opened once, whatever the formats read from it
// (the zone's WLD, objects.wld, lights.wld, the bitmaps; the models and their bitmaps): inotify
// counts every open of a file in the folder.
TEST_F(ObjectsCliTest, EachArchiveIsOpenedOnce) {
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir_.path().c_str(), IN_OPEN), 0);
    for (const char* output : {"out.glb", "out.dxf", "out.scr"}) {
        OpensSeen(watch);
        ASSERT_EQ(Run({zone_, (dir_ / output).string()}), 0) << err_.str();
        std::map<std::string, int> opens = OpensSeen(watch);
        EXPECT_EQ(opens["village.s3d"], 1) << output;
        // The tree's formats need no companions.
        EXPECT_EQ(opens["village_obj.s3d"], output == std::string("out.scr") ? 0 : 1) << output;
    }
    close(watch);
}

TEST_F(ObjectsCliTest, TheDrawingHasABlockOfEachModelAndAnInsertOfEachPlacement) {
    const std::string dxf = (dir_ / "out.dxf").string();
    ASSERT_EQ(Run({zone_, dxf}), 0) << err_.str();
    EXPECT_EQ(err_.str(), "");
    // The zone's nine layers, those of the two models' materials and OBJECTS, the inserts'.
    EXPECT_EQ(out_.str(), zone_ + " -> " + dxf +
                              ": 60 fragments, 14 leaves, 318 faces, 12 layers, 2 blocks, 3 "
                              "inserts; companions: " +
                              zone_ + ":objects.wld and " + (dir_ / "village_obj.s3d").string() +
                              ":village_obj.wld\n");
    const std::string text = test::ReadFileText(dxf);
    EXPECT_THAT(text, HasSubstr("\n  0\nBLOCK\n"));
    EXPECT_THAT(text, HasSubstr("\nAcDbBlockBegin\n  2\nCRATE\n"));
    EXPECT_THAT(text, HasSubstr("\nAcDbBlockReference\n  2\nSIGN\n 10\n50.0\n 20\n20.0\n"));

    ASSERT_EQ(Run({"--no-objects", zone_, dxf}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr(", 9 layers, 0 blocks, 0 inserts\n"));
}

TEST_F(ObjectsCliTest, ObjectsParkedBelowTheZoneAreLeftOutWithANote) {
    objects_.Place("SIGN", {50, 20, -32768});
    objects_.Place("SIGN", {60, 20, -32768});
    ArchiveWriter zone;
    for (SampleBitmap& bitmap : SampleBitmaps()) {
        zone.Add(std::move(bitmap.name), std::move(bitmap.bytes));
    }
    zone.Add("village.wld", MakeSampleZone()).Add("objects.wld", objects_.placements.Build());
    test::WriteFileBytes(zone_, zone.Build());
    const std::string note =
        zone_ + ": warning: 2 objects parked below the zone left out (--keep-parked keeps them)\n";
    const std::string dxf = (dir_ / "out.dxf").string();
    ASSERT_EQ(Run({zone_, gltf_}), 0) << err_.str();
    EXPECT_EQ(err_.str(), note);
    EXPECT_THAT(out_.str(), HasSubstr(", 2 object models, 3 placements; companions: "));
    ASSERT_EQ(Run({zone_, dxf}), 0) << err_.str();
    EXPECT_EQ(err_.str(), note);
    EXPECT_THAT(out_.str(), HasSubstr(", 2 blocks, 3 inserts; companions: "));

    ASSERT_EQ(Run({"--keep-parked", zone_, gltf_}), 0) << err_.str();
    EXPECT_EQ(err_.str(), "");
    EXPECT_THAT(out_.str(), HasSubstr(", 2 object models, 5 placements; companions: "));
    ASSERT_EQ(Run({"--keep-parked", zone_, dxf}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr(", 2 blocks, 5 inserts; companions: "));
}

// What the drawing leaves out does not stop it: a placement of scale 0, which draws nothing,
// is a warning.
TEST_F(ObjectsCliTest, PlacementsTheDrawingLeavesOutAreWarnings) {
    objects_.Place("SIGN", {50, 20, 0}, {}, 0);
    ArchiveWriter zone;
    for (SampleBitmap& bitmap : SampleBitmaps()) {
        zone.Add(std::move(bitmap.name), std::move(bitmap.bytes));
    }
    zone.Add("village.wld", MakeSampleZone()).Add("objects.wld", objects_.placements.Build());
    test::WriteFileBytes(zone_, zone.Build());
    const std::string dxf = (dir_ / "out.dxf").string();
    ASSERT_EQ(Run({zone_, dxf}), 0) << err_.str();
    EXPECT_THAT(err_.str(), ::testing::MatchesRegex(".*village.s3d: warning: placement 3 "
                                                    "\\(fragment [0-9]+\\) .*: left out\n"));
    EXPECT_THAT(out_.str(), HasSubstr(", 2 blocks, 3 inserts; companions: "));
}

TEST_F(ObjectsCliTest, OptionsLeaveOutOrNameTheCompanions) {
    struct Case {
        std::vector<std::string> words;
        const char* says;
        const char* saysNot;  // or null
    };
    // Files named instead of those found: a plain objects.wld of one placement, a lights.wld
    // of two lights, the models as a WLD file with its bitmap beside it.
    test::ObjectsFixture other;
    other.Place("SIGN", {0, 0, 0});
    other.Light({0, 0, 0}, 5);
    other.Light({0, 0, 9}, 5);
    const std::string placements = (dir_ / "placed.wld").string();
    const std::string lights = (dir_ / "lit.wld").string();
    test::WriteFileBytes(placements, other.placements.Build());
    test::WriteFileBytes(lights, other.lights.Build());
    std::filesystem::create_directory(dir_ / "models");
    const std::string models = (dir_ / "models" / "crates.wld").string();
    test::WriteFileBytes(models, objects_.models.Build());
    test::WriteFileBytes(dir_ / "models" / "CRATE.bmp", test::AnyBitmap()("CRATE.BMP").value());
    const Case cases[] = {
        {{"--no-objects", zone_, gltf_}, ", 1 lights; companions: ", "placements"},
        {{"--no-lights", zone_, gltf_}, ", 3 placements; companions: ", "lights"},
        {{"--no-objects", "--no-lights", zone_, gltf_}, " textures\n", "placements"},
        {{"--objects", placements, zone_, gltf_},
         ", 1 object models, 1 placements, 1 lights; companions: ",
         nullptr},
        {{"--lights", lights, zone_, gltf_}, ", 3 placements, 2 lights; companions: ", nullptr},
        {{"--lights", zone_ + ":lights.wld", zone_, gltf_},
         ", 3 placements, 1 lights; companions: ",
         nullptr},
        {{"--object-models", models, zone_, gltf_},
         ", 3 placements, 1 lights; companions: ",
         nullptr},
    };
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(c.words);
        ASSERT_EQ(Run(c.words), 0) << what << ": " << err_.str();
        EXPECT_EQ(err_.str(), "") << what;
        EXPECT_THAT(out_.str(), HasSubstr(c.says)) << what;
        if (c.saysNot != nullptr) {
            EXPECT_THAT(out_.str(), Not(HasSubstr(c.saysNot))) << what;
        }
    }
    // The models named as a .wld take their bitmaps from its folder.
    ASSERT_EQ(Run({"--object-models", models, zone_, gltf_}), 0);
    EXPECT_THAT(test::ReadFileText(gltf_), HasSubstr("\"name\":\"crate\""));
}

TEST_F(ObjectsCliTest, AMissingObjectArchiveIsANote) {
    std::filesystem::remove(dir_ / "village_obj.s3d");
    ASSERT_EQ(Run({zone_, gltf_}), 0) << err_.str();
    EXPECT_EQ(err_.str(), zone_ + ": warning: no village_obj.s3d beside it: the objects that " +
                              zone_ +
                              ":objects.wld places are left out (--object-models names the "
                              "file of their models)\n");
    EXPECT_THAT(out_.str(), HasSubstr(" textures, 1 lights; companions: "));
}

TEST_F(ObjectsCliTest, ACompanionThatCannotBeHadFailsTheExport) {
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* error;
    };
    // A damaged object archive: its WLD cut short in a record.
    std::vector<uint8_t> cut = objects_.models.Build();
    cut.resize(cut.size() - 30);
    ArchiveWriter damaged;
    damaged.Add("village_obj.wld", cut);
    const std::string nothing = (dir_ / "nothing.wld").string();
    const Case cases[] = {
        {{"--objects", nothing, zone_, gltf_}, 1, "nothing.wld: "},
        {{"--object-models", zone_ + ":nothing.wld", zone_, gltf_}, 1, "no entry is named"},
        {{"--objects", zone_, "--no-objects", zone_, gltf_}, 2, "--no-objects leaves out"},
        {{"--lights", zone_ + ":lights.wld", "--no-lights", zone_, gltf_}, 2, "--no-lights"},
        {{"--objects", zone_ + ":objects.wld", zone_, (dir_ / "out.scr").string()},
         2,
         "go with .glb, .gltf, .dxf and --textured .obj"},
        {{"--keep-parked", zone_, (dir_ / "out.obj").string()},
         2,
         "--keep-parked and --model go with .glb, .gltf, .dxf and --textured .obj"},
        {{"--model", "SIGN", zone_, (dir_ / "out.dxf").string()}, 2, "--model goes with .glb"},
    };
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(c.words);
        EXPECT_EQ(Run(c.words), c.status) << what;
        EXPECT_THAT(err_.str(), HasSubstr(c.error)) << what;
        EXPECT_FALSE(std::filesystem::exists(gltf_)) << what;
    }

    test::WriteFileBytes(dir_ / "village_obj.s3d", damaged.Build());
    EXPECT_EQ(Run({zone_, gltf_}), 1);
    EXPECT_THAT(err_.str(), HasSubstr("village_obj.s3d:village_obj.wld: fragment "));
    EXPECT_FALSE(std::filesystem::exists(gltf_));
    // --partial takes what the damaged file holds before the damage.
    EXPECT_EQ(Run({"--partial", zone_, gltf_}), 0) << err_.str();
    EXPECT_TRUE(std::filesystem::exists(gltf_));
}

TEST_F(ObjectsCliTest, BrokenPlacementsAndLightsAreWarnings) {
    objects_.Place("NOSUCH", {0, 0, 0});
    objects_.lights.Fragment(0x28, PointLightBody(77, {0, 0, 0}, 1));
    ArchiveWriter zone;
    zone.Add("village.wld", MakeSampleZone())
        .Add("objects.wld", objects_.placements.Build())
        .Add("lights.wld", objects_.lights.Build());
    test::WriteFileBytes(zone_, zone.Build());
    ASSERT_EQ(Run({zone_, gltf_}), 0) << err_.str();
    EXPECT_THAT(err_.str(), HasSubstr(zone_ + ": warning: " + zone_ +
                                      ":objects.wld: fragment 4 (type "
                                      "0x15) at offset "));
    EXPECT_THAT(err_.str(),
                HasSubstr("places NOSUCH_ACTORDEF, which " + (dir_ / "village_obj.s3d").string() +
                          ":village_obj.wld does not hold"));
    EXPECT_THAT(err_.str(), HasSubstr(":lights.wld: fragment 4 (type 0x28)"));
    EXPECT_THAT(out_.str(), HasSubstr(", 3 placements, 1 lights; companions: "));
}

TEST_F(ObjectsCliTest, AFileOfModelsExportsItsModelsOrOneOfThem) {
    const std::string models = (dir_ / "models.wld").string();
    test::WriteFileBytes(models, objects_.models.Build());
    ASSERT_EQ(Run({models, gltf_}), 0) << err_.str();
    // Their two materials look the same without their bitmap: one glTF material.
    EXPECT_THAT(out_.str(), HasSubstr(" 0 meshes, 2 triangles, 1 materials, 0 textures, 2 object "
                                      "models, 2 placements\n"));
    EXPECT_EQ(GltfOf(gltf_)["nodes"][0]["name"], "CRATE_ACTORDEF");

    ASSERT_EQ(Run({"--model", "sign", models, gltf_}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr(", 1 object models, 1 placements\n"));
    // Of the zone's models, found beside it: without its placements and lights.
    ASSERT_EQ(Run({"--model", "SIGN_ACTORDEF", zone_, gltf_}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr(", 1 textures, 1 object models, 1 placements\n"));

    EXPECT_EQ(Run({"--model", "OAK", models, gltf_}), 1);
    EXPECT_EQ(err_.str(), models +
                              ": no model is named OAK; its models are CRATE_ACTORDEF and "
                              "SIGN_ACTORDEF\n");
    std::filesystem::remove(dir_ / "village_obj.s3d");
    EXPECT_EQ(Run({"--model", "SIGN", zone_, gltf_}), 1);
    EXPECT_THAT(err_.str(), HasSubstr("--model SIGN: the zone has no file of object models"));
}

// The points of each object (`o`) or group (`g`) of an OBJ text, by its name up to the first
// '_' after the model's name, rounded to thousandths.
std::map<std::string, std::set<std::array<long, 3>>> PointsByName(const std::string& obj) {
    std::map<std::string, std::set<std::array<long, 3>>> points;
    std::istringstream lines(obj);
    std::string line, name;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "o" || word == "g") {
            words >> name;
            name = name.substr(0, name.find("_ACTORDEF"));
        } else if (word == "v") {
            double x, y, z;
            words >> x >> y >> z;
            points[name].insert(
                {std::lround(x * 1000), std::lround(y * 1000), std::lround(z * 1000)});
        }
    }
    return points;
}

TEST_F(ObjectsCliTest, AFileOfModelsIsWrittenInEveryFormatInTheSameRows) {
    const std::string models = (dir_ / "models.wld").string();
    test::WriteFileBytes(models, objects_.models.Build());
    const std::string plain = (dir_ / "plain.obj").string();
    const std::string textured = (dir_ / "textured.obj").string();
    const std::string scr = (dir_ / "models.scr").string();
    const std::string dxf = (dir_ / "models.dxf").string();
    ASSERT_EQ(Run({models, gltf_}), 0) << err_.str();
    const nlohmann::json gltf = GltfOf(gltf_);
    ASSERT_EQ(Run({models, plain}), 0) << err_.str();
    EXPECT_EQ(out_.str(),
              models + " -> " + plain + ": 16 fragments, 2 object models, 2 triangles\n");
    ASSERT_EQ(Run({"--textured", models, textured}), 0) << err_.str();
    ASSERT_EQ(Run({models, scr}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr(": 16 fragments, 2 object models, 2 triangles\n"));
    ASSERT_EQ(Run({models, dxf}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr(", 2 blocks, 2 inserts\n"));

    // A group a model in the plain OBJ, its points where the textured OBJ puts them.
    const std::string plainText = test::ReadFileText(plain);
    EXPECT_THAT(plainText, HasSubstr("g CRATE_ACTORDEF\nv "));
    EXPECT_THAT(plainText, HasSubstr("\nf -3 -2 -1\n\n\ng SIGN_ACTORDEF\nv "));
    const auto points = PointsByName(plainText);
    EXPECT_EQ(points.size(), 2u);
    EXPECT_EQ(points, PointsByName(test::ReadFileText(textured)));
    // The script: a 3DFACE a triangle, the same points.
    const std::string script = test::ReadFileText(scr);
    size_t faces = 0;
    for (size_t at = script.find("3DFACE\n"); at != std::string::npos;
         at = script.find("3DFACE\n", at + 1)) {
        ++faces;
    }
    EXPECT_EQ(faces, 2u) << script;
    std::set<std::array<long, 3>> scriptPoints, plainPoints;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        double x, y, z;
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf", &x, &y, &z) == 3) {
            scriptPoints.insert(
                {std::lround(x * 1000), std::lround(y * 1000), std::lround(z * 1000)});
        }
    }
    for (const auto& [name, group] : points) {
        plainPoints.insert(group.begin(), group.end());
    }
    EXPECT_EQ(scriptPoints, plainPoints);
    // A block a model, and its insert where the glTF node stands (glTF's y up: x, z, -y).
    const std::string drawing = test::ReadFileText(dxf);
    for (const nlohmann::json& node : gltf["nodes"]) {
        if (!node.contains("mesh")) {
            continue;
        }
        const std::string name = node["name"];
        const std::string block = name.substr(0, name.find("_ACTORDEF"));
        EXPECT_THAT(drawing, HasSubstr("\nAcDbBlockBegin\n  2\n" + block + "\n"));
        // (Read with sscanf: GCC 12 warns of std::regex's insides under the sanitizers.)
        const size_t at = drawing.find("AcDbBlockReference\n  2\n" + block + "\n 10\n");
        ASSERT_NE(at, std::string::npos) << block;
        float found[3] = {};
        ASSERT_EQ(std::sscanf(drawing.c_str() + at + block.size() + 28, "%f\n 20\n%f\n 30\n%f",
                              &found[0], &found[1], &found[2]),
                  3)
            << block;
        const auto& t = node["translation"];
        EXPECT_FLOAT_EQ(found[0], t[0].get<float>()) << block;
        EXPECT_FLOAT_EQ(found[1], -t[2].get<float>()) << block;
        EXPECT_FLOAT_EQ(found[2], t[1].get<float>()) << block;
    }
}

TEST_F(ObjectsCliTest, AFileWithNeitherTreeNorModelsToDrawHasNothingToSave) {
    test::ObjectsFixture walls;  // its one model is of an invisible material alone
    walls.Model("WALL", test::Wedge(), {}, 0);
    const std::string models = (dir_ / "walls.wld").string();
    test::WriteFileBytes(models, walls.models.Build());
    const std::string placements = (dir_ / "placements.wld").string();
    test::WriteFileBytes(placements, objects_.placements.Build());
    for (const std::string& input : {models, placements}) {
        for (const char* name : {"out.obj", "out.scr", "out.dxf"}) {
            const std::string output = (dir_ / name).string();
            EXPECT_EQ(Run({input, output}), 1) << input << name;
            EXPECT_THAT(err_.str(), HasSubstr(input + ": Nothing to save.\n")) << input << name;
            EXPECT_FALSE(std::filesystem::exists(output)) << input << name;
        }
    }
}

// Beside a plain zone WLD file, objects.wld and lights.wld may be another zone's: they are taken
// only when what they place lies near the zone, and the output line names what was taken.
TEST_F(ObjectsCliTest, CompanionsBesideAPlainWldAreTakenOnlyNearTheZone) {
    const std::string wld = (dir_ / "village.wld").string();
    test::WriteFileBytes(wld, MakeSampleZone());
    test::WriteFileBytes(dir_ / "objects.wld", objects_.placements.Build());
    test::ObjectsFixture far;
    far.Light({1, 2, 3}, 100);
    far.Light({3184, 0, 0}, 100);  // as another zone's lights lie
    test::WriteFileBytes(dir_ / "lights.wld", far.lights.Build());

    ASSERT_EQ(Run({wld, gltf_}), 0) << err_.str();
    // (The sample's bitmaps are not beside it: a line of their own.)
    EXPECT_THAT(err_.str(),
                HasSubstr(wld + ": warning: " + (dir_ / "lights.wld").string() +
                          " is left out: its light (fragment 6) at (3184, 0, 0) lies outside "
                          "the zone and as far again around it, so the file is another "
                          "zone's (--lights names it to take it all the same)\n"));
    EXPECT_THAT(out_.str(), HasSubstr(", 2 object models, 3 placements; companions: " +
                                      (dir_ / "objects.wld").string() + " and " +
                                      (dir_ / "village_obj.s3d").string() + ":village_obj.wld\n"));
    // Named, the same file is taken.
    ASSERT_EQ(Run({"--lights", (dir_ / "lights.wld").string(), wld, gltf_}), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr(", 3 placements, 2 lights; companions: "));
}

}  // namespace
}  // namespace veldmark
