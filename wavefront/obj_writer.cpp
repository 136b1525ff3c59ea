#include "wavefront/obj_writer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

#include "base/available_cores.h"
#include "base/shortest_float.h"
#include "base/text.h"
#include "base/uncleared_bytes.h"
#include "io/output_set.h"
#include "io/write_all.h"

namespace veldmark {
namespace {

// Text that a resize does not clear: every character is written before it is kept.
using UnclearedText = std::vector<char, DefaultInitAllocator<char>>;

// Beyond 8 threads the text is made no faster.
constexpr unsigned kMostThreads = 8;
// The text made ahead of what is written: enough to keep the threads busy while one mesh is
// written, little enough to stay in the cache and reuse the same memory.
constexpr size_t kAhead = size_t{8} << 20;
// The text of the meshes made that goes to the file in one write: a zone has thousands of small
// meshes.
constexpr size_t kBatch = size_t{1} << 20;

// Names in OBJ and MTL end at white space: it becomes '_'.
std::string Word(const std::string& name) {
    std::string word = name.empty() ? "unnamed" : name;
    for (char& c : word) {
        if (static_cast<unsigned char>(c) <= ' ') {
            c = '_';
        }
    }
    return word;
}

// Text with numbers in their shortest form that reads back to the same float.
class Text {
public:
    explicit Text(std::string& out) : out_(out) {}

    Text& operator<<(std::string_view text) {
        out_.append(text);
        return *this;
    }
    Text& operator<<(char c) {
        out_.push_back(c);
        return *this;
    }
    Text& operator<<(float value) {
        char buffer[kShortestFloatRoom];
        // -0 reads as 0: one spelling of zero.
        out_.append(buffer, WriteShortest(buffer, value == 0 ? 0.0f : value));
        return *this;
    }
    Text& operator<<(uint64_t value) {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, end.ptr);
        return *this;
    }

private:
    std::string& out_;
};

class ObjBuilder {
public:
    ObjBuilder(const ZoneModel& model, const TextureFiles& textures, const ObjOptions& options,
               const std::string& baseName)
        : model_(model), textures_(textures), options_(options), baseName_(baseName) {}

    // The text is made in two steps: the meshes are taken in order, with the lines between them
    // and their materials' entries, then each mesh's lines are made on several threads and put
    // in their places.
    // A streamed asset's .obj text is left to PutText.
    ObjAsset Build(bool streamed) {
        asset_.mtl = "# Veldmark 1.1\n";
        Text obj(between_);
        obj << "# Veldmark 1.1\nmtllib " << baseName_ << ".mtl\n";
        for (const Mesh& mesh : model_.meshes) {
            asset_.objects += AddMesh(mesh, false);
        }
        // The merged meshes live as long as the builder: their lines are made at the end.
        if (options_.invisible) {
            invisible_ = CollectSurfaces(model_, SurfaceKind::kInvisible, "invisible");
            AddMesh(invisible_, true);
        }
        if (options_.collision) {
            collision_ = CollectSurfaces(model_, SurfaceKind::kCollision, "collision");
            AddMesh(collision_, true);
        }
        uint64_t placed = 0;
        for (const Placement& placement : model_.placements) {
            const uint64_t vertices = VerticesOf(placement);
            if (vertices >
                options_.placedVertexBudget - std::min(placed, options_.placedVertexBudget)) {
                asset_.skipped.Add(ObjSkipKind::kPlacementOverBudget, 1, [&] {
                    return Format(
                        "the placement of %s (fragment %u) is left out of the OBJ: its %llu "
                        "vertices would pass its budget of %llu placed vertices (glTF writes each "
                        "model once and places them all)",
                        model_.objectModels[placement.model].name.c_str(), placement.fragment,
                        static_cast<unsigned long long>(vertices),
                        static_cast<unsigned long long>(options_.placedVertexBudget));
                });
                continue;
            }
            placed += vertices;
            asset_.placements += AddPlacement(placement);
        }
        asset_.materials = static_cast<uint32_t>(written_.size());
        asset_.textures = static_cast<uint32_t>(asset_.images.size());
        if (!streamed) {
            PutText([this](std::span<const std::string_view> texts) {
                for (const std::string_view text : texts) {
                    asset_.obj.append(text);
                }
                return true;
            });
        }
        return std::move(asset_);
    }

private:
    // The primitives of the mesh that are written: none of invisible materials, unless merged.
    std::vector<const Primitive*> Written(const Mesh& mesh, bool merged) const {
        std::vector<const Primitive*> written;
        for (const Primitive& primitive : mesh.primitives) {
            if (!primitive.indices.empty() &&
                (merged || model_.materials[primitive.material].visible())) {
                written.push_back(&primitive);
            }
        }
        return written;
    }

