#!/bin/sh
# Builds everything and runs every test: the unit tests in Release and under
# AddressSanitizer + UndefinedBehaviorSanitizer, the plug-in validator
# (Release, sanitizers, ThreadSanitizer, third-party plug-ins) and a bounded
# fuzzing run of every file and chunk reader. Installs what it needs when
# missing. Any failure stops it with a non-zero status.
set -eu
cd "$(dirname "$0")"
. ./scripts/deps.sh
need_packages $BUILD_PACKAGES $TEST_PACKAGES
ensure_test_locale

jobs=$(nproc 2>/dev/null || echo 4)
started=$(date +%s)
stage() {
    echo
    echo "=== $* (at $(($(date +%s) - started)) s)"
}

stage "Release build and unit tests"
cmake -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

stage "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -B build-ci-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_SANITIZE=address -DKORVANE_BENCH=OFF
cmake --build build-ci-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-ci-asan --output-on-failure -j "$jobs"

stage "plug-in validator"
KORVANE_CI_RELEASE_DIR=build KORVANE_CI_ASAN_DIR=build-ci-asan KORVANE_CI_TSAN_DIR=build-ci-tsan \
    ./scripts/ci_checks.sh

stage "fuzzing every reader"
./fuzz/run.sh 60 build-fuzz

stage "all passed"
