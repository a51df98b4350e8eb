#!/bin/sh
# ER diagram benchmark under Xvfb: layout and routing of 300 tables (15 columns, 450 links) and
# 600 tables, and the viewer's repaint at fit, each a median of repetitions, against one 60 Hz
# frame (16.7 ms); and the 600-table layout against the 300-table one (goal: at most 2.5x).
#
#     bench/er_diagram/run.sh BUILD_DIR [REPETITIONS]
set -eu
build=$(cd "${1:?usage: run.sh BUILD_DIR [REPETITIONS]}" && pwd)
repetitions=${2:-11}
out=$(mktemp /tmp/velmora-er-bench.XXXXXX.json)
trap 'rm -f "$out"' EXIT
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bench/er_diagram/bench_er_diagram" \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$out" --benchmark_out_format=json > /dev/null
python3 - "$out" <<'PY'
import json, sys
frame = 1000 / 60
runs = {b["run_name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
layout300, layout600 = runs["BM_Layout/300/real_time"], runs["BM_Layout/600/real_time"]
print(f"layout+routing, 300 tables: {layout300:.2f} ms = {layout300 / frame:.2f} frame (goal <= 1)")
print(f"layout+routing, 600 tables: {layout600:.2f} ms = {layout600 / layout300:.2f}x the 300-table time (goal <= 2.5x)")
for name, label in (("BM_RepaintAtFit/300/0/real_time", "repaint at fit, 300 tables"),
                    ("BM_RepaintAtFit/300/1/real_time", "repaint at fit, 300 tables, busiest card hovered")):
    print(f"{label}: {runs[name]:.2f} ms = {runs[name] / frame:.2f} frame (goal <= 1)")
PY
