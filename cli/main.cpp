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

    CLI11_PARSE(app, argc, argv);

    if (*info) {
        return veldmark::cli::Info(infoFiles, std::cout, std::cerr);
    }
    return veldmark::cli::Dump(dumpFile, std::cout, std::cerr);
}
