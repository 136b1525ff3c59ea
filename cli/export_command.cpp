#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "character_export/character_export.h"
#include "cli/character_export.h"
#include "cli/commands.h"
#include "cli/model_export.h"
#include "cli/progress.h"
#include "scene/scene.h"

namespace veldmark::cli {
namespace {

namespace fs = std::filesystem;

bool ExportOne(const ExportOptions& options, const std::string& input, const fs::path& output,
               ExportFormat format, unsigned threads, std::ostream& out, std::ostream& err) {
    Zone zone;
    if (!LoadForExport(options, input, output, false, zone, err)) {
        return false;
    }
    BuildOptions build = options.limits.build;
    build.writersOnly = true;
    BuildZone(zone, {.tree = build});
    Scene& scene = zone.scene();
    if (!scene.treeBuilt && scene.buildReport().Problems().empty() &&
        HoldsModelsAlone(scene.loadedFile)) {
        return ExportPlacedModels(options, input, zone, output, format, out, err);
    }
    if (!TreeFitsExport(options, input, scene, err)) {
        return false;
    }
    NoteZoneCharacters(input, scene.loadedFile, err);
    // The tree views the file's meshes: the file stays until the writing is done.
    const uint32_t fragments = scene.loadedFile.FragmentsRead();
    const OutputResult result = ExportTree(scene, output, format, threads);
    if (!result.ok()) {
        err << input << ": " << result.message << '\n';
        return false;
    }
    const BuildReport& built = scene.buildReport();
    Print(out, "%s -> %s: %u fragments, %u leaves, %u triangles, Verteces Saved = %d\n",
          input.c_str(), output.c_str(), fragments, built.leaves, built.triangles,
          scene.verticesSaved);
    return true;
}

// The name that an input's output takes in --out-dir, before its extension: the file's own, or
// for an archive's entry ("zone.s3d:objects.wld"), the entry's.
fs::path OutputName(const std::string& input) {
    std::error_code unknown;
    const size_t colon = input.rfind(':');
    if (colon != std::string::npos && !fs::exists(input, unknown)) {
        return fs::path(input.substr(colon + 1)).filename();
    }
    return fs::path(input).filename();
}

// What an export writes: the scene's triangles in a text format, or the zone model.
struct Target {
    std::optional<ExportFormat> scene;
    std::optional<ModelFormat> model;
};

// One export that runs out of memory fails alone, with one line that names its file.
bool ExportGuarded(const ExportOptions& options, const std::string& input, const fs::path& output,
                   const Target& target, unsigned threads, std::ostream& out, std::ostream& err) {
    try {
        return target.model ? ExportModel(options, input, output, *target.model, threads, out, err)
                            : ExportOne(options, input, output, *target.scene, threads, out, err);
    } catch (const std::bad_alloc&) {
        err << "out of memory while reading " << input << '\n';
        return false;
    }
}

// The options that only the zone model's files take, when a scene format is asked for.
bool ModelOptionsFit(const ExportOptions& options, const Target& target, std::ostream& err) {
    if ((!target.model || target.model == ModelFormat::kDxf) &&
        (options.invisible || options.vertexColours || options.collision)) {
        err << "export: --invisible, --vertex-colours and --collision go with .glb, .gltf and "
               "--textured .obj (a .dxf has the invisible surfaces on a layer of their own, "
               "frozen)\n";
        return false;
    }
    if (target.model != ModelFormat::kDxf && (options.polyface || options.explodeLeaning)) {
        err << "export: --dxf-faces and --explode-leaning go with .dxf\n";
        return false;
    }
    if (target.model == ModelFormat::kObj && options.vertexColours) {
        err << "export: --vertex-colours goes with .glb and .gltf: OBJ has no vertex colours\n";
        return false;
    }
    const bool objects = !options.objects.empty() || !options.objectModels.empty() ||
                         !options.lights.empty() || options.noObjects || options.noLights ||
                         !options.model.empty() || options.keepParked;
    if (!options.model.empty() && target.model == ModelFormat::kDxf) {
        err << "export: --model goes with .glb, .gltf and --textured .obj\n";
        return false;
    }
    if (!target.model && objects) {
        err << "export: --objects, --object-models, --lights, --no-objects, --no-lights, "
               "--keep-parked and --model go with .glb, .gltf, .dxf and --textured .obj\n";
        return false;
    }
    if (options.noObjects && (!options.objects.empty() || !options.objectModels.empty())) {
        err << "export: --no-objects leaves out what --objects and --object-models name\n";
        return false;
    }
    if (options.noLights && !options.lights.empty()) {
        err << "export: --no-lights leaves out what --lights names\n";
        return false;
    }
    if ((options.split || !options.animations.empty() || !options.animationSources.empty()) &&
        target.model != ModelFormat::kGlb && target.model != ModelFormat::kGltf) {
        err << "export: --split, --animations and --animation-source go with .glb and .gltf\n";
        return false;
    }
    for (const std::string& pair : options.animationSources) {
        if (!AnimationSourceOf(pair)) {
            err << "export: --animation-source takes MODEL=SOURCE (GOL=GIA), not " << pair << '\n';
            return false;
        }
    }
    if (options.split && target.model != ModelFormat::kGlb) {
        err << "export: --split writes .glb files\n";
        return false;
    }
    return true;
}

// The format that the options name, else the one that the output's extension names.
Target TargetOf(const ExportOptions& options, const fs::path& output) {
    if (options.modelFormat) {
        return {{}, options.modelFormat};
    }
    if (options.format) {
        if (*options.format == ExportFormat::kObj && options.textured) {
            return {{}, ModelFormat::kObj};
        }
        return {options.format, {}};
    }
    if (const auto model = ModelFormatOfPath(output, options.textured)) {
        return {{}, model};
    }
    return {FormatOfPath(output), {}};
}

// One input of a batch: where it goes, and what its export said.
struct BatchEntry {
    std::string input;
    fs::path output;
    bool duplicate = false;  // its output was already written for an earlier input
    bool done = false;
    bool ok = false;
    std::string out;
    std::string err;
};

// Exports the entries `exports` at a time on threads of their own, each holding one zone at a
// time, and prints what each said in input order as soon as it and those before it are done.
// A failing input does not stop the others. The `jobs` threads asked for are shared out: with
// fewer inputs than jobs, each export's writer takes the threads left over. Returns whether
// every input was written.
bool ExportBatch(const ExportOptions& options, std::vector<BatchEntry>& entries,
                 const Target& target, unsigned jobs, unsigned exports, std::ostream& out,
                 std::ostream& err) {
    const unsigned writerThreads = std::max(1u, jobs / exports);
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;
    size_t current = 0;  // the input begun last
    // Inputs done, printed or not; a duplicate is done from the start.
    size_t finished = static_cast<size_t>(
        std::count_if(entries.begin(), entries.end(), [](const BatchEntry& e) { return e.done; }));
    std::exception_ptr failure;
    auto work = [&] {
        for (;;) {
            size_t index;
            {
                std::unique_lock lock(mutex);
                while (next < entries.size() && entries[next].duplicate) {
                    ++next;
                }
                if (next == entries.size() || failure) {
                    return;
                }
                index = next++;
                current = index;
                changed.notify_all();
            }
            BatchEntry& entry = entries[index];
            std::ostringstream said, problems;
            bool ok = false;
            try {
                ok = ExportGuarded(options, entry.input, entry.output, target, writerThreads, said,
                                   problems);
            } catch (...) {
                std::unique_lock lock(mutex);
                failure = std::current_exception();
            }
            std::unique_lock lock(mutex);
            entry.ok = ok;
            entry.out = said.str();
            entry.err = problems.str();
            entry.done = true;
            ++finished;
            changed.notify_all();
        }
    };

    // Shown before the first export begins, so that even a batch that ends at once shows it.
    Progress progress(options.progress && entries.size() > 1 ? &err : nullptr, entries.size());
    if (!entries.empty()) {
        progress.Show(finished, entries[0].input);
    }
    std::vector<std::thread> threads;
    for (unsigned job = 0; job < exports; ++job) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (threads.empty()) {
        work();
    }
    bool allWritten = true;
    for (BatchEntry& entry : entries) {
        {
            std::unique_lock lock(mutex);
            while (!entry.done && !failure) {
                // Drawn again at each change, and each second for the time left.
                progress.Show(finished, entries[current].input);
                changed.wait_for(lock, std::chrono::seconds(1));
            }
            if (!entry.done) {
                break;
            }
        }
        progress.Clear();
        if (entry.duplicate) {
            err << entry.input << ": " << entry.output.string()
                << " was already written for an earlier input of the same name\n";
            allWritten = false;
            continue;
        }
        err << entry.err;
        out << entry.out;
        if (options.progress) {
            out.flush();  // before the progress line is drawn again below it
        }
        allWritten = entry.ok && allWritten;
    }
    progress.Clear();
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return allWritten;
}

}  // namespace

std::optional<Vector> ParseView(const std::string& text) {
    Vector view;
    char end = 0;
    if (std::sscanf(text.c_str(), "%lf,%lf,%lf%c", &view.x, &view.y, &view.z, &end) != 3 ||
        !std::isfinite(view.x) || !std::isfinite(view.y) || !std::isfinite(view.z)) {
        return std::nullopt;
    }
    return view;
}

int Export(const ExportOptions& options, std::ostream& out, std::ostream& err) {
    if (options.outDir.empty()) {
        if (options.inputs.size() != 2) {
            err << "export: give IN.wld and OUT, or --out-dir DIR and the input files\n";
            return 2;
        }
        const std::string& input = options.inputs[0];
        const fs::path output = options.inputs[1];
        const Target target = TargetOf(options, output);
        if (!target.scene && !target.model) {
            err << output.string()
                << ": cannot tell the format from the extension: name it .scr, .obj, .glb, "
                   ".gltf or .dxf, or give --format\n";
            return 2;
        }
        if (options.split) {
            err << "export: --split writes to --out-dir DIR\n";
            return 2;
        }
        if (!ModelOptionsFit(options, target, err)) {
            return 2;
        }
        return ExportGuarded(options, input, output, target, WriterThreads(0), out, err) ? 0 : 1;
    }

    if (options.split) {
        // One input, its models to the folder.
        const Target target = TargetOf(options, "characters.glb");
        if (options.inputs.size() != 1) {
            err << "export: --split takes one input and --out-dir DIR\n";
            return 2;
        }
        if (!ModelOptionsFit(options, target, err)) {
            return 2;
        }
        return ExportGuarded(options, options.inputs[0], options.outDir, target, WriterThreads(0),
                             out, err)
                   ? 0
                   : 1;
    }
    Target target = TargetOf(options, "zone.obj");
    if (!ModelOptionsFit(options, target, err)) {
        return 2;
    }
    // A folder that is not there is made, as extract makes its own.
    std::error_code made;
    fs::create_directories(options.outDir, made);
    if (made) {
        err << options.outDir << ": cannot make the folder: " << made.message() << '\n';
        return 1;
    }
    std::set<fs::path> written;
    std::vector<BatchEntry> entries;
    for (const std::string& input : options.inputs) {
        BatchEntry& entry = entries.emplace_back();
        entry.input = input;
        entry.output = fs::path(options.outDir) / OutputName(input);
        entry.output.replace_extension(target.model ? ExtensionOf(*target.model)
                                                    : ExtensionOf(*target.scene));
        // Nothing to do for a duplicate; its line comes in its place.
        entry.duplicate = entry.done = !written.insert(entry.output.lexically_normal()).second;
    }
    const unsigned jobs = options.jobs != 0 ? options.jobs : AvailableCores();
    const auto exports =
        static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(jobs, written.size())));
    return ExportBatch(options, entries, target, jobs, exports, out, err) ? 0 : 1;
}

}  // namespace veldmark::cli
