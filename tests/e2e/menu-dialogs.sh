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

. "$(dirname "$0")/window-manager.sh"
begin_run

presets="$work/home/.config/NORVELL/Quillory/Presets"
name="Menu Save"

. "$(dirname "$0")/host-state.sh"

start_host

# Opens the menu and picks the item at y until its dialog is shown.
choose_dialog() {
    choose "$1" "$3" seen "overlay=$2" 30 || waitfor "overlay=$2"
}

# As a player does before typing: the mouse moves off the menu and the eye
# reads the dialog for a moment.
settle() {
    xdotool mousemove --window "$window" --sync 800 700
    sleep 0.5
}

# Save As... from the menu: the name typed at once goes into the field, and
# Return saves.
choose_dialog 43 "Save preset" save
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
choose_dialog 63 "Delete preset" delete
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
choose_dialog 63 "Delete preset" delete-again
settle
tab_to_button Delete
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
