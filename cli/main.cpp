// veldmark-cli: inspects WLD files and converts zones to ICAD script, OBJ, textured OBJ, glTF and
// DXF, and lists and extracts PFS archives.
#include <unistd.h>

#include <iostream>

#include "base/huge_page_heap.h"
#include "base/huge_page_pool.h"
#include "cli/commands.h"
#include "io/temporary_files.h"

int main(int argc, char** argv) {
    // Before anything is made: the command's blocks then lie in huge pages, and so do the
    // meshes' many small vectors past the heap's first huge pages.
    if (!veldmark::PlaceHeapInHugePages().empty()) {
        veldmark::huge_page_pool::TurnOn();
    }
    std::ios::sync_with_stdio(false);
    // Interrupted, the command leaves none of the files it was writing behind.
    veldmark::RemoveTemporaryFilesOnSignals();
    const int status =
        veldmark::cli::Run(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
    std::cout.flush();
    return status;
}
