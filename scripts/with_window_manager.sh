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
stop() {
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    rm -f "$log"
}
trap stop EXIT
trap 'exit 130' INT TERM
# Ready once it names itself on the root window.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    if ! kill -0 "$wm" 2>/dev/null || [ "$tries" -ge 200 ]; then
        echo "with_window_manager.sh: openbox did not start:" >&2
        cat "$log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
done
KORVANE_WINDOW_MANAGER=openbox "$@"
