#!/usr/bin/env bash
# desktop_run.sh WIDTHxHEIGHT COMMAND...: runs COMMAND on a screen of its own of that size, a
# virtual X server (Xvfb) with a window manager (openbox, when it is there) that frames and
# places its windows as a desktop does. Ends the server and the manager afterwards, and exits
# with COMMAND's status.
set -euo pipefail
size=$1
shift
command -v Xvfb >/dev/null || { echo "desktop_run: Xvfb is missing (tools/setup.sh)" >&2; exit 1; }

# The first free display number from 90 on.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
server=$!
manager=
cleanup() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    kill "$server" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=":$display"
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.05
done
if command -v openbox >/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    manager=$!
    # Until it has taken the screen, which it says on the root window.
    for _ in $(seq 100); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
            break
        fi
        sleep 0.05
    done
fi
status=0
"$@" || status=$?
exit $status
