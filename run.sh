#!/bin/sh
# Builds the plug-in and the test host, then plays the default pattern for
# two bars at 120 BPM and writes it to build/korvane-default.wav. Installs
# what it needs when missing.
set -eu
cd "$(dirname "$0")"
. ./scripts/deps.sh
need_packages $BUILD_PACKAGES

jobs=$(nproc 2>/dev/null || echo 4)
# build/ (the release preset) is shared with test.sh: the benchmarks stay
# configured, only what this script needs is built.
cmake --preset release -DKORVANE_BENCH=ON
cmake --build build -j "$jobs" --target korvane_plugin korvane-host
./build/host/korvane-host render build/Korvane/Korvane.so build/korvane-default.wav \
    --midi-log build/korvane-default-midi.txt
echo "The default pattern is in $(pwd)/build/korvane-default.wav (its MIDI notes in build/korvane-default-midi.txt)."
