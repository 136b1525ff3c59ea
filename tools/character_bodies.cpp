#include "tools/character_bodies.h"

#include "tools/geometry_bodies.h"
#include "tools/object_bodies.h"

namespace veldmark {

BodyWriter SkeletonBody(const SkeletonFields& skeleton) {
    const bool hasSkins = !skeleton.skins.empty();
    BodyWriter body;
    body.I32(skeleton.name)
        .U32(0x2 | (hasSkins ? 0x200u : 0u))
        .U32(static_cast<uint32_t>(skeleton.bones.size()))
        .U32(0)  // reserved, in the place of fragment1
        .F32(skeleton.radius);
    for (const BoneFields& bone : skeleton.bones) {
        body.I32(bone.name).U32(bone.flags).I32(bone.track).I32(bone.attachedMesh);
        body.U32(static_cast<uint32_t>(bone.children.size()));
        for (uint32_t child : bone.children) {
            body.U32(child);
        }
    }
    if (hasSkins) {
        body.U32(static_cast<uint32_t>(skeleton.skins.size()));
        for (int32_t skin : skeleton.skins) {
            body.I32(skin);
        }
        for (size_t i = 0; i < skeleton.skins.size(); ++i) {
            body.U32(2);
        }
    }
    return body;
}

BodyWriter TrackDefinitionBody(int32_t name, const std::vector<ShortFrame>& frames) {
    BodyWriter body;
    body.I32(name).U32(0x8).U32(static_cast<uint32_t>(frames.size()));
    for (const ShortFrame& frame : frames) {
        for (int16_t value : frame.rotation) {
            body.I16(value);
        }
        for (int16_t value : frame.translation) {
            body.I16(value);
        }
        body.I16(frame.scale);
    }
    return body;
}

BodyWriter FloatTrackDefinitionBody(int32_t name, const std::vector<std::array<float, 8>>& frames) {
    BodyWriter body;
    body.I32(name).U32(0).U32(static_cast<uint32_t>(frames.size()));
    for (const auto& frame : frames) {
        for (float value : frame) {
            body.F32(value);
        }
    }
    return body;
}

BodyWriter TrackBody(int32_t name, int32_t definition, std::optional<uint32_t> sleepMs) {
    BodyWriter body;
    body.I32(name).I32(definition).U32(sleepMs ? 0x5 : 0x4);
    if (sleepMs) {
        body.U32(*sleepMs);
    }
    return body;
}

uint32_t WriteTrack(WldBuilder& wld, const std::string& name, const std::vector<ShortFrame>& frames,
                    std::optional<uint32_t> sleepMs) {
    const uint32_t definition =
        wld.Fragment(0x12, TrackDefinitionBody(wld.String(name + "DEF"), frames));
    return wld.Fragment(0x13,
                        TrackBody(wld.String(name), static_cast<int32_t>(definition), sleepMs));
}

namespace {

// A mesh of one triangle a bone run, on the palette's material 0.
int32_t WriteSkinMesh(WldBuilder& wld, const std::string& name, int32_t palette,
                      const std::vector<std::array<uint16_t, 2>>& runs) {
    MeshFields mesh;
    mesh.name = wld.String(name);
    mesh.fragment1 = palette;
    mesh.scaleShift = 4;
    for (size_t r = 0; r < runs.size(); ++r) {
        const auto v = static_cast<uint16_t>(3 * r);
        const auto at = static_cast<int16_t>(16 * r);
        mesh.vertices.push_back({at, 0, 0});
        mesh.vertices.push_back({at, 16, 0});
        mesh.vertices.push_back({at, 0, 16});
        mesh.triangles.push_back({v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2)});
        AddRun(mesh.list6, 3, runs[r][1]);
    }
    mesh.list2.assign(4 * mesh.vertices.size(), 0x10);
    mesh.list3.assign(3 * mesh.vertices.size(), 0x40);
    AddRun(mesh.list7, static_cast<uint16_t>(mesh.triangles.size()), 0);
    return static_cast<int32_t>(wld.Fragment(0x36, MeshBody(mesh)));
}

int32_t Use(WldBuilder& wld, int32_t target) {
    return static_cast<int32_t>(wld.Fragment(0x2D, UseBody(target)));
}

void WriteActor(WldBuilder& wld, const std::string& code, uint32_t skeleton) {
    const auto use =
        static_cast<int32_t>(wld.Fragment(0x11, UseBody(static_cast<int32_t>(skeleton))));
    wld.Fragment(0x14, ModelBody(wld.String(code + "_ACTORDEF"), use));
}

}  // namespace

