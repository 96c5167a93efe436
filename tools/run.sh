#!/usr/bin/env bash
# Installs what is missing, builds, and runs the benchmark of the engine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUILLORY_BUILD_DIR:-$root/build}"
bash "$root/tools/deps.sh"
bash "$root/tools/build.sh"
"$build/bench/quillory-bench"
