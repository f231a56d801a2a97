#!/bin/sh
# Builds the plug-in and the test host, then shows what the plug-in reports
# to a host. Installs what it needs when missing.
set -eu
cd "$(dirname "$0")"
. ./scripts/deps.sh
need_packages $BUILD_PACKAGES

jobs=$(nproc 2>/dev/null || echo 4)
cmake -B build -DCMAKE_BUILD_TYPE=Release -DKORVANE_BENCH=OFF
cmake --build build -j "$jobs" --target korvane_plugin korvane-host
./build/host/korvane-host info build/Korvane/Korvane.so