std::vector<uint8_t> SampleCharacterFile() {
    WldBuilder wld;
    const auto material =
        static_cast<int32_t>(WriteMaterial(wld, "ORCCH0001", 0x80000001, {"ORCCH0001.BMP"}));
    WriteMaterial(wld, "ORCCH0101", 0x80000001, {"ORCCH0101.BMP"});
    const auto palette =
        static_cast<int32_t>(wld.Fragment(0x31, PaletteBody(wld.String("ORC_MP"), {material})));
    const ShortFrame turned{{11585, 0, 0, 11585}, {512, 0, 0}, 256};

    SkeletonFields orc;
    orc.name = wld.String("ORC_HS_DEF");
    orc.bones = {{wld.String("ORC_DAG"),
                  0,
                  static_cast<int32_t>(WriteTrack(wld, "ORC_TRACK", {{}})),
                  0,
                  {1, 2}},
                 {wld.String("ORCPE_DAG"),
                  0,
                  static_cast<int32_t>(WriteTrack(wld, "ORCPE_TRACK", {turned})),
                  0,
                  {}},
                 {wld.String("ORCR_POINT_DAG"),
                  0,
                  static_cast<int32_t>(
                      WriteTrack(wld, "ORCR_POINT_TRACK", {{{16384, 0, 0, 0}, {0, 256, 0}, 234}})),
                  0,
                  {}}};
    orc.skins = {Use(wld, WriteSkinMesh(wld, "ORC_DMSPRITEDEF", palette, {{3, 0}, {3, 1}})),
                 Use(wld, WriteSkinMesh(wld, "ORCHE00_DMSPRITEDEF", palette, {{3, 1}}))};
    WriteSkinMesh(wld, "ORCHE01_DMSPRITEDEF", palette, {{3, 1}});
    WriteActor(wld, "ORC", wld.Fragment(0x10, SkeletonBody(orc)));
    WriteTrack(wld, "L01ORCPE_TRACK",
               {turned,
                {{16384, 0, 0, 0}, {512, 0, 0}, 256},
                {{-11585, 0, 0, -11585}, {512, 0, 256}, 280}},
               100);
    WriteTrack(wld, "L01ORC_TRACK", {{}}, std::nullopt);
    WriteTrack(wld, "L02L01_ORC_TRACK", {{}}, std::nullopt);

    SkeletonFields gol;
    gol.name = wld.String("GOL_HS_DEF");
    const uint32_t floatDefinition =
        wld.Fragment(0x12, FloatTrackDefinitionBody(wld.String("GOLBI_TRACKDEF"),
                                                    {{0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 1, 1}}));
    const uint32_t floatTrack = wld.Fragment(
        0x13, TrackBody(wld.String("GOLBI_TRACK"), static_cast<int32_t>(floatDefinition)));
    gol.bones = {{wld.String("GOL_DAG"),
                  0,
                  static_cast<int32_t>(WriteTrack(wld, "GOL_TRACK", {{}})),
                  0,
                  {1}},
                 {wld.String("GOLBI_DAG"), 0, static_cast<int32_t>(floatTrack), 0, {}}};
    gol.skins = {Use(wld, WriteSkinMesh(wld, "GOL_DMSPRITEDEF", palette, {{3, 0}, {3, 1}}))};
    WriteActor(wld, "GOL", wld.Fragment(0x10, SkeletonBody(gol)));
    WriteTrack(wld, "L02GIABI_TRACK", {{}, {{16384, 0, 0, 0}, {0, 0, 256}, 256}}, 100);

    SkeletonFields item;
    item.name = wld.String("IT2_HS_DEF");
    item.bones = {{wld.String("IT2_DAG"),
                   0,
                   static_cast<int32_t>(WriteTrack(wld, "IT2_TRACK", {{}})),
                   0,
                   {1}},
                  {wld.String("BLADE_DAG"),
                   0,
                   static_cast<int32_t>(WriteTrack(wld, "BLADE_TRACK", {{}})),
                   Use(wld, WriteSkinMesh(wld, "BLADE_DMSPRITEDEF", palette, {{3, 0}})),
                   {}}};
    WriteActor(wld, "IT2", wld.Fragment(0x10, SkeletonBody(item)));
    WriteTrack(wld, "C05BLADE_TRACK", {{}, {{16384, 0, 0, 0}, {0, 0, -256}, 256}}, 50);
    return wld.Build();
}

}  // namespace veldmark
