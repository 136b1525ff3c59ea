#!/usr/bin/env bash
# desktop_run.sh WIDTHxHEIGHT COMMAND...: runs COMMAND on a screen of its own of that size, a
# virtual X server (Xvfb) with a window manager (openbox, when it is there) that frames and
# places its windows as a desktop does. Ends the server and the manager afterwards, and exits
# with COMMAND's status.
set -euo pipefail
size=$1
shift
command -v Xvfb >/dev/null || { echo "desktop_run: Xvfb is missing (tools/setup.sh)" >&2; exit 1; }

# The server picks a free display itself and tells its number, so that runs side by side
# never share one.
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
server=$!
manager=
cleanup() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    kill "$server" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
[ -s "$work/display" ] || { echo "desktop_run: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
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
