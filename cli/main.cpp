// veldmark-cli: inspects WLD files and converts their geometry to ICAD script or OBJ.
#include <unistd.h>

#include <iostream>

#include "cli/commands.h"
#include "io/replaced_data.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // The command ends soon after its outputs: what they replaced is freed once it has ended.
    veldmark::KeepReplacedDataUntilExit();
    const int status =
        veldmark::cli::Run(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
    std::cout.flush();
    veldmark::ReleaseReplacedDataAfterExit();
    return status;
}
