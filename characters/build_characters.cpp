#include "characters/build_characters.h"

#include <exception>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "base/available_cores.h"
#include "base/text.h"
#include "characters/animations.h"
#include "characters/build_context.h"
#include "characters/pose.h"
#include "characters/skeleton.h"
#include "characters/skins.h"
#include "characters/variants.h"
#include "model/materials.h"
#include "model/mesh_builder.h"
#include "wld/fragments/data07_2d.h"
#include "wld/fragments/data10_11.h"
#include "wld/fragments/data14.h"
#include "wld/fragments/data36.h"

namespace veldmark {
namespace {

constexpr std::string_view kActorSuffix = "_ACTORDEF";
constexpr std::string_view kMeshSuffix = "_DMSPRITEDEF";

std::string CodeOf(std::string name) {
    name = UpperCase(name);
    if (name.size() > kActorSuffix.size() && name.ends_with(kActorSuffix)) {
        name.resize(name.size() - kActorSuffix.size());
    }
    return name;
}

// "ORCHE01_DMSPRITEDEF" is a head of ORC: the code, "HE", digits, the mesh suffix.
bool IsHeadOf(const std::string& meshName, const std::string& code) {
    const std::string name = UpperCase(meshName);
    const std::string prefix = code + "HE";
    if (!name.starts_with(prefix) || !name.ends_with(kMeshSuffix)) {
        return false;
    }
    if (name.size() <= prefix.size() + kMeshSuffix.size()) {
        return false;
    }
    const size_t digits = name.size() - prefix.size() - kMeshSuffix.size();
    for (size_t i = prefix.size(); i < prefix.size() + digits; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    return true;
}

class CharacterBuilder {
public:
    CharacterBuilder(const WldFile& file, const CharacterOptions& options, CharacterResult& result)
        : context_{file, options, result.report},
          result_(result),
          modelOptions_(ModelOptionsOf(options)),
          materials_(file, meshReport_),
          meshes_(file, modelOptions_, materials_, meshReport_) {}

    void Build(const TextureSource& textures) {
        const WldFile& file = context_.file;
        const std::string wanted = CodeOf(context_.options.model);
        std::unordered_set<const Data10*> skeletons;
        std::unordered_set<std::string> codes;
        std::vector<std::string> notCharacters;
        std::string firstNotCharacter;
        for (uint32_t i = 1; i < file.entryCount(); ++i) {
            const auto* actor = As<Data14>(file.fragments[i].get());
            if (actor == nullptr) {
                continue;
            }
            const std::string name =
                actor->name && !actor->name->empty() ? *actor->name : Format("MODEL_%u", i);
            const std::string code = CodeOf(name);
            const EQWldDataFragment* sprite =
                actor->references.empty() ? nullptr : actor->references.front().target;
            const auto* use = As<Data11>(sprite);
            if (use == nullptr) {
                if (!wanted.empty() && wanted != code) {
                    continue;
                }
                if (sprite == nullptr) {
                    Broken(*actor, name, "names no sprite");
                } else {
                    if (notCharacters.empty()) {
                        firstNotCharacter = context_.Where(*actor);
                    }
                    notCharacters.push_back(name);
                }
                continue;
            }
            allCodes_.push_back(code);
            if (!wanted.empty() && code != wanted) {
                continue;
            }
            const auto* skeleton = As<Data10>(use->skeleton().target);
            if (skeleton == nullptr) {
                Broken(*actor, name,
                       "names " + context_.Where(*use) + ", which names no skeleton (0x10)");
                continue;
            }
            if (!skeletons.insert(skeleton).second) {
                context_.Skip(CharacterSkipKind::kSkeletonTwice, [&] {
                    return context_.Where(*actor) + ": " + name + " names " +
                           context_.Where(*skeleton) +
                           ", the skeleton of an earlier model: left out";
                });
                continue;
            }
            if (!codes.insert(code).second) {
                context_.Skip(CharacterSkipKind::kModelNameTwice, [&] {
                    return context_.Where(*actor) + ": " + name +
                           ": an earlier model has this name: left out";
                });
                continue;
            }
            CharacterModel model;
            model.code = code;
            model.name = name;
            model.fragment = i;
            if (!BuildBones(context_, *skeleton, model)) {
                continue;
            }
            result_.set.models.push_back(std::move(model));
            skeletons_.push_back(skeleton);
        }
        if (!notCharacters.empty()) {
            context_.Skip(
                CharacterSkipKind::kNotACharacter,
                [&] {
                    return firstNotCharacter +
                           (notCharacters.size() > 1
                                ? Format(" and %zu more models", notCharacters.size() - 1)
                                : std::string()) +
                           ": " + ListedSome(notCharacters) +
                           (notCharacters.size() > 1 ? " are" : " is") +
                           " made of meshes or sprites, not of a skeleton: no character";
                },
                notCharacters.size());
        }
        if (wanted.empty()) {
            NoteUnusedSkeletons(skeletons);
        }
        if (!wanted.empty() && result_.set.models.empty() &&
            result_.report.skipped.Count(CharacterSkipKind::kNotACharacter) == 0) {
            context_.Skip(CharacterSkipKind::kModelNotFound,
                          [&] { return "the file has no character model " + wanted; });
        }
        // The meshes and the animations need only the bones. Where the process may run two
        // threads, the meshes are built on a second one while the tracks are found here, with
        // the room of their keys (memory that a second thread takes, its C library gives fresh
        // each time); then both read the tracks' frames. The animations' report is added to
        // the meshes'.
        CharacterReport animated;
        CharacterContext animations{file, context_.options, animated};
        AnimationTracks tracks(animations, result_.set.models, allCodes_);
        std::exception_ptr failed;
        bool meshesBuilt = false;
        {
            std::jthread helper;
            if (AvailableCores() > 1) {
                try {
                    helper = std::jthread([&] {
                        try {
                            BuildMeshes(textures);
                            tracks.Decode();
                        } catch (...) {
                            failed = std::current_exception();
                        }
                    });
                    meshesBuilt = true;
                } catch (const std::system_error&) {
                    // This thread builds them.
                }
            }
            tracks.Find();
            tracks.Decode();
        }  // joins the helper
        if (failed) {
            std::rethrow_exception(failed);
        }
        if (!meshesBuilt) {
            BuildMeshes(textures);
        }
        tracks.Finish();
        for (const auto& skip : animated.skipped.entries()) {
            context_.Skip(
                skip.kind, [&] { return skip.first; }, skip.count);
        }
        result_.report.animations += animated.animations;
        result_.report.borrowedAnimations += animated.borrowedAnimations;
        result_.report.tracks += animated.tracks;
        Count();
        result_.report.meshSkipped = std::move(meshReport_.skipped);
    }

private:
    static ModelOptions ModelOptionsOf(const CharacterOptions& options) {
        ModelOptions model;
        model.textures = options.textures;
        model.texturePixelBudget = options.texturePixelBudget;
        return model;
    }

    // Each model's meshes and attachment points, the alternate heads, the textures and the
    // materials.
    void BuildMeshes(const TextureSource& textures) {
        for (size_t m = 0; m < result_.set.models.size(); ++m) {
            CharacterModel& model = result_.set.models[m];
            BuildModelMeshes(context_, *skeletons_[m], meshes_, model);
            FindAttachmentPoints(model);
        }
        AddAlternateHeads();
        if (context_.options.textures) {
            materials_.LoadTextures(textures, context_.options.texturePixelBudget, 0,
                                    result_.set.textures);
        }
        result_.set.materials = std::move(materials_.materials());
        result_.set.variants = FindMaterialVariants(context_.file, result_.set.materials);
    }

    void Broken(const Data14& actor, const std::string& name, const std::string& why) {
        context_.Skip(CharacterSkipKind::kSkeletonChainBroken, [&] {
            return context_.Where(actor) + ": " + name + " " + why + ": left out";
        });
    }

    void NoteUnusedSkeletons(const std::unordered_set<const Data10*>& built) {
        const WldFile& file = context_.file;
        std::unordered_set<const EQWldDataFragment*> used;
        for (uint32_t i = 1; i < file.entryCount(); ++i) {
            if (const auto* use = As<Data11>(file.fragments[i].get())) {
                used.insert(use->skeleton().target);
            }
        }
        std::vector<std::string> names;
        std::string first;
        for (uint32_t i = 1; i < file.entryCount(); ++i) {
            const auto* skeleton = As<Data10>(file.fragments[i].get());
            if (skeleton == nullptr || built.contains(skeleton) || used.contains(skeleton)) {
                continue;
            }
            if (names.empty()) {
                first = context_.Where(*skeleton);
            }
            names.push_back(skeleton->name ? *skeleton->name : Format("SKELETON_%u", i));
        }
        if (!names.empty()) {
            context_.Skip(
                CharacterSkipKind::kSkeletonWithoutActor,
                [&] {
                    return first +
                           (names.size() > 1 ? Format(" and %zu more skeletons", names.size() - 1)
                                             : std::string()) +
                           ": no actor (0x14 -> 0x11) uses " + ListedSome(names) + ": left out";
                },
                names.size());
        }
    }

    // Meshes of a model's head that nothing references: other faces the game can put on.
    void AddAlternateHeads() {
        const WldFile& file = context_.file;
        std::unordered_set<const EQWldDataFragment*> referenced;
        for (uint32_t i = 1; i < file.entryCount(); ++i) {
            if (const auto* use = As<Data2D>(file.fragments[i].get())) {
                referenced.insert(use->reference.target);
            }
        }
        std::vector<const Data36*> loose;
        for (uint32_t i = 1; i < file.entryCount(); ++i) {
            const auto* data = As<Data36>(file.fragments[i].get());
            if (data != nullptr && !referenced.contains(data) && data->name) {
                loose.push_back(data);
            }
        }
        for (CharacterModel& model : result_.set.models) {
            std::vector<BoneTransform> restWorld;
            for (const Data36* data : loose) {
                if (!IsHeadOf(*data->name, model.code) || !meshes_.CentreIsFinite(*data)) {
                    continue;
                }
                if (restWorld.empty()) {
                    restWorld = RestWorld(model);
                }
                model.alternateHeads.push_back(
                    BuildSkinnedMesh(context_, *data, meshes_, model, restWorld));
            }
        }
    }

    void Count() {
        CharacterReport& report = result_.report;
        for (const CharacterModel& model : result_.set.models) {
            ++report.models;
            report.bones += static_cast<uint32_t>(model.bones.size());
            for (const auto* list : {&model.meshes, &model.alternateHeads}) {
                for (const SkinnedMesh& mesh : *list) {
                    ++report.meshes;
                    report.vertices += mesh.mesh.positions.size();
                    report.triangles += mesh.mesh.triangleCount();
                }
            }
        }
    }

    CharacterContext context_;
    CharacterResult& result_;
    ModelOptions modelOptions_;
    ModelReport meshReport_;
    MaterialTable materials_;
    MeshBuilder meshes_;
    std::vector<std::string> allCodes_;
    std::vector<const Data10*> skeletons_;  // the models' skeletons
};

}  // namespace

const char* CountNoun(CharacterSkipKind kind) {
    switch (kind) {
        case CharacterSkipKind::kNotACharacter:
            return "models that are no characters";
        case CharacterSkipKind::kSkeletonChainBroken:
        case CharacterSkipKind::kSkeletonTwice:
            return "such models left out";
        case CharacterSkipKind::kModelNameTwice:
            return "such models left out";
        case CharacterSkipKind::kSkeletonWithoutActor:
            return "such skeletons left out";
        case CharacterSkipKind::kModelNotFound:
            return "models asked for";
        case CharacterSkipKind::kChildBeyondBones:
        case CharacterSkipKind::kBoneTreeBroken:
            return "such child links ignored";
        case CharacterSkipKind::kBoneNameTwice:
            return "bones renamed";
        case CharacterSkipKind::kBoneWithoutTrack:
            return "bones without a track";
        case CharacterSkipKind::kTrackWithoutFrames:
            return "tracks without frames";
        case CharacterSkipKind::kFrameInvalid:
            return "such frames";
        case CharacterSkipKind::kSkinNotAMesh:
            return "such mesh references left out";
        case CharacterSkipKind::kRunsWrongTotal:
            return "such meshes";
        case CharacterSkipKind::kRunBeyondBones:
            return "such runs";
        case CharacterSkipKind::kTrackWithoutSkeleton:
        case CharacterSkipKind::kTrackWithoutBone:
        case CharacterSkipKind::kTrackNameRepeated:
            return "such tracks ignored";
        case CharacterSkipKind::kTrackWithoutSleep:
            return "such tracks";
        case CharacterSkipKind::kModelWithoutAnimation:
            return "models without animations";
    }
    return "skipped";
}

std::vector<std::string> CharacterReport::Problems() const {
    std::vector<std::string> lines = skipped.Lines();
    for (std::string& line : meshSkipped.Lines()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

CharacterResult BuildCharacters(const WldFile& file, const TextureSource& textures,
                                const CharacterOptions& options) {
    CharacterResult result;
    CharacterBuilder(file, options, result).Build(textures);
    return result;
}

}  // namespace veldmark
