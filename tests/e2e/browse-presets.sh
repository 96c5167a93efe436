#!/usr/bin/env bash
# A player's run through the preset browser, in the X server that
# own-x-server.sh started for this test: open the browser from the bar, type a
# search, pick the preset it finds, close the browser with Return, and check
# the name the instrument ends on. Screenshots go to $QUILLORY_E2E_OUT (or a
# new scratch folder, printed at the end).
# Usage: browse-presets.sh <test host> <xwd-to-png script>
set -u
host=$1
topng=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/quillory-e2e.XXXXXXXX")
out=${QUILLORY_E2E_OUT:-$work/shots}
mkdir -p "$out" "$work/home"
hostpid=
cleanup() {
    [ -n "$hostpid" ] && kill "$hostpid" 2>/dev/null && wait "$hostpid" 2>/dev/null
    rm -rf "$work/home"
}
trap cleanup EXIT
fail() { echo "browse-presets: $*" >&2; exit 1; }

# Two presets of the player's own next to the factory programs.
presets="$work/home/.config/NORVELL/Quillory/Presets"
mkdir -p "$presets"
for name in "Warm Room" "Trident Bells"; do
    printf '<?xml version="1.0"?>\n<QLPreset name="%s"><params/></QLPreset>\n' "$name" >"$presets/$name.qlpreset"
done

window=
. "$(dirname "$0")/host-state.sh"

HOME="$work/home" "$host" "$work/result" &
hostpid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name "Quillory test host" | head -n 1)
[ -n "$window" ] || fail "the host window never appeared"
sleep 0.5

# Clicks at x y until the host reports the line (a click can get lost while
# the X server is busy), three tries at most.
clickfor() {
    for _ in 1 2 3; do
        xdotool mousemove --sync "$1" "$2" click 1
        seen "$3" 30 && return 0
    done
    waitfor "$3"
}

waitfor "current="

# The bar at 1600 x 900: "All presets" is the second button, (36, 6, 26, 26).
clickfor 49 19 "browser=1"
waitfor "focus=list"
shot browser-open

# The browser panel is centred: its content starts at (420, 208); the search
# field is its top-left 170 x 34.
clickfor 505 225 "focus=search"
xdotool type --delay 60 "tri"
waitfor "search=tri"
shot browser-search

# Return moves to the list, Down selects (and loads) the first match.
xdotool key Return
waitfor "focus=list"
xdotool key Down
waitfor "current=Korvo + Tri-Stereo Chorus"
shot browser-picked
xdotool key Return
waitfor "browser=0"
shot bar-after

quit_host

name=$(cat "$work/result" 2>/dev/null)
echo "screenshots: $out"
# "tri" finds "Korvo + Tri-Stereo Chorus" and "Trident Bells"; the factory
# program comes first.
[ "$name" = "Korvo + Tri-Stereo Chorus" ] || fail "ended on '$name'"
echo "ended on '$name'"
