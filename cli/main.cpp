// veldmark-cli: inspects WLD files and converts zones to ICAD script, OBJ, textured OBJ, glTF and
// DXF, and lists and extracts PFS archives.
#include <iostream>

#include "cli/commands.h"
#include "io/replaced_data.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // The command ends soon after its outputs: what they replaced is freed once it has ended.
    veldmark::KeepReplacedDataUntilExit();
    const int status = veldmark::cli::Run(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    veldmark::ReleaseReplacedDataAfterExit();
    return status;
}
