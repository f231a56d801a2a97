#!/bin/sh
# Builds the libFuzzer targets of the chunk and pattern-file readers with
# clang (address and undefined-behaviour sanitizers) and runs each for a
# bounded time, seeded from tests/engine/files/corpus/. Any finding fails the run.
#
#   fuzz/run.sh [SECONDS] [BUILD_DIR]
#
# SECONDS: time per target (default 60). BUILD_DIR: default build-fuzz in the
# repository. Inputs that add coverage collect in BUILD_DIR/corpus/TARGET;
# an input that crashes lands in BUILD_DIR/findings/ and, once the fault is
# mended, belongs in tests/engine/files/corpus/KIND/ as a regression input (the unit
# tests replay that folder too). CC and CXX choose the compilers
# (default clang-14, clang++-14).
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build-fuzz}

generator=
if command -v ninja >/dev/null 2>&1; then generator="-G Ninja"; fi
# shellcheck disable=SC2086
CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S "$root/fuzz" -B "$build" $generator \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 4)" \
    --target fuzz_all

status=0
# run TARGET SEEDS [DICTIONARY]
run() {
    mkdir -p "$build/corpus/$1" "$build/findings"
    dict=
    if [ -n "${3:-}" ]; then dict="-dict=$root/fuzz/$3"; fi
    echo "fuzz: $1 for ${seconds}s"
    # shellcheck disable=SC2086
    if ! "$build/fuzz_$1" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$1-" $dict \
        "$build/corpus/$1" "$root/tests/engine/files/corpus/$2"; then
        echo "fuzz: $1 found a fault; the input is in $build/findings/"
        status=1
    fi
}
# One run per line of targets.txt (NAME SEEDS [DICTIONARY]).
while read -r name seeds dictionary; do
    case $name in '' | '#'*) continue ;; esac
    run "$name" "$seeds" "$dictionary"
done <"$root/fuzz/targets.txt"
exit $status
