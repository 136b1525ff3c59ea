// veldmark-cli: inspects WLD files and converts their geometry to ICAD script or OBJ.
#include <iostream>

#include "cli/commands.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return veldmark::cli::Run(argc, argv, std::cout, std::cerr);
}
