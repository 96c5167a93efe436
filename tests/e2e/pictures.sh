# Shared by the end-to-end scripts that compare pictures of $window, sourced
# after window-manager.sh's begin_run: $topng names the
# xwd-to-PNG script, $diff the picture-diff one. A picture NAME is the dump
# $work/NAME.xwd, for comparing, and when asked for $out/NAME.png, to look at.
# QUILLORY_PYTHON names the interpreter for both (ctest gives the system's: a
# version manager's shim can take a second to start it).
python=${QUILLORY_PYTHON:-python3}

# Dumps the window as it is now.
dump() {
    xwd -id "$window" -silent >"$work/$1.xwd" || fail "xwd failed"
}

# The PNG of the dump NAME.
keep() {
    "$python" "$topng" "$work/$1.xwd" "$out/$1.png" || fail "no PNG for $1"
}

grab() {
    dump "$1"
    keep "$1"
}

# How many pixels differ between two dumps; equal files need no closer look.
differing() {
    if cmp -s "$work/$1.xwd" "$work/$2.xwd"; then
        echo 0
    else
        "$python" "$diff" "$work/$1.xwd" "$work/$2.xwd"
    fi
}

# Dumps NAME until two dumps in a row agree: nothing left to paint (3 s at
# most).
steady() {
    dump "$1"
    for _ in $(seq 1 15); do
        sleep 0.2
        mv "$work/$1.xwd" "$work/$1-last.xwd"
        dump "$1"
        if [ "$(differing "$1" "$1-last")" = 0 ]; then
            rm -f "$work/$1-last.xwd"
            return 0
        fi
    done
    fail "the window never came to rest for $1"
}
