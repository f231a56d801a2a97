#!/bin/sh
# The installed plug-in played by Ardour in a headless session (ardour_common.sh sets Ardour up).
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/ardour_common.sh"

echo "=== second start: a session playing Korvane"
run play.log "$lua" "$script" play "$plugin" "$scratch/session" 3 || fail "$lua ended with status $?"
grep -q '^played$' "$scratch/play.log" || fail "the session script did not run to the end"
echo "PASS: Ardour played the installed plug-in"
