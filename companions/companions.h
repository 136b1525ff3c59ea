#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "archive/wld_input.h"
#include "base/failure.h"
#include "base/skip_list.h"
#include "model/build_model.h"
#include "wld/wld_file.h"

namespace veldmark {

// The files that make a zone whole besides its own WLD, and how they are found: a zone archive
// ("zone.s3d") holds objects.wld (where the objects stand) and lights.wld; the models that
// objects.wld places are in the object archive beside it ("zone_obj.s3d"), with their bitmaps.
// Beside a plain zone WLD file they are objects.wld, lights.wld and NAME_obj.s3d in its folder.
struct CompanionOptions {
    // Each names its file instead (a WLD file, ARCHIVE:ENTRY, or for the models an object
    // archive); empty: the one found beside the zone, if any.
    std::string placements;
    std::string models;
    std::string lights;
    bool noObjects = false;  // neither placements nor models
    bool noLights = false;
    // Only the models, for one of them alone: no placements and no lights.
    bool modelsAlone = false;
    LoadOptions load;
    ArchiveOptions archive;
};

// Why a companion cannot be used.
enum class CompanionErrorKind {
    kCannotOpen,  // a file that the options name is not there, or cannot be read
    kLoadFailed,  // the file does not read to its end (what was read is kept)
};

// "zone.s3d:objects.wld: fragment 12 (type 0x15) at offset 400: ..."
using CompanionError = Failure<CompanionErrorKind>;

// Why companions are left out though the zone goes on without them.
enum class CompanionNoteKind {
    kNoObjectModels,         // placements found, but no file of the models they place
    kPlacementsOfElsewhere,  // objects.wld places its objects outside the zone
    kLightsOfElsewhere,      // lights.wld puts its lights outside the zone
};
const char* CountNoun(CompanionNoteKind kind);

// One companion, loaded; `file` is null when there is none.
struct LoadedCompanion {
    std::string name;  // "zone.s3d:objects.wld", as messages name it
    std::unique_ptr<WldFile> file;
    bool besideWld = false;  // found by its name beside a plain zone WLD file, not named
};

// A line of what a companion's archive gets wrong without harm, and the companion as it was
// named.
struct CompanionWarning {
    std::string file;
    std::string line;
};

struct Companions {
    LoadedCompanion placements;
    LoadedCompanion models;
    LoadedCompanion lights;
    TextureSource modelBitmaps;  // the object archive's entries, or the files beside the models
    // Companions that are not there though others need them ("no zone_obj.s3d beside it:
    // ..."), or that are another zone's.
    SkipList<CompanionNoteKind> notes;
    // What the companions' archives get wrong without harm, one line each.
    std::vector<CompanionWarning> warnings;
    std::vector<CompanionError> errors;

    // What BuildZoneModel takes; it stays valid while this lives.
    ZoneObjects View() const;
    // The names of the companions read, in the order placements, models, lights (the lights'
    // only `withLights`).
    std::vector<std::string> Used(bool withLights = true) const;
};

// Leaves out the placements and lights found beside a plain zone WLD file (not named) of which
// one lies outside the zone's bounds enlarged by the zone's size on every side (below the zone
// a placement may lie, where the game parks what it hides): such a file is another zone's. Each
// one left out gets a note that says why. `zone` is the zone's model, its meshes built.
void LeaveOutOtherZones(Companions& companions, const ZoneModel& zone);

// Where one companion comes from: an entry of the zone's archive, or a file to open as the user
// names a zone.
struct CompanionSource {
    std::string entry;       // of the zone's archive: "objects.wld"
    std::string argument;    // or a WLD file, ARCHIVE:ENTRY or an archive
    bool besideWld = false;  // the argument was found beside a plain zone WLD file

    bool found() const { return !entry.empty() || !argument.empty(); }
};

// The companions found, not yet read: `found` holds the notes of the finding.
struct CompanionPlan {
    std::string zoneArchive;                 // the zone's archive, when it came from one
    std::shared_ptr<const Archive> archive;  // that archive, open, for its entries
    CompanionSource placements;
    CompanionSource models;
    CompanionSource lights;
    Companions found;
};

// Finds the companions of the zone that `zone` opened: the entries of its archive, the files
// beside it, those the options name.
CompanionPlan FindCompanions(const ZoneInput& zone, const CompanionOptions& options);
// Reads what the plan found: the zone archive's entries from the archive that the zone input
// opened (it may be read on several threads at once), the other files from their own.
Companions LoadCompanions(CompanionPlan plan, const CompanionOptions& options);

// Loads the companions on a thread of its own while the caller builds the zone's model: the
// finding on the calling thread, the reading on the other. The zone input may go once the
// loader is made: the loader keeps the zone's archive. A zone without objects.wld or
// lights.wld has no objects or lights; placements without a file of models to go with them
// are dropped, with a note. A file that the options name and that cannot be had, or one that
// does not read to its end, is an error. (OpenZone makes one; Zone::companions() waits for it.)
class CompanionLoader {
public:
    CompanionLoader(const ZoneInput& zone, CompanionOptions options);
    ~CompanionLoader();  // waits for the reading
    CompanionLoader(const CompanionLoader&) = delete;
    CompanionLoader& operator=(const CompanionLoader&) = delete;

    // Waits for the reading and gives what it read; once.
    Companions Get();

private:
    CompanionOptions options_;
    CompanionPlan plan_;
    std::future<Companions> loading_;
};

}  // namespace veldmark
