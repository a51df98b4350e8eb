#!/bin/sh
# Start-up benchmark: the studio against a bare Qt program showing one empty QMainWindow, both
# offscreen, each run RUNS times (default 15). Reports the median time to the first frame as the
# program measures it, the median wall-clock time and peak resident memory of the whole process
# (/usr/bin/time -v), and the studio's ratio and difference to the baseline.
#
#     bench/startup/run.sh BUILD_DIR [RUNS]
#
# Both run as a fresh user: HOME is an empty folder, so the login-shell PATH probe (step 3) costs
# what the shell itself costs. VELMORA_BENCH_REAL_HOME=1 keeps your HOME and its shell start-up
# files; VELMORA_BENCH_SKIP_SHELL_PROBE=1 leaves the probe out.
set -eu
build=${1:?usage: run.sh BUILD_DIR [RUNS]}
runs=${2:-15}
studio=$build/bench/startup/bench_startup_studio
bare=$build/bench/startup/bench_startup_bare
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
if [ -z "${VELMORA_BENCH_REAL_HOME:-}" ]; then
    export HOME="$work/home"
    mkdir -p "$HOME"
fi

median() { sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

measure() { # name binary
    : > "$work/$1.frame"; : > "$work/$1.wall"; : > "$work/$1.rss"
    i=0
    while [ "$i" -lt "$runs" ]; do
        /usr/bin/time -v "$2" > "$work/out" 2> "$work/time"
        sed -n 's/^first frame: \([0-9.]*\) ms$/\1/p' "$work/out" >> "$work/$1.frame"
        awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (k = 1; k <= n; k++) s = s * 60 + p[k]; print s * 1000 }' "$work/time" >> "$work/$1.wall"
        awk -F': ' '/Maximum resident set size/ { print $2 / 1024 }' "$work/time" >> "$work/$1.rss"
        i=$((i + 1))
    done
    cp "$work/out" "$work/$1.last"
}

measure bare "$bare"
measure studio "$studio"

bf=$(median < "$work/bare.frame"); sf=$(median < "$work/studio.frame")
bw=$(median < "$work/bare.wall"); sw=$(median < "$work/studio.wall")
br=$(median < "$work/bare.rss"); sr=$(median < "$work/studio.rss")
echo "runs: $runs (medians), offscreen"
printf '%-34s %12s %12s %10s\n' "" "bare Qt" "studio" "studio/bare"
printf '%-34s %9.1f ms %9.1f ms %9.2fx\n' "first frame (in-process, from main)" "$bf" "$sf" "$(echo "$sf / $bf" | bc -l)"
printf '%-34s %9.0f ms %9.0f ms %9.2fx\n' "whole process (wall clock)" "$bw" "$sw" "$(echo "$sw / $bw" | bc -l)"
printf '%-34s %9.1f MB %9.1f MB %+8.1f MB\n' "peak resident memory" "$br" "$sr" "$(echo "$sr - $br" | bc -l)"
echo "studio's last run, step by step:"
sed 's/^/  /' "$work/studio.last"
