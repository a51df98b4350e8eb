#!/usr/bin/env bash
# Throughput against a VTE terminal on the same machine: `time cat` of the 50 MB mixed sample
# inside Debian's sakura under Xvfb, then the same file through our PTY session into the view
# (under the same Xvfb, and offscreen). Prints seconds and the ratio (VTE time / our time).
#
# Usage: bench/embedded_terminal/compare_with_vte.sh BUILD_DIR/bench_embedded_terminal [runs]
# Needs: xvfb-run, sakura (apt-get install sakura; for this comparison only).
set -euo pipefail

bench=${1:?path to bench_embedded_terminal}
runs=${2:-3}
command -v sakura >/dev/null || { echo "sakura is not installed (apt-get install sakura)" >&2; exit 1; }

work=$(mktemp -d /tmp/velmora-vte.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
"$bench" --write-sample "$work/sample.txt"

vte_times=()
ours_xcb=()
ours_offscreen=()
for ((i = 0; i < runs; i++)); do
    HOME="$work/home" xvfb-run -a -s "-screen 0 1600x1000x24" bash -c \
        "sakura -c 120 -r 40 -x \"bash -c '{ TIMEFORMAT=%R; time cat $work/sample.txt; } 2> $work/vte.txt'\"" \
        >/dev/null 2>&1
    vte_times+=("$(cat "$work/vte.txt")")
    ours_xcb+=("$(QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "$bench" \
        --benchmark_filter=BM_CatThroughView --benchmark_format=json 2>/dev/null |
        python3 -c 'import json,sys; r=[b for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type")=="iteration"]; print(sum(b["real_time"] for b in r)/len(r)/1000)')")
    ours_offscreen+=("$(QT_QPA_PLATFORM=offscreen "$bench" --benchmark_filter=BM_CatThroughView --benchmark_format=json 2>/dev/null |
        python3 -c 'import json,sys; r=[b for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type")=="iteration"]; print(sum(b["real_time"] for b in r)/len(r)/1000)')")
done

python3 - "${vte_times[*]}" "${ours_xcb[*]}" "${ours_offscreen[*]}" <<'PY'
import statistics, sys
vte, xcb, off = ([float(v) for v in arg.split()] for arg in sys.argv[1:4])
m = statistics.median
print(f"VTE (sakura, Xvfb): {m(vte):.2f} s   runs {vte}")
print(f"ours (Xvfb):        {m(xcb):.2f} s   runs {xcb}   ratio {m(vte)/m(xcb):.2f}x")
print(f"ours (offscreen):   {m(off):.2f} s   runs {off}   ratio {m(vte)/m(off):.2f}x")
PY
