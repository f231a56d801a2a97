#!/bin/sh
# Run by ardour_window.sh on its own display, with openbox managing the windows: starts Ardour's
# GUI on the session, makes both imports through the plug-in's window and checks each as Ardour
# saved it. Every wait is bounded; Ardour is ended by its pid if it is still up at the end.
set -eu
: "${scratch:?}" "${session:?}" "${plugin:?}" "${tool:?}" "${gui:?}"
fail() {
    echo "FAIL: $*" >&2
    shot failed
    exit 1
}
# A picture of the screen kept in KORVANE_ARDOUR_SHOTS, when it names a folder.
shot() {
    if [ -n "${KORVANE_ARDOUR_SHOTS:-}" ] && command -v import >/dev/null; then
        import -window root "$KORVANE_ARDOUR_SHOTS/$1.png" 2>/dev/null || true
    fi
}

PATH="$scratch/chooser:$PATH" "$gui" -n -a "$session" >"$scratch/gui.log" 2>&1 </dev/null &
ardour=$!
# Whether Ardour still runs (its end leaves a zombie until it is waited for).
running() {
    [ -r "/proc/$ardour/stat" ] && [ "$(sed 's/.*) //; s/ .*//' "/proc/$ardour/stat")" != Z ]
}
stop() {
    if running; then
        kill "$ardour" 2>/dev/null || true
        sleep 1
        kill -9 "$ardour" 2>/dev/null || true
    fi
    wait "$ardour" 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT TERM

# wait_for SECONDS WHAT COMMAND...: until COMMAND succeeds, checked every 0.2 s.
wait_for() {
    tries=$(($1 * 5))
    what=$2
    shift 2
    until "$@" >/dev/null 2>&1; do
        running || fail "Ardour ended while waiting for $what: $(tail -n 20 "$scratch/gui.log")"
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "no $what within $1 s"
        sleep 0.2
    done
}

# The plug-in's own window, embedded in Ardour's plug-in window (top): "ID X Y" on the screen.
top="" editor=""
find_editor() {
    top=$(xdotool search --name '^Korvane: Korvane' 2>/dev/null | head -n 1)
    [ -n "$top" ] || return 1
    editor=$(xwininfo -tree -id "$top" |
        sed -n 's/^ *\(0x[0-9a-f]*\) .* 621x437+[-0-9]*+[-0-9]* *+\([-0-9]*\)+\([-0-9]*\)$/\1 \2 \3/p' | head -n 1)
    [ -n "$editor" ] && xwininfo -id "${editor%% *}" | grep -q IsViewable
}
wait_for 60 "plug-in window in Ardour" find_editor
ex=$(echo "$editor" | cut -d ' ' -f 2)
ey=$(echo "$editor" | cut -d ' ' -f 3)
echo "the plug-in's window is at $ex,$ey"
shot opened

# Saving brings Ardour's main window forward; the plug-in's comes back before each click.
front() {
    xdotool windowactivate --sync "$top"
}
main_window() {
    xdotool search --name 'korvane - Ardour$' 2>/dev/null | head -n 1
}
starts() {
    wc -l <"$scratch/chooser.log"
}
started() {
    [ "$(starts)" -ge "$1" ]
}
changed_since() {
    [ "$(stat -c %y "$session")" != "$1" ]
}
# The session saved by Ardour (Ctrl+S in its main window), once its file has changed.
save() {
    before=$(stat -c %y "$session")
    main=$(main_window)
    [ -n "$main" ] || fail "no Ardour main window"
    xdotool windowactivate --sync "$main" key ctrl+s
    wait_for 10 "save of $session" changed_since "$before"
}
# check LABEL FIRST STEP: Ardour's record of each parameter in the saved session against the
# plug-in's value in the chunk saved with it (read back through the plug-in). The file set
# (FIRST + STEP i) / 64 for the plain stored parameters 0 and 2 to 9: status 2 while the chunk
# does not hold those yet.
check() {
    sed -n 's/.*<chunk program="0">\([^<]*\)<\/chunk>.*/\1/p' "$session" | base64 -d >"$scratch/saved.b303"
    "$tool" chunk-load "$plugin" "$scratch/saved.b303" "$scratch/read.b303" >/dev/null ||
        fail "the plug-in refused the chunk Ardour saved"
    od -A n -v -t f4 -j 3 -N 116 "$scratch/read.b303" | tr -s ' ' '\n' | sed '/^$/d' >"$scratch/plugin.txt"
    sed -n '/<lxvst/,/<\/Processor>/s/.*<Controllable name="\([^"]*\)".* value="\([^"]*\)" parameter="\([0-9]*\)".*/\3|\1|\2/p' \
        "$session" >"$scratch/ardour.txt"
    [ "$(wc -l <"$scratch/ardour.txt")" -eq 29 ] || fail "Ardour saved $(wc -l <"$scratch/ardour.txt") parameters, not 29"
    paste -d '|' "$scratch/ardour.txt" "$scratch/plugin.txt" | awk -F '|' -v label="$1" -v first="$2" -v step="$3" '
        function abs(x) { return x < 0 ? -x : x }
        {
            i = $1
            lines[NR] = sprintf("%2d %-11s Ardour %-10.6g plug-in %-10.6g", i, $2, $3, $4)
            if (abs($3 - $4) > 1e-6) { lines[NR] = lines[NR] "  DIFFERENT"; wrong++ }
            if ((i == 0 || (i >= 2 && i <= 9)) && abs($4 - (first + step * i) / 64) > 1e-6) pending++
        }
        END {
            if (pending) exit 2
            print label
            for (n = 1; n <= NR; n++) print lines[n]
            if (wrong) { print wrong " parameters differ"; exit 1 }
        }'
}
# imported LABEL FIRST STEP: saves until the plug-in holds the file's values, then checks.
imported() {
    attempt=0
    while [ "$attempt" -lt 10 ]; do
        attempt=$((attempt + 1))
        save
        rc=0
        check "$@" || rc=$?
        case $rc in
        0) return 0 ;;
        2) sleep 0.5 ;;
        *) fail "$1: Ardour's record differs from the plug-in's" ;;
        esac
    done
    fail "$1: the plug-in never held the file's values (the chooser started $(starts) times)"
}

echo "$scratch/sound.303" >"$scratch/answer"
front
xdotool mousemove $((ex + 311)) $((ey + 402)) click 1
wait_for 10 "chooser from the import button" started 1
imported "after the import button (.303)" 1 2
shot imported

# The import menu opens on a right click; its bank row is the third, 20 pixels each.
echo "$scratch/sound.b303" >"$scratch/answer"
front
xdotool mousemove $((ex + 311)) $((ey + 402)) click 3
sleep 0.5
xdotool mousemove $((ex + 341)) $((ey + 387))
sleep 0.2
xdotool click 1
wait_for 10 "chooser from the bank row" started 2
imported "after the import menu's bank row" 57 -2
shot bank

[ "$(starts)" -eq 2 ] || fail "the chooser started $(starts) times, not twice"
xdotool windowactivate --sync "$(main_window)" key ctrl+q
tries=150
while running; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "Ardour did not end within 30 s of Ctrl+Q"
    sleep 0.2
done
wait "$ardour" || fail "Ardour ended with status $?"
if grep -n "X error\|BadWindow" "$scratch/gui.log"; then
    fail "X errors in Ardour's output"
fi
