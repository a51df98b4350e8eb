#!/usr/bin/env bash
# Runs the scaffold benchmark and prints each figure against its baseline. The first build uses
# the flutter stand-in of the tests and npm's cache (VELMORA_NPM_CACHE, as scripts/test sets it).
# Usage: bench/scaffold/run.sh BUILD_DIR   (a release build with bench_scaffold built)
set -euo pipefail

build=${1:?usage: bench/scaffold/run.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/velmora-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

export PATH="$root/tests/support/bin:$PATH"
export npm_config_cache=${VELMORA_NPM_CACHE:-$HOME/.cache/velmora/npm}
export npm_config_prefer_offline=true npm_config_update_notifier=false
export VELMORA_FAKE_FLUTTER_LOG=/dev/null

# Warm the cache once, so both sides find every package there.
"$build/bench/scaffold/bench_scaffold" --benchmark_filter=NpmInstall >/dev/null
"$build/bench/scaffold/bench_scaffold" --benchmark_out="$work/scaffold.json" --benchmark_out_format=json

python3 - "$work/scaffold.json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
def ratio(name, base, goal):
    r = runs[name] / runs[base]
    print(f"{name}: {runs[name]:.1f} ms vs {base}: {runs[base]:.1f} ms = {r:.2f}x (goal <= {goal}x)")
ratio("BM_SchemaFilesAllChanged", "BM_AtomicWritesOfTheSameBytes", 1.5)
ratio("BM_SchemaFilesNothingChanged", "BM_CatOfTheSameFiles", 2.0)
ratio("BM_ScaffoldAll", "BM_NpmInstallOfTheSamePackage", 1.2)
PY
