#!/usr/bin/env python3
"""Runs the same Google Benchmark binary from two or more builds in turn, on one processor, and
prints each build's median and the median of the per-round ratios to the first build.

    bench/side_by_side.py [--rounds N] [--filter REGEX] [--cpu K] BENCH_A BENCH_B [BENCH_C ...]

e.g. the double and the extended voice side by side:

    bench/side_by_side.py --filter 'BM_Process' build/bench/process_bench build-ci-extended/bench/process_bench

Figures are the "rtf" counter where a benchmark reports one (higher is faster), else iterations
per CPU second. Rounds alternate A B A B ..., so a drift of the machine's speed hits every build
alike; quote the ratios, not the absolute figures.
"""
import argparse
import json
import statistics
import subprocess
import sys


def run_once(binary, pattern, cpu, min_time):
    cmd = [binary, "--benchmark_filter=" + pattern, "--benchmark_min_time=%g" % min_time,
           "--benchmark_format=json"]
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    done = subprocess.run(cmd, capture_output=True, text=True, check=True)
    figures = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        figures[b["name"]] = b["rtf"] if "rtf" in b else 1e9 / b["cpu_time"]
    return figures


def main():
    # The whole text above: its first line alone stops mid-sentence.
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=5, help="rounds of one run per build (default 5)")
    ap.add_argument("--filter", default=".", help="regular expression of the benchmarks to run (default: all)")
    ap.add_argument("--cpu", type=int, default=None, help="processor to pin every run to (taskset)")
    ap.add_argument("--min-time", type=float, default=0.2, help="seconds per benchmark and run")
    ap.add_argument("binaries", nargs="+", help="the same benchmark binary from two or more builds; the first is the "
                    "base of the ratios")
    args = ap.parse_args()
    if len(args.binaries) < 2 or args.rounds < 1:
        ap.error("two or more benchmark binaries and at least one round")

    runs = [dict() for _ in args.binaries]
    for _ in range(args.rounds):
        for i, binary in enumerate(args.binaries):
            for name, value in run_once(binary, args.filter, args.cpu, args.min_time).items():
                runs[i].setdefault(name, []).append(value)

    names = [n for n in runs[0] if all(n in r for r in runs)]
    width = max([len(n) for n in names] + [9])
    head = "".join("%12s" % ("build %d" % i) for i in range(len(runs)))
    head += "".join("%10s" % ("%d / 0" % i) for i in range(1, len(runs)))
    print("%-*s%s" % (width, "benchmark", head))
    for n in names:
        medians = [statistics.median(r[n]) for r in runs]
        ratios = [statistics.median([a / b for a, b in zip(r[n], runs[0][n])]) for r in runs[1:]]
        print("%-*s%s%s" % (width, n, "".join("%12.1f" % m for m in medians),
                            "".join("%10.2f" % q for q in ratios)))
    for i, binary in enumerate(args.binaries):
        print("build %d: %s" % (i, binary))
    return 0


if __name__ == "__main__":
    sys.exit(main())
