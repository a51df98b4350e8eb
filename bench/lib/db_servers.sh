# Sourced by the database benchmarks' run.sh. Leaves a scratch folder in $work and, unless
# VELMORA_TEST_PG and VELMORA_TEST_MYSQL already name servers, PostgreSQL and MariaDB started in
# it (their addresses exported as those variables). Both go when the script exits.
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d /tmp/velmora-bench.XXXXXX)
chmod 755 "$work"
bench_cleanup() {
    if [[ -n "${bench_started:-}" ]]; then
        stop_mariadb
        stop_postgres
    fi
    rm -rf "$work"
}
trap bench_cleanup EXIT

if [[ -z "${VELMORA_TEST_PG:-}" || -z "${VELMORA_TEST_MYSQL:-}" ]]; then
    source "$bench_root/scripts/lib/servers.sh"
    bench_started=1
    start_postgres "$work"
    start_mariadb "$work"
fi
