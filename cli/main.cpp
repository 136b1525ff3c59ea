// veldmark-cli: inspects WLD files and converts their geometry to ICAD script or OBJ.
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/commands.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    CLI::App app{"Veldmark: reads WLD zone files and writes their geometry as triangles."};
    app.require_subcommand(1);

    std::vector<std::string> infoFiles;
    CLI::App* info = app.add_subcommand("info",
                                        "Show the header, the load result and the "
                                        "fragment types of each file");
    info->add_option("FILE", infoFiles, "WLD files")->required();

    std::string dumpFile;
    CLI::App* dump = app.add_subcommand("dump", "Print every fragment of a file as text");
    dump->add_option("FILE", dumpFile, "A WLD file")->required();

    veldmark::cli::ExportOptions options;
    std::string view;
    std::string format;
    CLI::App* exporter = app.add_subcommand(
        "export", "Write the triangles of IN.wld to OUT, or of each input to --out-dir");
    exporter->add_option("FILES", options.inputs, "IN.wld OUT, or the inputs with --out-dir")
        ->required();
    exporter->add_option("--out-dir", options.outDir,
                         "Write each input to DIR, named after it, with the format's extension");
    exporter->add_option("--format", format, "scr or obj (otherwise OUT's extension says it)")
        ->check(CLI::IsMember({"scr", "obj"}, CLI::ignore_case));
    exporter->add_option("--view", view, "The direction X,Y,Z that orders the triangles")
        ->default_str("1.21,-0.23,1");
    exporter->add_flag("--partial", options.partial,
                       "After a failed load, export what was read before the failure");

    std::vector<std::string> lsArchives;
    CLI::App* ls = app.add_subcommand("ls", "List the entries of each PFS archive (.s3d)");
    ls->add_option("ARCHIVE", lsArchives, "PFS archives")->required();

    veldmark::cli::ExtractOptions extractOptions;
    uint64_t inflateLimitMiB = 0;
    CLI::App* extract =
        app.add_subcommand("extract", "Write entries of a PFS archive to files in --out-dir");
    extract->add_option("ARCHIVE", extractOptions.archive, "A PFS archive")->required();
    extract->add_option("ENTRY", extractOptions.entries, "Entries to write; all when none");
    extract->add_option("--out-dir", extractOptions.outDir, "The folder to write them to")
        ->required();
    extract->add_option("--inflate-limit", inflateLimitMiB,
                        "MiB to inflate at most (default 256 plus four times the archive)");

    CLI11_PARSE(app, argc, argv);

    if (*ls) {
        return veldmark::cli::List(lsArchives, std::cout, std::cerr);
    }
    if (*extract) {
        extractOptions.limits.inflateLimit = inflateLimitMiB << 20;
        return veldmark::cli::Extract(extractOptions, std::cout, std::cerr);
    }

    if (*info) {
        return veldmark::cli::Info(infoFiles, std::cout, std::cerr);
    }
    if (*dump) {
        return veldmark::cli::Dump(dumpFile, std::cout, std::cerr);
    }
    if (!format.empty()) {
        options.format = format == "scr" || format == "SCR" ? veldmark::ExportFormat::kScr
                                                            : veldmark::ExportFormat::kObj;
    }
    if (!view.empty()) {
        options.view = veldmark::cli::ParseView(view);
        if (!options.view) {
            std::cerr << "--view: " << view << " is not three numbers X,Y,Z\n";
            return 2;
        }
    }
    return veldmark::cli::Export(options, std::cout, std::cerr);
}
