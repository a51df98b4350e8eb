#!/usr/bin/env bash
# Runs the sample-data benchmark and prints SeedWriter::write against its baseline: 100,000 rows
# into an accounts table and three linked tables with shifted ids, against the same rows as plain
# INSERTs of 50 rows in one transaction run by psql and mariadb (goal: at most 1.5x on each).
# Starts PostgreSQL and MariaDB in temporary folders unless VELMORA_TEST_PG and
# VELMORA_TEST_MYSQL already name servers.
# Usage: bench/seed/run.sh BUILD_DIR   (a RelWithDebInfo or Release build with bench_seed built)
set -euo pipefail

build=${1:?usage: bench/seed/run.sh BUILD_DIR}
source "$(dirname "$0")/../lib/db_servers.sh"

"$build/bench/seed/bench_seed" --benchmark_out="$work/seed.json" --benchmark_out_format=json

python3 - "$work/seed.json" <<'PY'
import json, sys

# Medians of the repetitions: the machine may be busy with other work.
out = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        out[b["run_name"].split("/iterations")[0]] = b["real_time"]
print()
for kind in ("postgres", "mysql"):
    ours, cli = out.get("seedWriter/" + kind), out.get("commandLine/" + kind)
    if ours and cli:
        print("SeedWriter::write of 100,000 rows on %s: %.0f ms, %.2fx the command-line client's %.0f ms (goal: at most 1.5x)"
              % (kind, ours, ours / cli, cli))
PY
