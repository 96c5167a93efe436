#!/usr/bin/env bash
# Configures and builds into build/ (Release, ccache when present): everything,
# or only the targets asked for (bash tools/build.sh --target Quillory).
# With QUILLORY_PRESET=NAME it configures and builds the CMake preset NAME
# instead (its own build folder, see CMakePresets.json), on the same ccache.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUILLORY_BUILD_DIR:-$root/build}"
export CCACHE_DIR="${CCACHE_DIR:-$build/.ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR=1
if [ -n "${QUILLORY_PRESET:-}" ]; then
    cd "$root"
    cmake --preset "$QUILLORY_PRESET" >/dev/null
    cmake --build --preset "$QUILLORY_PRESET" -j"${QUILLORY_JOBS:-$(nproc)}" "$@"
    exit
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${QUILLORY_JOBS:-$(nproc)}" "$@"