    bool AddMesh(const Mesh& mesh, bool merged) {
        const std::vector<const Primitive*> written = Written(mesh, merged);
        if (written.empty()) {
            return false;
        }
        Text(between_) << "o " << Word(mesh.name) << '\n';
        AddVertices(mesh, written, nullptr);
        return true;
    }

    uint64_t VerticesOf(const Placement& placement) const {
        uint64_t vertices = 0;
        if (placement.model < model_.objectModels.size()) {
            for (const Mesh& mesh : model_.objectModels[placement.model].meshes) {
                vertices += mesh.positions.size();
            }
        }
        return vertices;
    }

    // The model's triangles where the placement puts them, as an object of their own named
    // after the model and the placement's fragment.
    bool AddPlacement(const Placement& placement) {
        if (placement.model >= model_.objectModels.size()) {
            return false;
        }
        const ObjectModel& object = model_.objectModels[placement.model];
        const PlacementTransform transform(placement);
        bool named = false;
        for (const Mesh& mesh : object.meshes) {
            const std::vector<const Primitive*> written = Written(mesh, false);
            if (written.empty()) {
                continue;
            }
            if (!named) {
                Text obj(between_);
                obj << "o " << Word(object.name);
                if (placement.fragment != 0) {
                    obj << '_' << uint64_t{placement.fragment};
                }
                obj << '\n';
                named = true;
            }
            AddVertices(mesh, written, &transform);
        }
        return named;
    }

    // The mesh's `v`, `vt` and `vn`, moved by `transform` when there is one, and the faces of
    // the written primitives, a `usemtl` each: taken now, their materials named in this order,
    // their lines made by MakeText.
    void AddVertices(const Mesh& mesh, const std::vector<const Primitive*>& written,
                     const PlacementTransform* transform) {
        // About the length of its lines: numbers of up to 10 characters.
        const size_t estimate = mesh.positions.size() * 100 + mesh.triangleCount() * 40 + 64;
        Lines lines{std::move(between_), &mesh, written, {}, {}, first_, estimate, {}};
        between_.clear();
        if (transform != nullptr) {
            lines.transform = *transform;
        }
        for (const Primitive* primitive : written) {
            lines.materials.push_back(&MaterialName(primitive->material));
            asset_.triangles += primitive->triangleCount();
        }
        lines_.push_back(std::move(lines));
        first_ += mesh.positions.size();
    }

    // A mesh's lines, and the text before them.
    struct Lines {
        std::string before;
        const Mesh* mesh;
        std::vector<const Primitive*> written;
        std::optional<PlacementTransform> transform;
        std::vector<const std::string*> materials;  // of `written`
        uint64_t first;                             // the number of the mesh's first vertex
        size_t estimate;                            // of the length of `text`
        UnclearedText text;
    };

    // The number in its shortest form that reads back to the same float, at `at`; its end. It
    // may write up to kShortestFloatRoom bytes.
    static char* Put(ShortestFloatCache& texts, char* at, float value) {
        // -0 reads as 0: one spelling of zero.
        return texts.Write(at, value == 0 ? 0.0f : value);
    }
    static char* Put(char* at, uint64_t value) { return std::to_chars(at, at + 24, value).ptr; }

