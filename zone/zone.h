#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "base/failure.h"
#include "companions/companions.h"
#include "model/build_model.h"
#include "scene/scene.h"

namespace veldmark {

struct ZoneOptions {
    LoadOptions load = {};
    ArchiveOptions archive = {};  // for the zone's archive and the companions' own
    // Which companions: found beside the zone or named. Their limits are the two above, whatever
    // `load` and `archive` say here.
    CompanionOptions companions = {};
    // Whether the companions are read at all: the tree's writers, info and dump need none.
    bool withCompanions = true;
    // Whether the zone's character archive beside it (NAME_chr.s3d beside NAME.s3d or NAME.wld)
    // is read too, as a zone of its own without companions: the window lists its models.
    bool withCharacters = false;
};

// A zone as a user names it: a WLD file, "zone.s3d" or "zone.s3d:entry.wld" (see
// ZoneInput::Open), opened once. It holds the zone's archive, open (its entries and bitmaps are
// inflated from it, on any thread); the zone's WLD, loaded into the zone's scene; its
// companions, read on a thread of their own from the moment the archive is open; and one
// source of bitmaps for everything the zone's model draws.
class Zone {
public:
    Zone();
    ~Zone();  // waits for the companions' reading
    Zone(Zone&&) noexcept;
    Zone& operator=(Zone&&) noexcept;

    // "zone.s3d:gfaydark.wld", or the path of a plain file.
    const std::string& name() const;
    // Whether a WLD could be had at all; error() says why not.
    bool opened() const { return error().ok(); }
    const ArchiveError& error() const;
    // Whether the WLD was read to its end; loadFailure() says what stopped it.
    bool loaded() const;
    // What stopped the WLD's load, with the zone's name and the place in the file:
    // "zone.s3d:zone.wld: fragment 17 (type 0x22) at offset 48210: body needs 52 bytes, has
    // 40". Kind kNone when it was read to its end, or when no WLD could be had (see error()).
    // The file's own report() keeps the details a window shows.
    const Failure<LoadError>& loadFailure() const;
    // The zone's archive, or null for a plain file.
    const Archive* archive() const;
    // What the zone's archive gets wrong without failing; empty for a plain file.
    const SkipList<ArchiveWarningKind>& Warnings() const;

    // The scene whose file is the zone's WLD; the tree is built by BuildZone.
    Scene& scene();
    const Scene& scene() const;
    const WldFile& file() const { return scene().loadedFile; }

    // The companions as far as they could be read (none without ZoneOptions::withCompanions);
    // waits for their reading the first time.
    const Companions& companions() const;
    // The bitmaps of the zone and of its object models: the zone's own place (its archive, or
    // the folder of a plain WLD file), then the object archive (or the folder of a file of
    // models named alone), then the files beside the zone's archive. The object archive is
    // asked only for what the zone's own place lacks, once the companions are read.
    const TextureSource& bitmaps() const;
    // The companions as BuildZoneModel's second half takes them, with the bitmaps above.
    ZoneObjects Objects() const;
    // The zone's character archive, when ZoneOptions::withCharacters asked for it and one is
    // beside the zone: opened and loaded on a thread of its own from the moment the zone's file
    // is open, with the zone's limits; null when there is none. Waits for its reading the first
    // time. What it gets wrong is its own error() and file().report().
    const Zone* characters() const;
    // Leaves out the companions found beside a plain WLD file whose placements or lights lie
    // far from the zone that `model` is (see companions.h), each with a note; once the zone's
    // model is built, before Objects() is taken.
    void LeaveOutOtherZones(const ZoneModel& model);

private:
    friend Zone OpenZone(const std::string& path, const ZoneOptions& options, Scene* into);
    struct Parts;
    struct CharacterState;
    std::unique_ptr<Parts> parts_;
};

// Opens what `path` names, starts reading its companions and loads its WLD. `into`, when given,
// is the scene that the WLD is loaded into (its file released first), so that a window keeps
// its writers' state from zone to zone; it must outlive the zone. Without it the zone has a
// scene of its own.
Zone OpenZone(const std::string& path, const ZoneOptions& options = {}, Scene* into = nullptr);

// Whether the fragments read of a WLD file hold a BSP tree (0x21): a zone's.
bool HoldsTree(const WldFile& file);
// Whether they hold object models (0x14) and no BSP tree: a file of models.
bool HoldsModelsAlone(const WldFile& file);

// What BuildZone builds: the scene tree (into the zone's scene) for the tree's writers (ICAD
// script, plain OBJ, DXF), the zone model for the model's writers (glTF, textured OBJ, DXF), or
// both, side by side.
struct ZoneBuildOptions {
    std::optional<BuildOptions> tree = std::nullopt;
    // The zone model: of a file of models, those models side by side; of a zone, its regions
    // with its companions' objects and lights; with `model->model`, that object model alone (of
    // a file of models, or of the zone's object models).
    std::optional<ModelOptions> model = std::nullopt;
};

struct BuiltZone {
    ModelResult model;
    // The companions that the model took, when it took any (a zone's, not a file of models'):
    // what they say is the caller's to tell.
    const Companions* companions = nullptr;
    // ZoneBuildOptions::model names an object model, and the zone has no file of object models
    // to take it from.
    bool noObjectModels = false;
};

// Builds what every writer takes from an opened zone. The tree is built on a thread of its own
// while the model is built; both read the loaded file and nothing else.
BuiltZone BuildZone(Zone& zone, const ZoneBuildOptions& options);

}  // namespace veldmark
