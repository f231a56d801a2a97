#!/bin/sh
# A bank file imported by Ardour, as a chunk preset of the installed plug-in in a headless
# session (ardour_common.sh sets Ardour up), and every parameter read back: Ardour's own record
# equals the plug-in's value, and both the bank's. Ardour's headless interpreter cannot open the
# plug-in's window, so the window's own import is the validator's (korvane-host check,
# host-record); this is the host's side of the same bank.
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/ardour_common.sh"
tool=$build/host/korvane-host
[ -x "$tool" ] || fail "$tool was not built"

# The plug-in's own state with a sound of its own: parameters 0 and 2 to 9 (plain stored
# values) rewritten in place, little-endian floats after the 3-byte header.
bank=$scratch/sound.b303
"$tool" chunk-save "$plugin" "$bank" >/dev/null || fail "chunk-save failed"
wanted=""
for i in 0 2 3 4 5 6 7 8 9; do
    if [ $((i % 2)) -eq 0 ]; then
        value=0.25 bytes='\000\000\200\076'
    else
        value=0.75 bytes='\000\000\100\077'
    fi
    # shellcheck disable=SC2059
    printf "$bytes" | dd of="$bank" bs=1 seek=$((3 + 4 * i)) conv=notrunc 2>/dev/null
    wanted="$wanted $i=$value"
done

id=$("$tool" info "$plugin" | sed -n 's/^unique id: "[^"]*" \([0-9]*\) .*/\1/p')
[ -n "$id" ] || fail "no unique id from $tool info"
mkdir -p "$config/presets"
cat >"$config/presets/vst-$id" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<VSTPresets>
  <ChunkPreset uri="VST:$id:bank" version="1" label="sound bank" numParams="29">$(base64 -w0 "$bank")</ChunkPreset>
</VSTPresets>
XML

echo "=== second start: the bank loaded and read back"
# shellcheck disable=SC2086
run bank.log "$lua" "$script" bank "$plugin" "$scratch/session" "sound bank" $wanted || fail "$lua ended with status $?"
grep -q '^read back$' "$scratch/bank.log" || fail "the session script did not run to the end"
echo "PASS: Ardour's record of every parameter is the plug-in's after the bank"
