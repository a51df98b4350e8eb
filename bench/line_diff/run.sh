#!/usr/bin/env bash
# Runs the line-diff benchmark and prints our time and peak memory against GNU diff on the same
# files, for 10,000 lines (goal: at most 10x diff's time, at most 64 MB) and 50,000 lines
# (figures only), and checks the rows against the walk over the full table.
#
# Time: Google Benchmark, in one process; diff's time is that of running the diff program
# (start included), ours that of reading both files and diffing them. The ratio is also given
# against diff's time less that of starting a program that does nothing (true).
# Memory: each side's peak resident set in a process of its own under /usr/bin/time -v: diff,
# bench_line_diff --once (reads both files and diffs them once), and bench_line_diff
# --read-only (the same process reading the files only: Qt and the texts, without the diff).
# Usage: bench/line_diff/run.sh BUILD_DIR   (a release build with bench_line_diff built)
set -euo pipefail

build=${1:?usage: bench/line_diff/run.sh BUILD_DIR}
bench="$build/bench/line_diff/bench_line_diff"
work=$(mktemp -d /tmp/velmora-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$bench" --files "$work"
export VELMORA_LINE_DIFF_FILES="$work"
"$bench" --benchmark_out="$work/line_diff.json" --benchmark_out_format=json

peak_kb() { # the peak resident set of a command, in KB
    /usr/bin/time -f "%M" -o "$work/time" "$@" > /dev/null || [ $? -eq 1 ]
    tail -n 1 "$work/time"
}

for size in 10000 50000; do
    before="$work/before-$size.txt" after="$work/after-$size.txt"
    echo "$size $(peak_kb "$bench" --once "$before" "$after") $(peak_kb "$bench" --read-only "$before" "$after")" \
        "$(peak_kb diff "$before" "$after")" >> "$work/memory"
    echo -n "$size lines: "
    "$bench" --check "$before" "$after"
done

python3 - "$work/line_diff.json" "$work/memory" <<'PY'
import json, sys
runs = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
start = runs["BM_ProcessStart/real_time"]
memory = {int(row[0]): [int(v) / 1024 for v in row[1:]] for row in (l.split() for l in open(sys.argv[2]))}
for size, goal in ((10000, True), (50000, False)):
    ours, diff = runs[f"BM_DiffLines/{size}/real_time"], runs[f"BM_GnuDiff/{size}/real_time"]
    peak, floor, diff_peak = memory[size]
    goals = " (goal <= 10x)" if goal else ""
    print(f"{size} lines: diffLines {ours:.2f} ms vs diff {diff:.2f} ms = {ours / diff:.2f}x{goals}; "
          f"against diff without its process start ({start:.2f} ms): {ours / (diff - start):.2f}x")
    goals = " (goal <= 64 MB)" if goal else ""
    print(f"{size} lines: peak {peak:.1f} MB{goals}; reading the files alone {floor:.1f} MB, so the diff adds "
          f"{peak - floor:.1f} MB; diff's peak {diff_peak:.1f} MB")
PY
