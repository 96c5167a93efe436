# Shared by the end-to-end scripts that run the test host under a window
# manager (openbox) in the X server that own-x-server.sh started, as on a
# desktop. Sourced first; the script then calls begin_run and sources
# host-state.sh. start_window_manager sets $wmpid for the cleanup.

# Sets up the run, first thing: a scratch folder of its own ($work, with the
# host's home, and the screenshots in $out unless QUILLORY_E2E_OUT names
# another folder) and the cleanup at exit that ends the host and the window
# manager.
begin_run() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/quillory-e2e.XXXXXXXX")
    out=${QUILLORY_E2E_OUT:-$work/shots}
    mkdir -p "$out" "$work/home"
    hostpid=
    wmpid=
    window=
    trap end_run EXIT
}

# The window as it is when a step fails (once there is one), then the reason;
# the test fails.
fail() {
    if [ -n "$window" ] && xwd -id "$window" -silent >"$work/failure.xwd" 2>/dev/null; then
        python3 "$topng" "$work/failure.xwd" "$out/failure.png" 2>/dev/null
    fi
    echo "$(basename "$0" .sh): $*" >&2
    echo "screenshots: $out" >&2
    exit 1
}

end_run() {
    [ -n "$hostpid" ] && kill "$hostpid" 2>/dev/null && wait "$hostpid" 2>/dev/null
    [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null && wait "$wmpid" 2>/dev/null
    rm -rf "$work/home" "$work/wm" "$work"/*.xwd
}

# Starts openbox with a home of its own; its own windows (such as its
# focus-cycle popup) exist once it has taken over the screen. On a loaded
# machine openbox has been seen to give up at once on a display that is there
# ("Failed to open the display"): such an early end gets two more tries.
start_window_manager() {
    command -v openbox >/dev/null || fail "openbox is not installed (tools/deps.sh installs it)"
    mkdir -p "$work/wm"
    local attempt
    for attempt in 1 2 3; do
        HOME="$work/wm" openbox --sm-disable >"$work/openbox.log" 2>&1 &
        wmpid=$!
        for _ in $(seq 1 100); do
            xdotool search --classname openbox >/dev/null 2>&1 && return 0
            kill -0 "$wmpid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$wmpid" 2>/dev/null && fail "openbox never took over the screen"
        wait "$wmpid" 2>/dev/null
        wmpid=
        echo "openbox ended at start (try $attempt):" >&2
        cat "$work/openbox.log" >&2
        sleep 0.5
    done
    fail "openbox did not start"
}

# Starts the window manager, then the test host ($host) with the run's home,
# and waits until its window is ready.
start_host() {
    start_window_manager
    HOME="$work/home" "$host" "$work/result" &
    hostpid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "Quillory test host" | head -n 1)
    [ -n "$window" ] || fail "the host window never appeared"
    host_window_ready
}

# Waits (bounded: $2 tenths of a second) until the window $1 is the active
# one, which has the keyboard.
activated() {
    for _ in $(seq 1 "$2"); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# Waits until $window has the size $1 inside the window manager's frame and
# is the active window.
window_ready() {
    for _ in $(seq 1 100); do
        xdotool getwindowgeometry "$window" 2>/dev/null | grep -q "Geometry: $1" && break
        sleep 0.1
    done
    activated "$window" 100 || fail "the window manager never activated the window"
}

# Waits until the host shows the editor at 1600 x 900 (points below are
# relative to $window, so the frame does not matter), is active, and has a
# current preset line and nothing modal.
host_window_ready() {
    window_ready 1600x900
    waitfor "current="
    waitfor "modal=0"
}

# Clicks at x y: in the window $3 when given, else on the screen. xdotool's
# --sync waits up to 15 s for a move that never comes when the pointer is
# already on the spot (a button clicked twice): a step one pixel aside first
# makes every click a real move.
click_at() {
    local in=()
    [ -n "${3:-}" ] && in=(--window "$3")
    xdotool mousemove "${in[@]}" "$(($1 + 1))" "$2" mousemove "${in[@]}" --sync "$1" "$2" click 1
}

click() { click_at "$1" "$2" "$window"; }

# The bar's "..." button is (540, 6, 26, 26); the menu opens below it with
# "Save As..." at y 43, "Delete" at 63, "Import..." at 93, "Export..." at 113.
# choose Y NAME COMMAND...: opens the menu (shot menu-NAME) and picks the item
# at Y until COMMAND succeeds (a click can get lost while the X server is
# busy), three tries at most.
choose() {
    local y=$1 name=$2
    shift 2
    for _ in 1 2 3; do
        if ! seen "modal=1" 1; then
            click 553 19
            seen "modal=1" 30 || continue
        fi
        shot "menu-$name"
        click 575 "$y"
        "$@" && return 0
    done
    return 1
}
