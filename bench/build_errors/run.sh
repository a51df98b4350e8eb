#!/usr/bin/env bash
# Runs the parser benchmark and prints its time against sed (removing the colour sequences)
# piped into grep -cE with the parser's patterns, C locale, on the same files: 200,000 mixed
# lines (about 18 MB; goal: at most 5x) and ten times that (goal: at most 11x the time of the
# 200,000 lines). Time: Google Benchmark, in one process; the parser's time covers reading,
# decoding and parsing the file; sed | grep's that of running the pipeline (start included).
# Usage: bench/build_errors/run.sh BUILD_DIR   (a release build with bench_build_errors built)
set -euo pipefail

build=${1:?usage: bench/build_errors/run.sh BUILD_DIR}
bench="$build/bench/build_errors/bench_build_errors"
work=$(mktemp -d /tmp/velmora-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$bench" --files "$work"
ls -l "$work"
for size in 200000 2000000; do
    echo -n "$size lines: "
    "$bench" --once "$work/mixed-$size.txt"
done
export VELMORA_BUILD_ERRORS_FILES="$work"
"$bench" --benchmark_out="$work/build_errors.json" --benchmark_out_format=json --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true

python3 - "$work/build_errors.json" <<'PY'
import json, sys
runs = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
def t(name, size):
    return runs[f"{name}/{size}/real_time_median"]
for size in (200000, 2000000):
    ours, tools = t("BM_Parse", size), t("BM_SedGrep", size)
    goal = " (goal <= 5x)" if size == 200000 else ""
    print(f"{size} lines: parse {ours:.0f} ms vs sed | grep {tools:.0f} ms = {ours / tools:.2f}x{goal}")
growth = t("BM_Parse", 2000000) / t("BM_Parse", 200000)
print(f"ten times the output takes {growth:.2f}x the time (goal <= 11x)")
PY
