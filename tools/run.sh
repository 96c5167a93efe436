#!/usr/bin/env bash
# Installs what is missing, builds the app alone and starts it. Without a
# display to show it on, it says so and builds and runs instead: a
# demonstration through the engine into build/quillory-demo.wav, a picture of
# the editor into build/quillory-editor.png, and the benchmarks: the engine's,
# the processor's and the two 60-second performances in bench/ (against
# fluidsynth where it is installed). The tests are built by tools/test.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUILLORY_BUILD_DIR:-$root/build}"
bash "$root/tools/deps.sh"

if [ -n "${DISPLAY:-}" ] && timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1; then
    bash "$root/tools/build.sh" --target Quillory
    exec "$build/app/Quillory"
fi

echo "No display to show Quillory on (DISPLAY is '${DISPLAY:-}'): rendering the demonstration and the benchmarks instead."
bash "$root/tools/build.sh" --target quillory-demo quillory-snapshot quillory-render quillory-bench quillory-processor-bench
"$build/tools/quillory-demo" "$build/quillory-demo.wav"
bash "$root/tests/support/own-x-server.sh" "$build/tools/quillory-snapshot" "$build/quillory-editor.png"
"$build/bench/quillory-bench"
"$build/bench/quillory-processor-bench"
for piece in pedalled arpeggios; do
    if command -v fluidsynth >/dev/null && [ -e /usr/share/sounds/sf2/FluidR3_GM.sf2 ]; then
        bash "$root/bench/compare-fluidsynth.sh" "$root/bench/$piece.mid" 3
    else
        "$build/tools/quillory-render" "$root/bench/$piece.mid" "$build/quillory-$piece.wav" --rate 48000 --block 128 |
            awk '{ print } / real-time factor / { printf "  = %.1fx real time (fluidsynth to compare with: apt-get install fluidsynth fluid-soundfont-gm)\n", 1 / $NF }'
    fi
done
