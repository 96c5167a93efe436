#!/usr/bin/env bash
# The preset bar's file choosers closed from the keyboard, under a window
# manager (openbox) without a compositor, on a 1920 x 1080 screen (the test
# sets QUILLORY_X_SCREEN for own-x-server.sh) so that a chooser, centred on it,
# lies over the editor: "Import..." closed with Escape, then, with a preset of
# the player's own current, "Export..." saved with Return. The pointer stays
# where the pick in the menu left it. Right after each close the window must
# look as it did before the menu opened, and none of the window's events may
# wait unhandled. Screenshots go to $QUILLORY_E2E_OUT (or a new scratch
# folder, printed at the end).
# Usage: chooser-close.sh <test host> <xwd-to-png script> <picture-diff script>
set -u
host=$1
topng=$2
diff=$3

. "$(dirname "$0")/window-manager.sh"
begin_run
mkdir -p "$work/home/Documents"

name="Chooser Copy"

. "$(dirname "$0")/host-state.sh"
. "$(dirname "$0")/pictures.sh"

start_host

chooser=
# Waits up to 3 s for the chooser window titled $1 and sets $chooser.
chooser_shown() {
    for _ in $(seq 1 30); do
        chooser=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$chooser" ] && return 0
        sleep 0.1
    done
    return 1
}

# Picks the menu item at y that opens the chooser titled TITLE, presses KEY in
# the chooser and checks the window right after it closes. The picture to come
# back to is taken with the pointer where the pick will leave it and the menu
# closed.
close_chooser() {
    local y=$1 title=$2 key=$3 kind=$4
    xdotool mousemove --window "$window" --sync 575 "$y"
    steady "$kind-before"
    keep "$kind-before"
    choose "$y" "$kind" chooser_shown "$title" || fail "the chooser \"$title\" never opened"
    activated "$chooser" 30 || fail "the chooser \"$title\" never got the keyboard"
    # Otherwise there is nothing to see: the chooser, once painted, must cover
    # part of the editor (3 s at most).
    local covered=
    for _ in $(seq 1 15); do
        grab "$kind-open"
        [ "$(differing "$kind-before" "$kind-open")" -gt 10000 ] && covered=1 && break
        sleep 0.2
    done
    [ -n "$covered" ] || fail "the chooser \"$title\" does not lie over the editor"

    xdotool key "$key"
    for _ in $(seq 1 50); do
        xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 || break
        sleep 0.1
    done
    xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 && fail "$key did not close the chooser \"$title\""
    waitfor "modal=0"
    local waiting=
    seen "waiting=0" 10 || waiting=$(grep "^waiting=" "$work/result.state")

    # A frame or two to paint what the chooser uncovered; a stale picture
    # stays until the next event, seconds away with the pointer at rest.
    local changed=
    for _ in $(seq 1 5); do
        sleep 0.2
        grab "$kind-after"
        changed=$(differing "$kind-before" "$kind-after")
        [ "$changed" = 0 ] && break
    done
    [ "$changed" = 0 ] || fail "$changed pixels still differ after \"$title\" closed: its picture stayed on the editor (see $kind-after.png; ${waiting:-waiting=0})"
    [ -z "$waiting" ] || fail "X events wait unhandled after \"$title\" closed ($waiting)"
}

# A preset of the player's own, for "Export...": Save As with a typed name.
choose 43 save seen "overlay=Save preset" 30 || waitfor "overlay=Save preset"
waitfor "focus=field"
xdotool type --delay 40 "$name"
xdotool key Return
waitfor "current=$name"
waitfor "overlay="

close_chooser 93 "Import presets" Escape import
close_chooser 113 "Export a preset" Return export
exported="$work/home/Documents/$name.qlpreset"
[ -f "$exported" ] || fail "Return in the export chooser wrote no $exported"

quit_host

echo "screenshots: $out"
echo "the editor came back at once after Escape in \"Import presets\" and Return in \"Export a preset\""
