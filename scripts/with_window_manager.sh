#!/bin/sh
# Runs a command with openbox managing the windows of the display in
# $DISPLAY, as on a desktop: it frames top-level windows and takes the
# first click into one to focus it. Ends openbox by its pid afterwards and
# exits with the command's status. KORVANE_WINDOW_MANAGER tells the tests
# that a window manager is running.
#   xvfb-run -a ... scripts/with_window_manager.sh ctest ...
set -u
if [ -z "${DISPLAY:-}" ]; then
    echo "with_window_manager.sh: no DISPLAY" >&2
    exit 2
fi
log=$(mktemp)
# The packaged configuration, whatever the user's own says.
openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$log" 2>&1 &
wm=$!
probe=""
end_probe() {
    if [ -n "$probe" ]; then
        kill "$probe" 2>/dev/null
        wait "$probe" 2>/dev/null
        probe=""
    fi
}
stop() {
    end_probe
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    rm -f "$log"
}
trap stop EXIT
trap 'exit 130' INT TERM
# openbox names itself on the root window early in its start and drops the
# map requests that come before the start has ended: such a window is never
# shown. Ready once a probe window of ours is managed (on the root's client
# list; xev: a window that needs no fonts); a probe that is not is replaced
# by a new one.
managed() {
    xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q "window id # 0x"
}
tries=0
until managed; do
    if ! kill -0 "$wm" 2>/dev/null || [ "$tries" -ge 400 ]; then
        end_probe
        echo "with_window_manager.sh: openbox did not start:" >&2
        cat "$log" >&2
        exit 1
    fi
    # A new probe every second.
    if [ $((tries % 20)) -eq 0 ]; then
        end_probe
        xev -name korvane-window-manager-probe >/dev/null 2>&1 &
        probe=$!
    fi
    tries=$((tries + 1))
    sleep 0.05
done
end_probe
# The probe's window is gone from the list before anything else starts.
tries=0
while managed && [ "$tries" -lt 100 ]; do
    tries=$((tries + 1))
    sleep 0.05
done
KORVANE_WINDOW_MANAGER=openbox "$@"
