#!/usr/bin/env bash
# The generated API against a bare Express app importing the same packages:
#   start-up to the listening line, with 50 page route files and 100 models (median of 7 starts);
#   requests per second on GET /api/health and GET /api/auth/me, 32 keep-alive connections, the
#   rate limits on but never tripped.
# Starts PostgreSQL in a temporary folder unless VELMORA_TEST_PG names a server. Uses the tests'
# Node packages (build/<preset>/node-tools, installed by the node_tools test).
# Usage: bench/api_shell/run.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: bench/api_shell/run.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/bench/api_shell"
tools="$build/node-tools/node_modules"
[ -d "$tools" ] || { echo "No $tools: run the node_tools test first." >&2; exit 1; }
work=$(mktemp -d /tmp/velmora-bench.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "${started:-}" ] && stop_postgres
    rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${VELMORA_TEST_PG:-}" ]; then
    source "$root/scripts/lib/servers.sh"
    started=1
    start_postgres "$work" >/dev/null
fi
db=bench_api_$RANDOM
psql "$VELMORA_TEST_PG/postgres" -qc "CREATE DATABASE $db"
psql "$VELMORA_TEST_PG/$db" -qc "CREATE TABLE users (id SERIAL PRIMARY KEY, email VARCHAR(200) NOT NULL, password_hash VARCHAR(100) NOT NULL, name VARCHAR(100));
  INSERT INTO users (email, password_hash, name) VALUES ('ann@example.com', 'x', 'Ann')"
for i in $(seq -w 1 99); do
    psql "$VELMORA_TEST_PG/$db" -qc "CREATE TABLE t_$i (id SERIAL PRIMARY KEY, user_id INT REFERENCES users(id), field_0 VARCHAR(100))"
done

"$build/bench/api_shell/bench_api_shell_prepare" "$work/gen"
mkdir -p "$work/bare"
cp "$here/bare_server.mjs" "$work/bare/server.mjs"
printf '{ "type": "module" }\n' > "$work/bare/package.json"
ln -s "$tools" "$work/gen/api/node_modules"
ln -s "$tools" "$work/bare/node_modules"

secret=$(node -e "console.log(require('crypto').randomBytes(24).toString('hex'))")
url=${VELMORA_TEST_PG#postgres://}
settings="DB_HOST=${url#*@}
DB_USER=${url%%:*}
DB_PASSWORD=$(echo "${url%@*}" | cut -d: -f2)
DB_NAME=$db
JWT_SECRET=$secret
RATE_LIMIT_PER_MINUTE=100000000
AUTH_RATE_LIMIT=100000000
CODE_RATE_LIMIT=100000000"
settings=$(echo "$settings" | sed -e 's/^DB_HOST=\(.*\):\([0-9]*\)$/DB_HOST=\1\nDB_PORT=\2/')
# The scaffold wrote the generated API's .env; the bench's settings win.
echo "$settings" >> "$work/gen/api/.env"
echo "$settings" > "$work/bare/.env"

port=18600
start() { # folder entry port -> pid; waits for the listening line
    local folder=$1 entry=$2 port=$3
    (cd "$folder" && PORT=$port exec node "$entry" > "$work/out.$port" 2>&1) &
    local pid=$!
    until grep -q "listening" "$work/out.$port"; do
        kill -0 "$pid" 2>/dev/null || { cat "$work/out.$port" >&2; exit 1; }
        sleep 0.005
    done
    echo "$pid"
}
gen_start=$(node "$here/startup.mjs" "$work/gen/api" src/server.js 18590)
bare_start=$(node "$here/startup.mjs" "$work/bare" server.mjs 18591)

token=$(cd "$work/bare" && node --input-type=module -e "import jwt from 'jsonwebtoken'; console.log(jwt.sign({ id: 1, email: 'ann@example.com', name: 'Ann', role: null }, '$secret', { algorithm: 'HS256' }))")
gen_port=$((port + 1)); bare_port=$((port + 2))
gen_pid=$(start "$work/gen/api" src/server.js "$gen_port"); pids+=("$gen_pid")
bare_pid=$(start "$work/bare" server.mjs "$bare_port"); pids+=("$bare_pid")
rate() { node "$here/load.mjs" "$1" "${2:-}" | python3 -c 'import json,sys; r=json.load(sys.stdin); assert r["failed"]==0, r; print(round(r["rate"]))'; }
gen_health=$(rate "http://127.0.0.1:$gen_port/api/health")
bare_health=$(rate "http://127.0.0.1:$bare_port/api/health")
gen_me=$(rate "http://127.0.0.1:$gen_port/api/auth/me" "$token")
bare_me=$(rate "http://127.0.0.1:$bare_port/api/auth/me" "$token")

python3 - "$gen_start" "$bare_start" "$gen_health" "$bare_health" "$gen_me" "$bare_me" <<'PY'
import sys
gs, bs, gh, bh, gm, bm = map(float, sys.argv[1:])
print(f"start-up: {gs:.0f} ms vs bare {bs:.0f} ms = {gs / bs:.2f}x (goal <= 1.5x)")
print(f"GET /api/health: {gh:.0f} req/s vs bare {bh:.0f} req/s = {gh / bh:.2f}x (goal >= 0.7x)")
print(f"GET /api/auth/me: {gm:.0f} req/s vs bare {bm:.0f} req/s = {gm / bm:.2f}x (goal >= 0.7x)")
PY
