#!/usr/bin/env bash
# Installs what is missing, builds, runs every test, and checks that clang
# compiles every source file of the project too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUILLORY_BUILD_DIR:-$root/build}"
bash "$root/tools/deps.sh"
bash "$root/tools/build.sh"
cd "$build"
ctest --output-on-failure -j"${QUILLORY_JOBS:-$(nproc)}"
python3 "$root/tools/clang_check.py" "$build" "${QUILLORY_JOBS:-$(nproc)}"
