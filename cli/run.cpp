// The command line's options and its dispatch to the commands.
#include <CLI/CLI.hpp>
#include <memory>
#include <new>

#include "cli/commands.h"
#include "cli/model_export.h"
#include "cli/size_text.h"
#include "io/input_files.h"

namespace veldmark::cli {
namespace {

// A size option's text, parsed once the command line is: CLI11 would let "-1" wrap and
// 99999999999999999999 saturate, and its errors take more than one line.
struct SizeOption {
    const char* name;
    std::string text;
    uint64_t* target;
};
using SizeOptions = std::vector<std::unique_ptr<SizeOption>>;

void AddSizeOption(CLI::App& command, const char* name, const char* description,
                   const char* byDefault, uint64_t& target, SizeOptions& sizes) {
    SizeOption& option =
        *sizes.emplace_back(std::make_unique<SizeOption>(SizeOption{name, "", &target}));
    command.add_option(name, option.text, description)->default_str(byDefault);
}

// The limits of a command that reads archives: --max-file-size and --inflate-limit.
void AddArchiveLimitOptions(CLI::App& command, ArchiveOptions& limits, SizeOptions& sizes) {
    AddSizeOption(command, "--max-file-size",
                  "Refuse a file larger than this (bytes, or with a unit: 512MiB, 2GiB)", "1GiB",
                  limits.maxFileBytes, sizes);
    AddSizeOption(command, "--inflate-limit",
                  "Inflate at most this much of a zone archive (bytes, or with a unit: 512MiB)",
                  "256MiB plus four times the archive", limits.inflateLimit, sizes);
}

// The options that set the limits of loading and building, on every command that reads files.
void AddLimitOptions(CLI::App& command, Limits& limits, SizeOptions& sizes) {
    AddArchiveLimitOptions(command, limits.archive, sizes);
    command
        .add_option("--copy-budget", limits.build.copyBudgetFactor,
                    "Copy shared BSP nodes and meshes up to this many times what the file holds")
        ->check(CLI::Range(1u, 1000u))
        ->default_val(limits.build.copyBudgetFactor);
}

// Sets every size option that was given; false after one line on `err`.
bool ParseSizes(const SizeOptions& sizes, std::ostream& err) {
    for (const auto& option : sizes) {
        if (option->text.empty()) {
            continue;
        }
        std::string why;
        const std::optional<uint64_t> size = ParseSize(option->text, why);
        if (!size) {
            err << option->name << ": " << option->text << " " << why << '\n';
            return false;
        }
        *option->target = *size;
    }
    return true;
}

// "scr" or "obj" in any case.
std::optional<ExportFormat> FormatNamed(const std::string& text) {
    // The word is made into a file name, so --format and the extension of OUT go through the same
    // rules: "obj" is looked up as "zone.obj".
    return FormatOfPath("zone." + text);
}

// "glb", "gltf" or "dxf" in any case.
std::optional<ModelFormat> ModelFormatNamed(const std::string& text) {
    // Passing false for `textured` means that "obj" gives no model format here; --textured is
    // carried separately in the options.
    return ModelFormatOfPath("zone." + text, false);
}

}  // namespace

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
        bool errIsTerminal) {
    CLI::App app{"Veldmark: reads WLD zone files and writes their geometry as triangles."};
    app.require_subcommand(1);

    std::vector<std::string> infoFiles;
    Limits infoLimits;
    CLI::App* info = app.add_subcommand("info",
                                        "Show the header, the load result and the "
                                        "fragment types of each file");
    info->add_option("FILE", infoFiles, "WLD files")->required();
    SizeOptions sizes;
    AddLimitOptions(*info, infoLimits, sizes);

    std::string dumpFile;
    Limits dumpLimits;
    CLI::App* dump = app.add_subcommand("dump", "Print every fragment of a file as text");
    dump->add_option("FILE", dumpFile, "A WLD file")->required();
    AddLimitOptions(*dump, dumpLimits, sizes);

    ExportOptions options;
    std::string view;
    CLI::App* exporter = app.add_subcommand(
        "export",
        "Write the triangles of IN.wld to OUT, or of each input to --out-dir; or its zone "
        "model with materials and textures as glTF (.glb, .gltf) or OBJ (--textured); or a DXF "
        "drawing for CAD programs (.dxf)");
    exporter->add_option("FILES", options.inputs, "IN.wld OUT, or the inputs with --out-dir")
        ->required();
    exporter->add_option("--out-dir", options.outDir,
                         "Write each input to DIR, named after it, with the format's extension");
    std::string format;
    exporter
        ->add_option("--format", format,
                     "scr, obj, glb, gltf or dxf (otherwise OUT's extension says it)")
        ->check([](const std::string& text) -> std::string {
            return FormatNamed(text) || ModelFormatNamed(text)
                       ? ""
                       : "--format takes scr, obj, glb, gltf or dxf, not " + text;
        });
    exporter->add_flag("--textured", options.textured,
                       "OBJ of the zone model: materials (.mtl), textures (PNG), normals");
    exporter->add_flag("--invisible", options.invisible,
                       "Zone model: the invisible surfaces too, in a node of their own");
    exporter->add_flag("--vertex-colours", options.vertexColours,
                       "glTF: the baked light of each vertex, as COLOR_0");
    exporter->add_flag("--collision", options.collision,
                       "Zone model: the surfaces a walker collides with, as one more mesh");
    exporter->add_option("--objects", options.objects,
                         "Zone model: the placed objects from FILE (WLD, or ARCHIVE:ENTRY), not "
                         "the archive's objects.wld");
    exporter->add_option("--object-models", options.objectModels,
                         "Zone model: the models of the placed objects from FILE (an object "
                         "archive or a WLD file), not NAME_obj.s3d beside the zone");
    exporter->add_option("--lights", options.lights,
                         "Zone model: the lights from FILE, not the archive's lights.wld");
    exporter->add_flag("--no-objects", options.noObjects, "Zone model: no placed objects");
    exporter->add_flag("--no-lights", options.noLights,
                       "Zone model: no lights (for viewers that take their intensity, in "
                       "candela, as a plain factor, such as f3d)");
    exporter->add_flag("--keep-parked", options.keepParked,
                       "Zone model: keep the objects parked far below the zone");
    exporter->add_option("--model", options.model,
                         "Only the object model NAME, of a file of models or of the zone's "
                         "object models");
    std::string dxfFaces;
    exporter
        ->add_option("--dxf-faces", dxfFaces,
                     "DXF: each triangle a 3DFACE (3dface), or each layer's triangles one "
                     "polyface mesh (polyface), for FreeCAD")
        ->default_str("3dface")
        ->transform(CLI::IsMember({"3dface", "polyface"}, CLI::ignore_case));
    exporter->add_flag("--explode-leaning", options.explodeLeaning,
                       "DXF: the objects that lean as faces in place, not inserts, for programs "
                       "that ignore an insert's extrusion (LibreCAD)");
    exporter->add_flag(
        "--split", options.split,
        "Characters: each model to a file of its own, DIR/MODEL.glb (with --out-dir)");
    exporter
        ->add_option("--animations", options.animations,
                     "Characters: the animation tracks of FILE too (a character file or "
                     "archive); may be given more than once")
        ->allow_extra_args(false);
    exporter
        ->add_option("--animation-source", options.animationSources,
                     "Characters: MODEL=SOURCE, MODEL moves with SOURCE's animations; may be "
                     "given more than once")
        ->allow_extra_args(false);
    exporter->add_option("--view", view, "The direction X,Y,Z that orders the triangles")
        ->default_str("1.21,-0.23,1");
    exporter
        ->add_option("--jobs", options.jobs,
                     "With --out-dir, export this many inputs at once (default: the cores)")
        ->check(CLI::Range(1u, 4096u));
    exporter->add_flag("--partial", options.partial,
                       "After a failed load, export what was read before the failure");
    AddLimitOptions(*exporter, options.limits, sizes);

    std::vector<std::string> lsArchives;
    CLI::App* ls = app.add_subcommand("ls", "List the entries of each PFS archive (.s3d)");
    ls->add_option("ARCHIVE", lsArchives, "PFS archives")->required();
    ArchiveOptions lsLimits;
    AddArchiveLimitOptions(*ls, lsLimits, sizes);

    ExtractOptions extractOptions;
    CLI::App* extract =
        app.add_subcommand("extract", "Write entries of a PFS archive to files in --out-dir");
    extract->add_option("ARCHIVE", extractOptions.archive, "A PFS archive")->required();
    extract->add_option("ENTRY", extractOptions.entries, "Entries to write; all when none");
    extract->add_option("--out-dir", extractOptions.outDir, "The folder to write them to")
        ->required();
    AddArchiveLimitOptions(*extract, extractOptions.limits, sizes);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help is a success; every mistake in the words of the command is status 2.
        return app.exit(error, out, err) == 0 ? 0 : 2;
    }
    if (!ParseSizes(sizes, err)) {
        return 2;
    }
    // The inputs of this command alone (a test runs many in one process).
    ForgetInputFiles();
    // The WLD file's size limit is the archive's too.
    for (Limits* limits : {&infoLimits, &dumpLimits, &options.limits}) {
        limits->load.maxFileBytes = limits->archive.maxFileBytes;
    }

    // The file in hand, for the one line that running out of memory gives.
    std::string reading;
    try {
        if (*ls) {
            reading = lsArchives.size() == 1 ? lsArchives[0] : "the archives";
            return List(lsArchives, out, err, lsLimits);
        }
        if (*extract) {
            reading = extractOptions.archive;
            extractOptions.progress = errIsTerminal;
            return Extract(extractOptions, out, err);
        }
        if (*info) {
            reading = infoFiles.size() == 1 ? infoFiles[0] : "the files";
            return Info(infoFiles, out, err, infoLimits);
        }
        if (*dump) {
            reading = dumpFile;
            return Dump(dumpFile, out, err, dumpLimits);
        }
        if (!format.empty()) {
            options.format = FormatNamed(format);
            options.modelFormat = ModelFormatNamed(format);
        }
        options.polyface = dxfFaces == "polyface";
        if (!view.empty()) {
            options.view = ParseView(view);
            if (!options.view) {
                err << "--view: " << view << " is not three numbers X,Y,Z\n";
                return 2;
            }
        }
        reading = options.inputs.size() == 1 ? options.inputs[0] : "the files";
        options.progress = errIsTerminal;
        return Export(options, out, err);
    } catch (const std::bad_alloc&) {
        err << "out of memory while reading " << reading << '\n';
        return 1;
    }
}

}  // namespace veldmark::cli