    // The lines of a mesh, each written straight into the room kept at the end of its text;
    // `texts` is the making thread's.
    static void MakeLines(Lines& lines, ShortestFloatCache& texts) {
        const Mesh& mesh = *lines.mesh;
        const PlacementTransform* transform = lines.transform ? &*lines.transform : nullptr;
        UnclearedText& out = lines.text;
        out.reserve(lines.estimate);
        // Room for a line of at most `most` characters; End(at) keeps what was written.
        auto room = [&out](size_t most) {
            const size_t size = out.size();
            if (out.capacity() - size < most) {
                out.reserve(std::max(out.capacity() * 2, size + most));
            }
            out.resize(size + most);  // not cleared
            return out.data() + size;
        };
        auto end = [&out](char* at) { out.resize(static_cast<size_t>(at - out.data())); };
        // A line's numbers: at most 15 characters a float (with its space), 20 an index; the
        // last float may write kShortestFloatRoom bytes, so 64 leave room for its line.
        auto three = [&](const char* key, size_t keySize, const Vec3& v) {
            char* at = std::copy(key, key + keySize, room(64));
            at = Put(texts, at, v.x);
            *at++ = ' ';
            at = Put(texts, at, v.y);
            *at++ = ' ';
            at = Put(texts, at, v.z);
            *at++ = '\n';
            end(at);
        };
        for (const Vec3& local : mesh.positions) {
            three("v ", 2, transform != nullptr ? transform->Point(local) : local);
        }
        for (const Vec2& uv : mesh.uvs) {
            char* at = std::copy_n("vt ", 3, room(64));
            at = Put(texts, at, uv.u);
            *at++ = ' ';
            at = Put(texts, at, uv.v);
            *at++ = '\n';
            end(at);
        }
        for (const Vec3& local : mesh.normals) {
            three("vn ", 3, transform != nullptr ? transform->Normal(local) : local);
        }
        // A mirrored placement turns the corners' order round with the normals.
        const bool reversed = transform != nullptr && transform->mirrors();
        for (size_t p = 0; p < lines.written.size(); ++p) {
            const Primitive* primitive = lines.written[p];
            const std::string& material = *lines.materials[p];
            char* at = std::copy_n("usemtl ", 7, room(8 + material.size()));
            at = std::copy(material.begin(), material.end(), at);
            *at++ = '\n';
            end(at);
            for (size_t i = 0; i < primitive->indices.size(); i += 3) {
                at = room(256);
                *at++ = 'f';
                for (int k = 0; k < 3; ++k) {
                    const uint64_t index =
                        lines.first + primitive->indices[i + (reversed ? 2 - k : k)];
                    *at++ = ' ';
                    char* const number = at;
                    at = Put(at, index);
                    const size_t digits = static_cast<size_t>(at - number);
                    *at++ = '/';
                    at = std::copy_n(number, digits, at);
                    *at++ = '/';
                    at = std::copy_n(number, digits, at);
                }
                *at++ = '\n';
                end(at);
            }
        }
    }

public:
    // The .obj's text in order, to `put` (which takes a span of string_views and returns false
    // when it cannot take more): each mesh's lines made on up to one thread a core the process
    // may run on, at most about kAhead bytes of them ahead of what is put, each freed once put,
    // so that the text is never held whole and its memory is used again. The meshes made go to
    // `put` in batches of about kBatch bytes, their texts as they were made (not copied into a
    // buffer first). True when `put` took it all.
    template <typename Put>
    bool PutText(const Put& put) {
        std::mutex mutex;
        std::condition_variable changed;
        size_t next = 0;    // the next mesh to make
        size_t done = 0;    // meshes made and taken into the batch, before the first that is not
        size_t ahead = 0;   // the estimated bytes of the meshes taken and not yet put
        bool stop = false;  // put failed, or memory ran out
        bool outOfMemory = false;
        std::vector<char> made(lines_.size(), 0);
        // Take one mesh to make, or none when all are taken or the window is full and `wait`
        // is false.
        auto take = [&](std::unique_lock<std::mutex>& lock, bool wait) -> std::optional<size_t> {
            for (;;) {
                if (stop || next == lines_.size()) {
                    return std::nullopt;
                }
                const size_t size = lines_[next].estimate;
                if (ahead == 0 || ahead + size <= kAhead) {
                    ahead += size;
                    return next++;
                }
                if (!wait) {
                    return std::nullopt;
                }
                changed.wait(lock);
            }
        };
        // Memory that runs out on a thread stops them all, and is told on this one.
        auto make = [&](size_t i, std::unique_lock<std::mutex>& lock, ShortestFloatCache& texts) {
            lock.unlock();
            bool whole = true;
            try {
                MakeLines(lines_[i], texts);
            } catch (const std::bad_alloc&) {
                whole = false;
            }
            lock.lock();
            made[i] = whole;
            outOfMemory |= !whole;
            stop |= !whole;
            changed.notify_all();
        };
        auto work = [&](ShortestFloatCache& texts) {
            std::unique_lock lock(mutex);
            while (const std::optional<size_t> i = take(lock, true)) {
                make(*i, lock, texts);
            }
        };
        const size_t threads = std::min<size_t>(std::min(AvailableCores(), kMostThreads),
                                                std::max<size_t>(lines_.size(), 1));
        // Each thread's texts of the floats it met last; this thread's is the first.
        std::vector<ShortestFloatCache> texts(threads);
        std::vector<std::jthread> helpers;
        for (size_t helper = 1; helper < threads; ++helper) {
            try {
                helpers.emplace_back(work, std::ref(texts[helper]));
            } catch (const std::system_error&) {
                break;  // fewer threads make the same text
            }
        }
        // The meshes [first, done) made and not yet put: their texts, and their bytes.
        std::vector<std::string_view> batch;
        size_t first = 0;
        size_t batchBytes = 0;
        bool ok = true;
        // Puts the batch and frees its meshes' texts; called with `lock` held, which it lets go
        // meanwhile.
        auto putBatch = [&](std::unique_lock<std::mutex>& lock) {
            const size_t end = done;
            lock.unlock();
            try {
                ok = put(std::span<const std::string_view>(batch));
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
                ok = false;
            }
            size_t estimates = 0;
            for (size_t i = first; i < end; ++i) {
                UnclearedText().swap(lines_[i].text);
                estimates += lines_[i].estimate;
            }
            batch.clear();
            batchBytes = 0;
            first = end;
            lock.lock();
            ahead -= estimates;
            changed.notify_all();
        };
        // This thread puts the meshes in order, and makes one itself while the next is not made.
        {
            std::unique_lock lock(mutex);
            while (ok && !stop && first < lines_.size()) {
                if (done < lines_.size() && made[done]) {
                    const Lines& lines = lines_[done];
                    batch.emplace_back(lines.before);
                    batch.emplace_back(lines.text.data(), lines.text.size());
                    batchBytes += lines.before.size() + lines.text.size();
                    ++done;
                    if (batchBytes >= kBatch || done == lines_.size()) {
                        putBatch(lock);
                    }
                } else if (const std::optional<size_t> i = take(lock, false)) {
                    make(*i, lock, texts.front());
                } else if (!batch.empty()) {
                    putBatch(lock);  // what waits for the next mesh, or holds the window full
                } else {
                    changed.wait(lock);
                }
            }
            stop = true;  // the helpers that wait for room go
            changed.notify_all();
        }
        helpers.clear();  // joins them
        if (outOfMemory) {
            throw std::bad_alloc();
        }
        const std::string_view last = between_;
        return ok && put(std::span<const std::string_view>(&last, 1));
    }

private:
    // The MTL name of a model material, its entry written when first used.
    const std::string& MaterialName(uint32_t index) {
        if (const auto found = written_.find(index); found != written_.end()) {
            return found->second;
        }
        Text mtl(asset_.mtl);
        if (index == kNoMaterial) {
            mtl << "\nnewmtl collision\nKa 0 0 0\nKd 0.5 0.5 0.5\nKs 0 0 0\nd 1\nillum 1\n";
            return written_.emplace(index, "collision").first->second;
        }
        const Material& material = model_.materials[index];
        const std::string name = Word(material.name);
        float opacity = material.opacity;
        if (material.method == RenderMethod::kInvisible) {
            opacity = 0.25f;
        }
        mtl << "\nnewmtl " << name << "\nKa 0 0 0\nKd 1 1 1\nKs 0 0 0\nd " << opacity
            << "\nillum 1\n";
        // A texture without a PNG file (its encoding failed) is left out.
        if (!material.frames.empty() && material.frames.front() < textures_.pngs.size() &&
            !textures_.pngs[material.frames.front()].empty()) {
            const uint32_t texture = material.frames.front();
            const std::string file = baseName_ + "_" + textures_.names.at(texture) + ".png";
            mtl << "map_Kd " << file << '\n';
            if (material.method == RenderMethod::kMasked ||
                material.method == RenderMethod::kAdditive) {
                mtl << "map_d " << file << '\n';
            }
            if (images_.emplace(texture, true).second) {
                asset_.images.emplace_back(file, &textures_.pngs.at(texture));
            }
        }
        return written_.emplace(index, name).first->second;
    }

