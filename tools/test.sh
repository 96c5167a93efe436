#!/usr/bin/env bash
# Installs what is missing, builds, runs every test, and checks that clang
# compiles every source file of the project too. Last, the application and
# editor suites run again built with AddressSanitizer and
# UndefinedBehaviorSanitizer (the asan preset, in build-asan/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUILLORY_BUILD_DIR:-$root/build}"
jobs="${QUILLORY_JOBS:-$(nproc)}"
bash "$root/tools/deps.sh"
bash "$root/tools/build.sh"
cd "$build"
ctest --output-on-failure -j"$jobs"
python3 "$root/tools/clang_check.py" "$build" "$jobs"

QUILLORY_PRESET=asan bash "$root/tools/build.sh"
cd "$root"
ctest --preset asan -j"$jobs"
