#!/usr/bin/env bash
# Installs what is missing, builds and starts the app. Without a display to
# show it on, it says so, renders a demonstration through the engine into
# build/quillory-demo.wav, a picture of the editor into build/quillory-editor.png
# and prints the engine benchmark instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUILLORY_BUILD_DIR:-$root/build}"
bash "$root/tools/deps.sh"
bash "$root/tools/build.sh"

if [ -n "${DISPLAY:-}" ] && timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1; then
    exec "$build/app/Quillory"
fi

echo "No display to show Quillory on (DISPLAY is '${DISPLAY:-}'): rendering the demonstration and the benchmark instead."
"$build/tools/quillory-demo" "$build/quillory-demo.wav"
bash "$root/tests/support/own-x-server.sh" "$build/tools/quillory-snapshot" "$build/quillory-editor.png"
"$build/bench/quillory-bench"
