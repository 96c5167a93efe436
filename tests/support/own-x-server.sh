#!/usr/bin/env bash
# Runs a command inside an X server of its own. Xvfb picks a free display
# number itself (-displayfd), so tests running side by side never share one.
# The screen is 3840 x 2160 unless QUILLORY_X_SCREEN names another (1920x1080x24).
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/quillory-x.XXXXXXXX")
Xvfb -displayfd 3 -screen 0 "${QUILLORY_X_SCREEN:-3840x2160x24}" -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
xpid=$!
cleanup() { kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
for _ in $(seq 1 200); do
    grep -q . "$dir/display" 2>/dev/null && break
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.05
done
number=$(head -n 1 "$dir/display" 2>/dev/null)
if [ -z "$number" ]; then
    echo "own-x-server: Xvfb did not start" >&2
    cat "$dir/log" >&2
    exit 1
fi
export DISPLAY=":$number"
"$@"
