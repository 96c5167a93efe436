# Shared by the end-to-end scripts, sourced after they set $work (scratch
# folder), $out (screenshots), $topng (the xwd-to-PNG script), $window and
# $hostpid, and define fail. The test host writes its state to
# $work/result.state, one "key=value" line each.

# A screenshot of the host window as $out/NAME.png.
shot() {
    xwd -id "$window" -silent >"$work/$1.xwd" || fail "xwd failed"
    python3 "$topng" "$work/$1.xwd" "$out/$1.png" || fail "no PNG for $1"
    rm -f "$work/$1.xwd"
}

# The value the host reports for the key $1, empty when it reports none.
state() { grep "^$1=" "$work/result.state" 2>/dev/null | cut -d= -f2-; }

# Waits (bounded: $2 tenths of a second) until the host reports the line $1.
seen() {
    for _ in $(seq 1 "$2"); do
        grep -qxF "$1" "$work/result.state" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# As seen, for up to 15 s, and fails the test when the line never comes.
waitfor() {
    seen "$1" 150 && return 0
    cat "$work/result.state" >&2
    fail "never saw $1"
}

# Asks the host to quit, waits up to 10 s for it to end, and fails the test
# when it does not.
quit_host() {
    touch "$work/result.quit"
    for _ in $(seq 1 100); do
        kill -0 "$hostpid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$hostpid" 2>/dev/null && fail "the host did not quit"
    wait "$hostpid"
    hostpid=
}

# Presses Tab until the button $1 of a dialog has the keyboard (four presses
# at most, each waiting up to 3 s for the focus to move), and fails the test
# when it never does.
tab_to_button() {
    local before
    for _ in 1 2 3 4; do
        [ "$(state focus)" = "button $1" ] && return 0
        before=$(state focus)
        xdotool key Tab
        for _ in $(seq 1 30); do
            [ "$(state focus)" != "$before" ] && break
            sleep 0.1
        done
    done
    [ "$(state focus)" = "button $1" ] || fail "Tab never reached the $1 button (focus=$(state focus))"
}
