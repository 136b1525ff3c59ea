#!/usr/bin/env bash
# Fails when a C++ file of the project is not as the repository's .clang-format has it.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
else
    find app archive base bench characters cli examples placed_faces companions dxf fuzz gltf image io model objects scene tests tools wavefront wld \
        \( -name '*.cpp' -o -name '*.h' \) -print0 |
        xargs -0 clang-format --dry-run --Werror
fi