    const ZoneModel& model_;
    const TextureFiles& textures_;
    const ObjOptions& options_;
    const std::string& baseName_;
    ObjAsset asset_;
    uint64_t first_ = 1;   // the number of the next mesh's first vertex
    std::string between_;  // the text since the last mesh taken
    std::vector<Lines> lines_;
    Mesh invisible_;
    Mesh collision_;
    std::map<uint32_t, std::string> written_;
    std::map<uint32_t, bool> images_;
};

}  // namespace

const char* CountNoun(ObjSkipKind kind) {
    switch (kind) {
        case ObjSkipKind::kPlacementOverBudget:
            return "placements left out of the OBJ";
    }
    return "skipped";
}

ObjAsset MakeObj(const ZoneModel& model, const TextureFiles& textures, const ObjOptions& options,
                 const std::string& baseName) {
    return ObjBuilder(model, textures, options, baseName).Build(/*streamed=*/false);
}

Result<ObjReport, OutputError> WriteObj(const ZoneModel& model, const TextureFiles& textures,
                                        const std::filesystem::path& target,
                                        const ObjOptions& options) {
    const std::string baseName = target.stem().string();
    // The .obj's text is written as it is made, never held whole.
    ObjBuilder builder(model, textures, options, baseName);
    const ObjAsset asset = builder.Build(/*streamed=*/true);
    const std::filesystem::path folder = target.parent_path();
    OutputSet files;
    for (const auto& [name, png] : asset.images) {
        files.Add(folder / name, *png);
    }
    files.Add(folder / (baseName + ".mtl"), asset.mtl);
    files.Add(target, {}, [&builder](std::FILE* file) {  // last: it names the others
        // The meshes' texts go to the descriptor as they were made; the stream holds nothing.
        int error = std::fflush(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
        const bool written =
            error == 0 && builder.PutText([&](std::span<const std::string_view> texts) {
                error = WriteAll(fileno(file), texts);
                return error == 0;
            });
        return written ? 0 : (error != 0 ? error : EIO);
    });
    if (OutputResult written = files.Commit(); !written.ok()) {
        return written;
    }
    return asset.report();
}

}  // namespace veldmark
