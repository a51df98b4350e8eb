#!/usr/bin/env bash
# Runs the database benchmarks and prints each against its baseline:
#   splitSqlStatements on a 50 MB script against a plain scan for ";" over the same text, and
#   readSchema on 300 tables against the same catalog queries run with psql and mariadb.
# Starts PostgreSQL and MariaDB in temporary folders unless VELMORA_TEST_PG and
# VELMORA_TEST_MYSQL already name servers.
# Usage: bench/db/run.sh BUILD_DIR   (a RelWithDebInfo or Release build with bench_sql_split
#        and bench_read_schema built)
set -euo pipefail

build=${1:?usage: bench/db/run.sh BUILD_DIR}
source "$(dirname "$0")/../lib/db_servers.sh"

"$build/bench/db/bench_sql_split" --benchmark_out="$work/split.json" --benchmark_out_format=json
"$build/bench/db/bench_read_schema" --benchmark_out="$work/schema.json" --benchmark_out_format=json

python3 - "$work/split.json" "$work/schema.json" <<'PY'
import json, sys

# Medians of the repetitions: the machine may be busy with other work.
def medians(path, key):
    out = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            out[b["run_name"].split("/min_time")[0]] = b[key]
    return out

split = medians(sys.argv[1], "cpu_time")
rate = medians(sys.argv[1], "bytes_per_second")
scan = split["plainSemicolonScan"]
print()
print("splitSqlStatements: %.0f MB/s, %.1fx the plain scan (goal: at most 5x)"
      % (rate["splitSqlStatements"] / 1e6, split["splitSqlStatements"] / scan))
print("  its scanner alone: %.0f MB/s, %.1fx the plain scan" % (rate["splitScanOnly"] / 1e6, split["splitScanOnly"] / scan))
schema = medians(sys.argv[2], "real_time")
for kind in ("postgres", "mysql"):
    ours, cli = schema.get("readSchema/" + kind), schema.get("commandLine/" + kind)
    if ours and cli:
        print("readSchema on %s: %.0f ms, %.2fx the command-line client's %.0f ms (goal: at most 1.5x)"
              % (kind, ours, ours / cli, cli))
PY
