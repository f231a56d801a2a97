#!/bin/sh
# The window's own imports inside Ardour's GUI, as a user makes them: Ardour opens a session with
# the installed plug-in's window open, on a virtual display of its own with openbox managing the
# windows; a click on the window's import button takes a .303 file, the import menu's bank row a
# bank (a stand-in zenity answers both). After each, Ardour saves the session, and the record it
# saved of every parameter must equal the plug-in's own value in the chunk it saved with it.
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/ardour_common.sh"
gui=$(command -v "ardour$version" || command -v ardour || true)
if [ -z "$gui" ] || ! ls "$library"/ardour-"$version".* >/dev/null 2>&1; then
    skip "Ardour's GUI (ardour$version) is not installed"
fi
for program in xvfb-run openbox xdotool xwininfo xprop perl base64 od; do
    command -v "$program" >/dev/null || fail "$program is not installed (scripts/deps.sh lists its package)"
done
tool=$build/host/korvane-host
[ -x "$tool" ] || fail "$tool was not built"
source_dir=$KORVANE_SOURCE_DIR

# set_values FILE OFFSET FIRST STEP: the 29 parameter values at OFFSET, value i (FIRST + STEP i) / 64.
set_values() {
    perl -e 'my ($file, $at, $first, $step) = @ARGV; open(my $f, "+<", $file) or die "$file: $!"; binmode $f;
        seek($f, $at, 0); print $f pack("f<29", map { ($first + $step * $_) / 64 } 0 .. 28); close $f' "$@"
}

# Files whose every parameter differs from a new instance's (odd 64ths) and, for the plain stored
# ones, from each other's. The drive script knows the same FIRST and STEP.
"$tool" chunk-save "$plugin" "$scratch/fresh.b303" >/dev/null || fail "chunk-save failed"
"$tool" pattern-convert "$scratch/fresh.b303" "$scratch/sound.303" || fail "pattern-convert failed"
# The values of a .303 follow its steps and name: magic, a byte, the count, 3 bytes a step, the
# name's length and bytes, the number of values.
steps=$(od -A n -t u1 -j 9 -N 1 "$scratch/sound.303" | tr -d ' ')
name=$(od -A n -t u1 -j $((10 + 3 * steps)) -N 1 "$scratch/sound.303" | tr -d ' ')
set_values "$scratch/sound.303" $((12 + 3 * steps + name)) 1 2
cp "$scratch/fresh.b303" "$scratch/sound.b303"
set_values "$scratch/sound.b303" 3 57 -2

echo "=== a session for the GUI"
run save.log "$lua" "$script" save "$plugin" "$scratch/session" || fail "$lua ended with status $?"
ids=$(sed -n 's/^ids: route \([0-9]*\) plug-in \([0-9]*\)$/\1-\2/p' "$scratch/save.log")
[ -n "$ids" ] || fail "the session script did not give the plug-in's id"
session=$scratch/session/korvane.ardour
# Ardour reopens the windows a session saved as open: the plug-in's, at the screen's top left.
window="<Window name=\"P-$ids\" visible=\"1\" x-off=\"0\" y-off=\"0\" x-size=\"621\" y-size=\"477\" custom-ui=\"1\"/>"
perl -0pi -e 's|(<Extra>\s*<UI\b[^>]*>)|$1\n'"$window"'|s or s|</Session>|<Extra><UI>'"$window"'</UI></Extra>\n</Session>|' "$session"
grep -q "P-$ids\" visible=\"1\"" "$session" || fail "the window's state is not in $session"

# The GUI starts the dummy engine as last used, and asks nothing a first start asks.
cat >"$config/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML
touch "$config/.a$version"
mkdir -p "$home/.local/share" "$home/.cache"

# The stand-in chooser: prints the file named in its answer file, and counts its starts.
chooser=$scratch/chooser
mkdir -p "$chooser"
cat >"$chooser/zenity" <<EOF
#!/bin/sh
echo "\$*" >>'$scratch/chooser.log'
cat '$scratch/answer'
EOF
chmod +x "$chooser/zenity"
: >"$scratch/chooser.log"

echo "=== Ardour's GUI: the window's import button, then its bank row"
export scratch session plugin tool gui
rc=0
env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" \
    LXVST_PATH="$(dirname "$folder")" timeout 100 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    "$source_dir/scripts/with_window_manager.sh" sh "$(dirname "$0")/ardour_window_drive.sh" || rc=$?
[ "$rc" -eq 0 ] || fail "the run in Ardour's GUI failed (status $rc)"
echo "PASS: after each import, Ardour's record of every parameter is the plug-in's"
