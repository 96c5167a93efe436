#!/usr/bin/env bash
# A player's run through the dialogs of the preset bar's "More" menu, under a
# window manager (openbox) in the X server that own-x-server.sh started for
# this test, as on a desktop: "Save As..." from the menu, a name typed at once
# and Return; then "Delete" from the menu, Escape (the preset stays), and
# "Delete" again confirmed from the keyboard, Tab to its button and Return (the
# preset goes). Each step is checked in the preset folder on disk. Screenshots
# go to $QUILLORY_E2E_OUT (or a new scratch folder, printed at the end).
# Usage: menu-dialogs.sh <test host> <xwd-to-png script>
set -u
host=$1
topng=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/quillory-e2e.XXXXXXXX")
out=${QUILLORY_E2E_OUT:-$work/shots}
mkdir -p "$out" "$work/home" "$work/wm"
hostpid=
wmpid=
window=
cleanup() {
    [ -n "$hostpid" ] && kill "$hostpid" 2>/dev/null && wait "$hostpid" 2>/dev/null
    [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null && wait "$wmpid" 2>/dev/null
    rm -rf "$work/home" "$work/wm"
}
trap cleanup EXIT
# The window as it is when a step fails, then the reason.
fail() {
    if [ -n "$window" ] && xwd -id "$window" -silent >"$work/failure.xwd" 2>/dev/null; then
        python3 "$topng" "$work/failure.xwd" "$out/failure.png" 2>/dev/null
    fi
    echo "menu-dialogs: $*" >&2
    echo "screenshots: $out" >&2
    exit 1
}

command -v openbox >/dev/null || fail "openbox is not installed (tools/deps.sh installs it)"

# The window manager first, with a home of its own; its own windows (such as
# its focus-cycle popup) exist once it has taken over the screen.
HOME="$work/wm" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wmpid=$!
for _ in $(seq 1 100); do
    xdotool search --classname openbox >/dev/null 2>&1 && break
    kill -0 "$wmpid" 2>/dev/null || { cat "$work/openbox.log" >&2; fail "openbox did not start"; }
    sleep 0.1
done
xdotool search --classname openbox >/dev/null 2>&1 || fail "openbox never took over the screen"

presets="$work/home/.config/NORVELL/Quillory/Presets"
name="Menu Save"

. "$(dirname "$0")/host-state.sh"

HOME="$work/home" "$host" "$work/result" &
hostpid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name "Quillory test host" | head -n 1)
[ -n "$window" ] || fail "the host window never appeared"

state() { grep "^$1=" "$work/result.state" 2>/dev/null | cut -d= -f2-; }

# The editor at 1600 x 900 inside the window manager's frame; points below are
# relative to the window, so the frame does not matter.
for _ in $(seq 1 100); do
    xdotool getwindowgeometry "$window" 2>/dev/null | grep -q "Geometry: 1600x900" && break
    sleep 0.1
done
waitfor "current="
waitfor "modal=0"
# The window manager has taken the window in and made it the active one.
for _ in $(seq 1 100); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ] && break
    sleep 0.1
done
[ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ] || fail "the window manager never activated the host window"

click() { xdotool mousemove --window "$window" --sync "$1" "$2" click 1; }

# The bar's "..." button is (540, 6, 26, 26); the menu opens below it with
# "Save As..." at y 43, "Delete" at 63, "Import..." at 93, "Export..." at 113.
# Opens the menu and picks an item until its dialog is shown (a click can get
# lost while the X server is busy), three tries at most.
choose() {
    local y=$1 title=$2
    for _ in 1 2 3; do
        if ! seen "modal=1" 1; then
            click 553 19
            seen "modal=1" 30 || continue
        fi
        shot "menu-$3"
        click 575 "$y"
        seen "overlay=$title" 30 && return 0
    done
    waitfor "overlay=$title"
}

# As a player does before typing: the mouse moves off the menu and the eye
# reads the dialog for a moment.
settle() {
    xdotool mousemove --window "$window" --sync 800 700
    sleep 0.5
}

# Save As... from the menu: the name typed at once goes into the field, and
# Return saves.
choose 43 "Save preset" save
settle
shot save-dialog
[ "$(state focus)" = "field" ] || echo "menu-dialogs: the name field does not hold the keyboard (focus=$(state focus))" >&2
xdotool type --delay 60 "$name"
shot save-typed
xdotool key Return
if ! seen "overlay=" 50; then
    fail "the name dialog is still open after typing and Return: the keys did not reach its field (focus=$(state focus))"
fi
waitfor "current=$name"
shot save-done
file="$presets/$name.qlpreset"
[ -f "$file" ] || fail "no preset file $file"
grep -q "<QLPreset name=\"$name\"" "$file" || fail "$file does not hold the preset \"$name\""

# Delete from the menu: Escape closes the question at once and the file stays.
choose 63 "Delete preset" delete
settle
shot delete-question
xdotool key Escape
if ! seen "overlay=" 50; then
    fail "Escape did not close the delete question (focus=$(state focus))"
fi
shot delete-escaped
[ -f "$file" ] || fail "Escape deleted the preset"
[ "$(state current)" = "$name" ] || fail "Escape changed the current preset to '$(state current)'"

# Delete again, confirmed from the keyboard: the dialog has no default button,
# so Tab moves to "Delete" (after the close button and "Cancel") and Return
# presses it.
choose 63 "Delete preset" delete-again
settle
for _ in 1 2 3 4; do
    [ "$(state focus)" = "button Delete" ] && break
    before=$(state focus)
    xdotool key Tab
    for _ in $(seq 1 30); do
        [ "$(state focus)" != "$before" ] && break
        sleep 0.1
    done
done
[ "$(state focus)" = "button Delete" ] || fail "Tab never reached the Delete button (focus=$(state focus))"
shot delete-focused
xdotool key Return
if ! seen "overlay=" 50; then
    fail "Return on the focused Delete button did not close the question"
fi
waitfor "current="
shot delete-done
for _ in $(seq 1 30); do
    [ -e "$file" ] || break
    sleep 0.1
done
[ -e "$file" ] && fail "the confirmed delete left $file"

quit_host

echo "screenshots: $out"
echo "saved, kept on Escape and deleted on a confirmed delete: '$name'"
