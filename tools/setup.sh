#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests, the benchmarks,
# the fuzzers and the window need and this machine lacks (the consumer tests' Chromium and f3d
# among them), and from npm into build/node for the tests the Khronos glTF Validator
# (gltf-validator), three.js (three) and the browser's driver (puppeteer-core, which downloads
# no browser of its own). Does nothing when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build g++ pkg-config
    clang libclang-rt-14-dev clang-format
    libgtest-dev libgmock-dev libbenchmark-dev
    libcli11-dev
    libdeflate-dev zlib1g-dev libfmt-dev
    libpng-dev libsquish-dev nlohmann-json3-dev libassimp-dev python3-ezdxf valgrind
    librecad freecad poppler-utils
    nodejs
    qt6-base-dev libqt6opengl6-dev
    xvfb xauth libgl1-mesa-dri time openbox x11-utils
    chromium f3d
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$package")
done
# Some Node builds carry npm themselves; Debian's comes as a package of its own.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -ne 0 ]; then
    echo "setup: installing ${missing[*]}"
    as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        as_root=(sudo)
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        --no-install-recommends "${missing[@]}"
fi

# The validator that the consumer tests run, in the build folder every preset shares.
validator_version=2.0.0-dev.3.10
validator=build/node/node_modules/gltf-validator
if ! grep -qs "\"version\": \"$validator_version\"" "$validator/package.json"; then
    echo "setup: installing gltf-validator $validator_version into build/node"
    npm install --prefix build/node --no-audit --no-fund --loglevel=error \
        "gltf-validator@$validator_version"
fi

# three.js and the driver of the headless browser, for the consumer test that renders the GLB.
three_version=0.182.0
driver_version=24.43.1
if ! grep -qs "\"version\": \"$three_version\"" build/node/node_modules/three/package.json ||
    ! grep -qs "\"version\": \"$driver_version\"" \
        build/node/node_modules/puppeteer-core/package.json; then
    echo "setup: installing three $three_version and puppeteer-core $driver_version into build/node"
    PUPPETEER_SKIP_DOWNLOAD=1 npm install --prefix build/node --no-audit --no-fund \
        --loglevel=error "three@$three_version" "puppeteer-core@$driver_version"
fi
