#!/usr/bin/env bash
# Renders one MIDI file with quillory-render and with fluidsynth (General MIDI
# program 0, its default) at 48 kHz and prints both real-time factors (seconds
# of audio per CPU second, one thread) and their ratio.
#   bench/compare-fluidsynth.sh [FILE.mid] [RUNS]   (default bench/pedalled.mid, 3 runs; medians)
# Two figures for quillory: its own render loop (processBlock only, as
# quillory-render reports it) and the whole process (start-up, MIDI reading,
# WAV writing), which is how fluidsynth is measured (including its sound-font load).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUILLORY_BUILD_DIR:-$root/build}"
midi="${1:-$root/bench/pedalled.mid}"
runs="${2:-3}"
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2
render="$build/tools/quillory-render"
for need in "$render" "$soundfont" /usr/bin/time; do
    [ -e "$need" ] || { echo "compare-fluidsynth: missing $need" >&2; exit 1; }
done
command -v fluidsynth >/dev/null || { echo "compare-fluidsynth: fluidsynth is not installed" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Audio seconds of a WAV file (any sample format) from its header.
wav_seconds() {
    python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
pos, rate, align, frames = 12, 0, 0, 0
while pos + 8 <= len(data):
    tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
    if tag == b"fmt ":
        rate, = struct.unpack("<I", data[pos + 12:pos + 16])
        align, = struct.unpack("<H", data[pos + 20:pos + 22])
    elif tag == b"data":
        frames = min(size, len(data) - pos - 8) // align
    pos += 8 + size + (size & 1)
print(frames / rate)
EOF
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

q_loop=() q_proc=() f_proc=()
for ((i = 0; i < runs; ++i)); do
    /usr/bin/time -f "%U %S" -o "$scratch/qtime" "$render" "$midi" "$scratch/q.wav" --rate 48000 --block 128 >"$scratch/qline"
    qsec="$(wav_seconds "$scratch/q.wav")"
    qcpu_loop="$(sed -n 's/.*, \([0-9.]*\) s CPU,.*/\1/p' "$scratch/qline")"
    qcpu_proc="$(awk '{ print $1 + $2 }' "$scratch/qtime")"
    q_loop+=("$(awk -v a="$qsec" -v c="$qcpu_loop" 'BEGIN { print a / (c > 0 ? c : 1e-9) }')")
    q_proc+=("$(awk -v a="$qsec" -v c="$qcpu_proc" 'BEGIN { print a / (c > 0 ? c : 1e-9) }')")

    /usr/bin/time -f "%U %S" -o "$scratch/ftime" fluidsynth -ni -q -F "$scratch/f.wav" -r 48000 "$soundfont" "$midi" >/dev/null 2>&1
    fsec="$(wav_seconds "$scratch/f.wav")"
    fcpu="$(awk '{ print $1 + $2 }' "$scratch/ftime")"
    f_proc+=("$(awk -v a="$fsec" -v c="$fcpu" 'BEGIN { print a / (c > 0 ? c : 1e-9) }')")
done

ql="$(printf '%s\n' "${q_loop[@]}" | median)"
qp="$(printf '%s\n' "${q_proc[@]}" | median)"
fp="$(printf '%s\n' "${f_proc[@]}" | median)"
printf '%s, 48 kHz, block 128, median of %d runs\n' "$(basename "$midi")" "$runs"
printf '  quillory   %8.1fx real time (render loop), %8.1fx (whole process, %.1f s of audio)\n' "$ql" "$qp" "$qsec"
printf '  fluidsynth %8.1fx real time (whole process, %.1f s of audio)\n' "$fp" "$fsec"
printf '  quillory / fluidsynth: %.2f (render loop), %.2f (whole process)\n' \
    "$(awk -v a="$ql" -v b="$fp" 'BEGIN { print a / b }')" "$(awk -v a="$qp" -v b="$fp" 'BEGIN { print a / b }')"
