#!/usr/bin/env bash
# A player's run over two preset files that carry one name, "Same"
# (a_first.qlpreset and b_second.qlpreset), under a window manager (openbox)
# in the X server that own-x-server.sh started for this test: the bar's ">"
# and "<" buttons clicked once per entry of the list must each visit every
# entry once, both files of the name among them, and come back to where they
# started; then "Save As..." with the name the field proposes, Return, and
# "Replace" confirmed from the keyboard must write the file that was loaded:
# the other stays as it was and no third file of the name appears. Checked on
# disk and in the host's reports. Screenshots go to $QUILLORY_E2E_OUT (or a
# new scratch folder, printed at the end).
# Usage: same-name.sh <test host> <xwd-to-png script>
set -u
host=$1
topng=$2

. "$(dirname "$0")/window-manager.sh"
begin_run

presets="$work/home/.config/NORVELL/Quillory/Presets"
mkdir -p "$presets"
for file in a_first b_second; do
    printf '<?xml version="1.0"?>\n<QLPreset name="Same"><params/></QLPreset>\n' >"$presets/$file.qlpreset"
done
# The four factory programs and the two files.
entries=6

. "$(dirname "$0")/host-state.sh"

where() { echo "$(state current)|$(state file)"; }

start_host

# The bar at 1600 x 900: "Previous preset" is (10, 6, 26, 26), "Next preset"
# (62, 6, 26, 26). Clicks the button and waits (3 s at most) for the loaded
# entry to change; a click lost while the server is busy gets one more.
step() {
    local x=$1 before
    before=$(where)
    for _ in 1 2; do
        click "$x" 19
        for _ in $(seq 1 30); do
            [ "$(where)" != "$before" ] && return 0
            sleep 0.1
        done
    done
    return 1
}
next=75
previous=23

# To the second file first.
for _ in $(seq 1 "$entries"); do
    [ "$(state file)" = "b_second.qlpreset" ] && break
    step "$next" || fail "\">\" loaded nothing new after $(where)"
done
[ "$(state file)" = "b_second.qlpreset" ] || fail "\">\" never reached b_second.qlpreset"
shot second-loaded

for button in "$next" "$previous"; do
    [ "$button" = "$next" ] && arrow=">" || arrow="<"
    start=$(where)
    visited="$start"
    for n in $(seq 1 "$entries"); do
        step "$button" || fail "\"$arrow\" click $n loaded nothing new after $(where) (visited: $visited)"
        visited="$visited, $(where)"
    done
    [ "$(where)" = "$start" ] || fail "$entries clicks on \"$arrow\" did not come back to $start (visited: $visited)"
    distinct=$(echo "$visited" | tr ',' '\n' | sed 's/^ //' | sort -u | wc -l)
    [ "$distinct" = "$entries" ] || fail "$entries clicks on \"$arrow\" visited $distinct entries: $visited"
done

# "Save As..." proposes the loaded preset's name; Return asks to replace it.
first=$(cat "$presets/a_first.qlpreset")
second=$(cat "$presets/b_second.qlpreset")
choose 43 save seen "overlay=Save preset" 30 || waitfor "overlay=Save preset"
waitfor "focus=field"
xdotool key Return
waitfor "overlay=Replace preset"
shot replace-question
# The question has no default button: Tab moves to "Replace" (after the close
# button and "Cancel") and Return presses it.
tab_to_button Replace
xdotool key Return
waitfor "overlay="
shot replaced

[ "$(cat "$presets/a_first.qlpreset")" = "$first" ] || fail "Replace changed a_first.qlpreset, which was not loaded"
[ "$(cat "$presets/b_second.qlpreset")" != "$second" ] || fail "Replace did not write b_second.qlpreset, the loaded file"
same=$(grep -l '<QLPreset name="Same"' "$presets"/*.qlpreset | wc -l)
[ "$same" = 2 ] || fail "after Replace $same files carry the name: $(ls "$presets")"
[ "$(state file)" = "b_second.qlpreset" ] || fail "after Replace the loaded file is $(state file)"

quit_host

echo "screenshots: $out"
echo "the arrows visited every entry once both ways, and Replace wrote the loaded file of the two named \"Same\""
