#!/bin/sh
# The plug-in validator in CI: builds the plug-in and korvane-host in Release,
# with AddressSanitizer and UndefinedBehaviorSanitizer, and with
# ThreadSanitizer, then runs "korvane-host check":
#   - the whole suite on the plug-in in Release and under ASan+UBSan,
#   - the automation, thread-mix and editor checks under TSan, and the
#     tests labelled tsan (the GUI kit's and the window's threads),
#   - the whole suite on every third-party plug-in of dpf-plugins-vst, which
#     must run to the end (their verdicts are their own).
# It runs on a virtual X display of its own, so the editor checks open the
# real window. Every check prints its figure. Exit status 0 only when the
# plug-in passed everything and the validator ended normally on every third-party plug-in.
#
# Build folders: KORVANE_CI_RELEASE_DIR (default build, shared with test.sh),
# KORVANE_CI_ASAN_DIR (build-ci-asan), KORVANE_CI_TSAN_DIR (build-ci-tsan);
# each is configured by the preset of the same kind (release, asan, tsan).
set -eu
cd "$(dirname "$0")/.."
. ./scripts/deps.sh
need_packages $BUILD_PACKAGES dpf-plugins-vst xvfb xauth
rerun_with_display "$(pwd)/scripts/ci_checks.sh" "$@"

jobs=$(nproc 2>/dev/null || echo 4)
release=${KORVANE_CI_RELEASE_DIR:-build}
asan=${KORVANE_CI_ASAN_DIR:-build-ci-asan}
tsan=${KORVANE_CI_TSAN_DIR:-build-ci-tsan}
started=$(date +%s)
status=0

stage() {
    echo
    echo "=== $* (at $(($(date +%s) - started)) s)"
}

# build PRESET DIR [TARGET...]: the plug-in, korvane-host and the targets
# named, configured by a preset of CMakePresets.json into DIR.
build() {
    preset=$1
    dir=$2
    shift 2
    cmake --preset "$preset" -B "$dir" >/dev/null
    cmake --build "$dir" -j "$jobs" --target korvane_plugin korvane-host "$@"
}

# check LABEL BUILD_DIR [OPTIONS...]: the suite on the plug-in of that build.
check() {
    label=$1
    dir=$2
    shift 2
    stage "korvane-host check, $label"
    rc=0
    "$dir/host/korvane-host" check "$dir/Korvane/Korvane.so" "$@" || rc=$?
    if [ "$rc" -eq 1 ]; then
        echo "*** the plug-in failed checks in the $label build"
        status=1
    elif [ "$rc" -ne 0 ]; then
        echo "*** korvane-host itself ended with status $rc in the $label build"
        status=1
    fi
}

stage "building Release in $release"
build release "$release"
stage "building ASan+UBSan in $asan"
build asan "$asan"
stage "building TSan in $tsan"
build tsan "$tsan" korvane_tsan_tests

check Release "$release"

ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:fast_unwind_on_malloc=0} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/scripts/lsan.supp} \
    check "ASan+UBSan" "$asan"

TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0:second_deadlock_stack=1} \
    check TSan "$tsan" --only automation,thread-mix,editor --seconds 10

# The tests labelled tsan (the GUI kit's threads, the window opened and
# closed while other threads automate and process, the mailbox between
# them): any race report fails the run.
stage "the tests labelled tsan, under TSan"
if ! TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0:second_deadlock_stack=1} \
    ctest --test-dir "$tsan" -L tsan -j "$jobs" --timeout 600 --output-on-failure; then
    echo "*** a test labelled tsan failed or raced under ThreadSanitizer"
    status=1
fi

# Third-party plug-ins: what they print goes to a log; the validator must end
# normally (0 all passed, 1 some failed) with its summary line.
stage "korvane-host check on the plug-ins of dpf-plugins-vst"
logs="$release/ci-checks"
mkdir -p "$logs"
for plugin in $(dpkg -L dpf-plugins-vst | grep '\.so$' | sort); do
    name=$(basename "$plugin" .so)
    echo "--- $plugin"
    rc=0
    "$release/host/korvane-host" check "$plugin" >"$logs/$name.out" 2>"$logs/$name.err" || rc=$?
    cat "$logs/$name.out"
    if [ "$rc" -gt 1 ] || ! tail -n 1 "$logs/$name.out" | grep -q "checks passed$"; then
        echo "*** the validator did not run to the end on $plugin (exit status $rc); see $logs/$name.err"
        status=1
    fi
done

stage "done"
if [ "$status" -eq 0 ]; then
    echo "ci_checks: the plug-in passed every check; the validator ran to the end on every third-party plug-in"
else
    echo "ci_checks: FAILED"
fi
exit "$status"
