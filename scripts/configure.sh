#!/usr/bin/env bash
# Configures the build folder when it needs it, and only then:
#   configure.sh BUILD_DIR [tests]
# - it has no build files yet (a first build, or a configure that failed);
# - it was configured for another source folder (a copied or moved checkout): CMake would refuse
#   to reconfigure it, and building it would compile the other folder's sources;
# - "tests" is asked for and it was configured without them.
# Any failure of CMake fails the script.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
want=${2:-}

if [ -f "$build/CMakeCache.txt" ]; then
    home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")

    if [ "$home" != "$root" ]; then
        echo "configure: $build was configured for ${home:-another folder}; configuring it afresh for $root"
        rm -rf "$build"
    fi
fi

args=()

if [ "$want" = tests ] && [ -f "$build/build.ninja" ] && ! grep -q '^NUVARO_TESTS_BUILT:INTERNAL=ON$' "$build/CMakeCache.txt"; then
    args+=(-DNUVARO_BUILD_TESTS=ON)
fi

if [ ! -f "$build/build.ninja" ] || [ ${#args[@]} -gt 0 ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${args[@]}"
fi
