#!/usr/bin/env bash
# The built app's "Audio/MIDI Settings" dialog (the framework's standalone
# window offers it under its "Options" button) closed again and again with the
# window manager's close button, under openbox without a compositor, on a
# 1920 x 1080 screen (the test sets QUILLORY_X_SCREEN for own-x-server.sh) so
# that the dialog, centred on it, lies over the editor. The pointer stays on
# the close button's spot; right after each close the window must look as it
# did before the menu opened, with the pointer on that same spot. The app gets
# a scratch HOME and, where a private mount is allowed, a /var/tmp of its own
# for its single-instance lock; without a sound card or JACK server it runs
# silently. Screenshots go to $QUILLORY_E2E_OUT (or a new scratch folder,
# printed at the end).
# Usage: settings-close.sh <app> <xwd-to-png script> <picture-diff script> [closes]
set -u
app=$1
topng=$2
diff=$3
closes=${4:-20}

. "$(dirname "$0")/window-manager.sh"
begin_run
. "$(dirname "$0")/pictures.sh"

title="Audio/MIDI Settings"

# Starts the app (its pid in $hostpid, which end_run ends) and waits until its
# window is shown, at full size, and active.
start_app() {
    local launch=("$app")
    mkdir -p "$work/locks"
    if command -v unshare >/dev/null 2>&1 \
        && unshare -m --propagation private sh -c 'mount --bind "$0" /var/tmp' "$work/locks" 2>/dev/null; then
        launch=(unshare -m --propagation private sh -c 'mount --bind "$0" /var/tmp && exec "$1"' "$work/locks" "$app")
    else
        echo "settings-close: no private /var/tmp; the app's lock is the machine's" >&2
    fi
    HOME="$work/home" "${launch[@]}" >"$work/app.log" 2>&1 &
    hostpid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Quillory\$" | head -n 1)
    [ -n "$window" ] || fail "the app's window never appeared (see $work/app.log)"
    # The framework's title bar (26) and border (4) around the 1600 x 900 editor.
    window_ready 1608x934
}

# Ends the app as an interrupt does (the framework quits on it) and fails the
# test when it does not end within 10 s.
quit_app() {
    kill -INT "$hostpid" 2>/dev/null
    for _ in $(seq 1 100); do
        kill -0 "$hostpid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$hostpid" 2>/dev/null && fail "the app did not quit"
    wait "$hostpid"
    hostpid=
}

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }

# Waits (bounded: $2 tenths of a second) until a window named $1 is shown,
# or with "gone" as $3 until none is.
shown() {
    for _ in $(seq 1 "$2"); do
        if [ "${3:-}" = gone ]; then [ -z "$(visible "$1")" ]; else [ -n "$(visible "$1")" ]; fi && return 0
        sleep 0.1
    done
    return 1
}

gone() { shown "$1" "$2" gone; }

# "Options" is the framework's button at (8, 6, 60, 18) in its title bar; its
# menu (a window named "menu") has "Audio/MIDI Settings..." first, and takes
# no click in its first 250 ms. A click can get lost while the X server is
# busy: three tries at most, a menu still open gets the pick again.
open_settings() {
    local menu X Y
    for _ in 1 2 3; do
        if [ -z "$(visible "^menu\$")" ]; then
            click_at $((windowX + 38)) $((windowY + 15))
            shown "^menu\$" 30 || continue
            sleep 0.3
        fi
        menu=$(visible "^menu\$")
        eval "$(xdotool getwindowgeometry --shell "$menu" | grep -E '^[XY]=')"
        click_at $((X + 60)) $((Y + 12))
        shown "^$title\$" 30 && return 0
    done
    return 1
}

# The window manager's close button on the frame around the window $1, as
# "X Y" of its centre on the screen. Openbox makes each title-bar button a
# small square window of its own in the frame's tree, with the close button
# rightmost; the hidden ones are not mapped.
close_button() {
    local frame id w h x y
    frame=$(xwininfo -id "$1" -tree | awk '/Parent window id:/ { print $4 }')
    [ -n "$frame" ] || return 1
    # Tree lines such as "0x2002c9 (has no name): ()  12x12+486+3  +1199+440"
    # become "0x2002c9 12 12 1199 440", rightmost first.
    while read -r id w h x y; do
        [ "$w" = "$h" ] && [ "$w" -ge 8 ] && [ "$w" -le 32 ] || continue
        xwininfo -id "$id" | grep -q "Map State: IsViewable" || continue
        echo "$((x + w / 2)) $((y + h / 2))"
        return 0
    done < <(xwininfo -id "$frame" -tree \
        | sed -n 's/^ *\(0x[0-9a-f]*\) .*  \([0-9]*\)x\([0-9]*\)+-*[0-9]*+-*[0-9]*  +\(-*[0-9]*\)+\(-*[0-9]*\)$/\1 \2 \3 \4 \5/p' \
        | sort -k4,4nr)
    return 1
}

start_window_manager
start_app
eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^[XY]=' | sed 's/^/window/')"

# Where the close button lies: from a first opening, closed with Escape.
open_settings || fail "\"$title\" never opened from the Options menu"
spot=$(close_button "$(visible "^$title\$")") || fail "no close button on the frame of \"$title\""
xdotool key Escape
gone "^$title\$" 50 || fail "Escape did not close \"$title\""
read -r spotx spoty <<<"$spot"

# The picture to come back to, with the pointer where each close will leave
# it (moved there from elsewhere, so that the app hears of it).
xdotool mousemove --sync $((spotx - 40)) $((spoty + 40)) mousemove --sync "$spotx" "$spoty"
steady before

for n in $(seq 1 "$closes"); do
    open_settings || fail "close $n: \"$title\" never opened from the Options menu"
    dialog=$(visible "^$title\$")
    activated "$dialog" 30 || fail "close $n: \"$title\" never got the keyboard"
    [ "$(close_button "$dialog")" = "$spot" ] || fail "close $n: the close button moved from $spot to $(close_button "$dialog")"
    # Otherwise there is nothing to see: the dialog, once painted, must cover
    # part of the editor (3 s at most).
    covered=
    for _ in $(seq 1 15); do
        dump open
        [ "$(differing before open)" -gt 10000 ] && covered=1 && break
        sleep 0.2
    done
    [ -n "$covered" ] || fail "close $n: \"$title\" does not lie over the editor"

    # A click lost while the server is busy gets one more, only while the
    # dialog still stands there (else it would land on the editor).
    click_at "$spotx" "$spoty"
    if ! gone "^$title\$" 50 && [ -n "$(visible "^$title\$")" ] \
        && [ "$(close_button "$(visible "^$title\$")")" = "$spot" ]; then
        click_at "$spotx" "$spoty"
        gone "^$title\$" 50
    fi
    [ -z "$(visible "^$title\$")" ] || fail "close $n: the close button did not close \"$title\""

    # Time to paint what the dialog uncovered, even on a loaded machine; a
    # stale picture stays until the next event, which never comes with the
    # pointer at rest.
    changed=
    for _ in $(seq 1 15); do
        sleep 0.2
        dump after
        changed=$(differing before after)
        [ "$changed" = 0 ] && break
    done
    if [ "$changed" != 0 ]; then
        keep before
        keep open
        keep after
        fail "close $n: $changed pixels still differ after the close button closed \"$title\": its picture stayed on the editor (see before.png, open.png, after.png)"
    fi
done

keep before
keep open
keep after
quit_app

echo "screenshots: $out"
echo "the editor came back at once after each of $closes closes of \"$title\" with the window manager's close button"
