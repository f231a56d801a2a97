#!/bin/sh
# Builds everything and runs every test. Installs what it needs when missing.
set -eu
cd "$(dirname "$0")"
. ./scripts/deps.sh
need_packages $BUILD_PACKAGES $TEST_PACKAGES

jobs=$(nproc 2>/dev/null || echo 4)
cmake -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
