#!/bin/sh
# Workspace benchmark on a large project, offscreen and under Xvfb (xcb):
#  1. the first painted frame of the workspace screen with 200 written pages, 100 tables and
#     2,000 problems, against the same project without pages (plan view), and against the project
#     with only the shown page (page view): medians of RUNS rounds (default 11), and the ratios;
#  2. the UI thread while generateAll() writes PAGES planned pages (default 200) against the local
#     service's instant answers: medians over RUNS runs of the longest gap and the 99th percentile
#     of the gaps between ticks of a 1 ms timer (WRITING_RUNS, default 5, as each run takes a
#     while).
#
#     bench/workspace/run.sh BUILD_DIR [RUNS] [PAGES]
#
# VELMORA_BENCH_SLOWEST=N adds the N longest event deliveries of the last writing run.
# VELMORA_BENCH_ONLY=frame or =writing runs one part.
set -eu
build=$(cd "${1:?usage: run.sh BUILD_DIR [RUNS] [PAGES]}" && pwd)
runs=${2:-11}
pages=${3:-200}
writing_runs=${WRITING_RUNS:-5}
only=${VELMORA_BENCH_ONLY:-}
frame=$build/bench/workspace/bench_workspace_frame
writing=$build/bench/workspace/bench_workspace_writing
export VELMORA_SERVICE_BINARY=$build/service/velmora-service
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export HOME="$work/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"

median() { sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# The median of one step of one variant: step is "controller", "first paint", ...
step() { # file variant step
    sed -n "s/^round [0-9]* $2: .*$3 \([0-9.]*\) ms.*/\1/p" "$1" | median
}

report_frame() { # file
    echo "medians of $runs rounds, ms from the making of the controller:"
    printf '  %-10s %10s %9s %9s %9s %12s %9s\n' variant controller problems page show "first paint" painted
    for v in plan-200 plan-0 page-200 page-1; do
        printf '  %-10s %10.2f %9.2f %9.2f %9.2f %12.2f %9.2f\n' "$v" "$(step "$1" $v controller)" \
            "$(step "$1" $v problems)" "$(step "$1" $v page)" "$(step "$1" $v show)" \
            "$(step "$1" $v 'first paint')" "$(step "$1" $v painted)"
    done
    for pair in "plan-200 plan-0" "page-200 page-1"; do
        set -- "$1" $pair
        printf '  %s / %s: first paint %.2fx, painted %.2fx\n' "$2" "$3" \
            "$(echo "$(step "$1" "$2" 'first paint') / $(step "$1" "$3" 'first paint')" | bc -l)" \
            "$(echo "$(step "$1" "$2" painted) / $(step "$1" "$3" painted)" | bc -l)"
    done
}

report_writing() { # file
    printf '  pages written (last run): %s\n' "$(sed -n 's/^pages: \(.*\)/\1/p' "$1" | tail -1)"
    printf '  longest gap: %.2f ms (median of %d runs; worst %.2f ms)\n' \
        "$(sed -n 's/^longest gap: \([0-9.]*\) ms/\1/p' "$1" | median)" "$writing_runs" \
        "$(sed -n 's/^longest gap: \([0-9.]*\) ms/\1/p' "$1" | sort -n | tail -1)"
    printf '  p99 gap:     %.2f ms (median)\n' "$(sed -n 's/^p99 gap: \([0-9.]*\) ms/\1/p' "$1" | median)"
    printf '  ticks over 16 ms: %s (median)\n' "$(sed -n 's/^ticks: .*over 16 ms: \([0-9]*\)/\1/p' "$1" | median)"
    grep -E '^(error toast|slow delivery)' "$1" | tail -n 40 | sed 's/^/  /' || true
}

writing_runs_on() { # platform-command...
    : > "$work/writing.out"
    i=0
    while [ "$i" -lt "$writing_runs" ]; do
        "$@" "$writing" "$pages" >> "$work/writing.out"
        i=$((i + 1))
    done
}

if [ "$only" != writing ]; then
    echo "== first painted frame, offscreen"
    QT_QPA_PLATFORM=offscreen "$frame" "$runs" > "$work/frame-offscreen.out"
    report_frame "$work/frame-offscreen.out"
    echo "== first painted frame, xcb under Xvfb"
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$frame" "$runs" > "$work/frame-xcb.out"
    report_frame "$work/frame-xcb.out"
fi
if [ "$only" != frame ]; then
    echo "== UI thread while $pages pages are written, offscreen"
    writing_runs_on env QT_QPA_PLATFORM=offscreen
    report_writing "$work/writing.out"
    echo "== UI thread while $pages pages are written, xcb under Xvfb"
    writing_runs_on env QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24"
    report_writing "$work/writing.out"
fi
