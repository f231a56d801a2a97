#!/bin/sh
# Both precisions of the voice chain in CI: builds the plug-in and
# korvane-host with the chain in double (the default) and in x87 extended
# precision (-DKORVANE_EXTENDED_PRECISION=ON), runs the unit tests of the
# extended build, then renders a table of scenarios with both and compares
# them: every float sample within 1e-6 of full scale, the MIDI streams
# identical. Exit status 0 only when all of it holds.
#
# Build folders: KORVANE_CI_RELEASE_DIR (default build, shared with test.sh;
# the double build) and KORVANE_CI_EXTENDED_DIR (build-ci-extended), each
# configured by its preset of CMakePresets.json (release, extended).
set -eu
cd "$(dirname "$0")/.."
. ./scripts/deps.sh
need_packages $BUILD_PACKAGES

jobs=${KORVANE_CI_JOBS:-$(nproc 2>/dev/null || echo 4)}
double=${KORVANE_CI_RELEASE_DIR:-build}
extended=${KORVANE_CI_EXTENDED_DIR:-build-ci-extended}
tolerance=1e-6

cmake --preset release -B "$double" >/dev/null
cmake --build "$double" -j "$jobs" --target korvane_plugin korvane-host
cmake --preset extended -B "$extended" >/dev/null
cmake --build "$extended" -j "$jobs"

# The install tests check where files go, which the precision does not change.
# A test that hangs fails after 600 s, as in the ctest presets.
echo "--- unit tests of the extended build"
ctest --test-dir "$extended" --output-on-failure --timeout 600 -j "$jobs" -E '^install[.]'


out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Notes for the MIDI-driven voice: legato presses that glide, accented
# velocities (83 and up), releases back to held notes, a full release that
# fades out, and a new note during that fade.
cat >"$out/notes.txt" <<'NOTES'
0 on 48 100
11025 on 55 60
16000 off 48
22050 off 55
30000 on 60 127
33000 on 36 90
36000 on 72 40
40000 off 72
44100 off 36
47000 off 60
47300 on 43 84
60000 on 50 70
61000 off 43
70000 off 50
NOTES

status=0
count=0
echo "--- the scenario table in both precisions (tolerance $tolerance of full scale)"
# One scenario a line: korvane-host render options. Internal sync starts
# only from the editor, so its line shows that both stay silent alike.
while read -r args; do
    [ -z "$args" ] && continue
    count=$((count + 1))
    for build in double extended; do
        dir=$double
        [ "$build" = extended ] && dir=$extended
        if ! eval "\"$dir/host/korvane-host\" render \"$dir/Korvane/Korvane.so\" \"$out/$build.wav\" \
                --midi-log \"$out/$build.txt\" $args" >"$out/$build.log" 2>&1; then
            echo "*** the $build build did not render: $args"
            cat "$out/$build.log"
            status=1
            continue 2
        fi
    done
    rc=0
    audio=$("$double/host/korvane-host" compare "$out/double.wav" "$out/extended.wav" --tolerance "$tolerance") || rc=$?
    if [ "$rc" -ne 0 ]; then
        echo "*** audio differs: $args"
        status=1
    fi
    if ! cmp -s "$out/double.txt" "$out/extended.txt"; then
        echo "*** MIDI streams differ: $args"
        diff "$out/double.txt" "$out/extended.txt" | head -5
        status=1
    fi
    echo "$audio; $(($(wc -l <"$out/double.txt") - 1)) MIDI events: $args"
done <<LIST
--bars 4
--bars 4 --block 37
--bars 2 --block 8192
--sync internal --bars 1
--sync midi --bars 3 --midi-in "$out/notes.txt"
--sync midi --bars 3 --midi-in "$out/notes.txt" --rate 8000
--sync midi --bars 3 --midi-in "$out/notes.txt" --rate 192000 --set Waveform=1
--set Waveform=1 --set Accent=1 --set EnvMod=1 --set Decay=0 --set "Slide Time=1"
--set Accent=1 --set Decay=1 --set Gate=1 --set Groove=1
--set Disto=1 --set "Dist Sel=0" --set "Dist prm1=0.05"
--set Disto=1 --set "Dist Sel=0" --set "Dist prm1=1"
--set Disto=1 --set "Dist Sel=0.34" --set "Dist prm1=0.05" --set "Dist prm2=0"
--set Disto=1 --set "Dist Sel=0.34" --set "Dist prm1=1" --set "Dist prm2=1"
--set Disto=1 --set "Dist Sel=0.67" --set "Dist prm1=0.05"
--set Disto=1 --set "Dist Sel=0.67" --set "Dist prm1=1"
--set Disto=1 --set "Dist Sel=1" --set "Dist prm1=0.05"
--set Disto=1 --set "Dist Sel=1" --set "Dist prm1=1"
--set "Delay =1" --set "Dly ping=0" --set "Dly fdbk=1"
--set "Delay =1" --set "Dly ping=1" --set "Dly fdbk=1" --set "Dly filt=0.2"
--set CutOff=0 --set Resonance=1
--set CutOff=1 --set Resonance=1 --set Waveform=1
--rate 8000 --block 300
--rate 8000 --set CutOff=1 --set Resonance=1
--rate 192000 --set CutOff=0 --set Resonance=1
--rate 192000 --set CutOff=1 --set Resonance=1 --set Disto=1 --set "Dist Sel=0.34" --set "Dist prm1=1"
--set Disto=1 --set "Dist Sel=0.67" --set "Dist prm1=0.6" --set "Delay =1" --set "Dly ping=1" --set "Dly filt=0.3"
LIST

if [ "$status" -eq 0 ]; then
    echo "both precisions agree on all $count scenarios"
else
    echo "*** the precisions disagree"
fi
exit "$status"
