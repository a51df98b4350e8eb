#!/usr/bin/env bash
# Runs the branding benchmark and prints each figure against its baseline: icons from a 4096-pixel
# logo against ImageMagick's convert (the real one in /usr/bin) making the same sizes in one call,
# and a branding pass with nothing changed against cat of the same files.
# Usage: bench/branding/run.sh BUILD_DIR   (a build with bench_branding built)
set -euo pipefail

build=${1:?usage: bench/branding/run.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/velmora-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

export PATH="$root/tests/support/bin:$PATH"
export QT_QPA_PLATFORM=offscreen
"$build/bench/branding/bench_branding" --benchmark_out="$work/branding.json" --benchmark_out_format=json

python3 - "$work/branding.json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
def ratio(name, base, goal):
    r = runs[name] / runs[base]
    print(f"{name}: {runs[name]:.1f} ms vs {base}: {runs[base]:.1f} ms = {r:.2f}x (goal <= {goal}x)")
ratio("BM_IconsFromABigLogo", "BM_ConvertOfTheSameSizes", 1.5)
ratio("BM_WriteBrandingNothingChanged", "BM_CatOfTheSameFiles", 2.0)
PY
