#!/bin/sh
# Checks the formatting, builds everything and runs every test: the unit
# tests in Release and under AddressSanitizer + UndefinedBehaviorSanitizer,
# the window tests again under a window manager (openbox), the same with
# the voice in x87 extended precision and a scenario table
# rendered by both precisions (scripts/precision_check.sh), the plug-in
# validator (Release, sanitizers, ThreadSanitizer, third-party plug-ins) and
# a bounded fuzzing run of every file and chunk reader. Installs what it
# needs when missing. Any failure stops it with a non-zero status.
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

# The GUI kit's window tests talk to an X server: each test run gets its own
# (Xvfb), so nothing that needs a display is skipped. -noreset: by default
# the server resets when its last client leaves, and a test connecting
# during that reset is refused.
with_display() {
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
}

stage "format check"
./scripts/check_format.sh

# The build folders are those of CMakePresets.json. build/ is shared with
# run.sh, so the benchmark switch is given here too, not left to the cache.
stage "Release build and unit tests"
cmake --preset release -DKORVANE_BENCH=ON
cmake --build --preset release -j "$jobs"
with_display ctest --preset release -j "$jobs"

# Once more on a desktop: openbox frames the windows and takes the first
# click into one to focus it, as every desktop's window manager does. Each
# program is bounded: one that hangs fails the run and is named.
stage "window tests under a window manager"
window_tests="build/tests/platform/gui/gui_x11_test $(ls build/tests/editor/window/*_test)"
# shellcheck disable=SC2016,SC2086
with_display ./scripts/with_window_manager.sh sh -c '
    for t; do
        timeout -k 10 300 "$t" --gtest_brief=1 && continue
        rc=$?
        [ "$rc" -eq 124 ] && echo "$t did not end within 300 s" >&2
        exit "$rc"
    done' sh $window_tests

stage "both precisions: the extended build's unit tests and the scenario table"
with_display env KORVANE_CI_RELEASE_DIR=build KORVANE_CI_EXTENDED_DIR=build-ci-extended ./scripts/precision_check.sh

stage "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
with_display ctest --preset asan -j "$jobs"

stage "plug-in validator"
KORVANE_CI_RELEASE_DIR=build KORVANE_CI_ASAN_DIR=build-ci-asan KORVANE_CI_TSAN_DIR=build-ci-tsan \
    ./scripts/ci_checks.sh

stage "fuzzing every reader"
./fuzz/run.sh 60 build-fuzz

stage "all passed"
