#!/usr/bin/env bash
# Installs what is missing, builds, renders a demonstration through the
# engine into build/quillory-demo.wav, a picture of the editor into
# build/quillory-editor.png and prints the engine benchmark.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUILLORY_BUILD_DIR:-$root/build}"
bash "$root/tools/deps.sh"
bash "$root/tools/build.sh"
"$build/tools/quillory-demo" "$build/quillory-demo.wav"
bash "$root/tests/support/own-x-server.sh" "$build/tools/quillory-snapshot" "$build/quillory-editor.png"
"$build/bench/quillory-bench"
