# Test servers on loopback in temporary folders: PostgreSQL, MariaDB and a Secret Service.
# Sourced by scripts/test. Each start function exports the server's address for the tests.

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# Runs a command as another user when we are root (servers refuse to run as root).
as_user() {
    local user=$1; shift
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u "$user" -- "$@"
    else
        "$@"
    fi
}

server_user() { [[ $(id -u) -eq 0 ]] && echo "$1" || id -un; }

VELMORA_TEST_DB_USER=velmora
VELMORA_TEST_DB_PASSWORD=velmora-test

start_postgres() {
    local root=$1 bin
    bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
    local user; user=$(server_user postgres)
    mkdir -p "$root/pg/data" "$root/pg/socket"
    chown -R "$user" "$root/pg"
    chmod 700 "$root/pg/data"
    PG_PORT=$(free_port)
    PG_BIN=$bin PG_ROOT=$root/pg PG_USER=$user
    as_user "$user" "$bin/initdb" -D "$root/pg/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
        -E UTF8 --locale=C.UTF-8 >"$root/pg/initdb.log" 2>&1
    as_user "$user" "$bin/pg_ctl" -D "$root/pg/data" -l "$root/pg/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -c port=$PG_PORT -c unix_socket_directories=$root/pg/socket -c fsync=off" \
        start >/dev/null
    as_user "$user" psql -h "$root/pg/socket" -p "$PG_PORT" -U postgres -d postgres -qAt -v ON_ERROR_STOP=1 \
        -c "CREATE ROLE $VELMORA_TEST_DB_USER LOGIN SUPERUSER PASSWORD '$VELMORA_TEST_DB_PASSWORD'" >/dev/null
    export VELMORA_TEST_PG="postgres://$VELMORA_TEST_DB_USER:$VELMORA_TEST_DB_PASSWORD@127.0.0.1:$PG_PORT"
    echo "PostgreSQL on 127.0.0.1:$PG_PORT"
}

stop_postgres() {
    [[ -n "${PG_ROOT:-}" ]] || return 0
    as_user "$PG_USER" "$PG_BIN/pg_ctl" -D "$PG_ROOT/data" -m immediate stop >/dev/null 2>&1 || true
}

# Waits until the MariaDB at a socket answers; fails with its log when it stopped or took too long.
wait_mariadb() {
    local socket=$1 pid=$2 log=$3 tries=0
    until mariadb-admin --no-defaults --socket="$socket" -u root ping >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [[ $tries -gt 300 ]] || ! kill -0 "$pid" 2>/dev/null; then
            echo "MariaDB did not start:" >&2
            tail -n 30 "$log" >&2
            return 1
        fi
        sleep 0.1
    done
}

create_mariadb_users() {
    mariadb --no-defaults --socket="$1" -u root -e "
        CREATE USER '$VELMORA_TEST_DB_USER'@'%' IDENTIFIED BY '$VELMORA_TEST_DB_PASSWORD';
        GRANT ALL PRIVILEGES ON *.* TO '$VELMORA_TEST_DB_USER'@'%' WITH GRANT OPTION;
        CREATE USER '$VELMORA_TEST_DB_USER'@'localhost' IDENTIFIED BY '$VELMORA_TEST_DB_PASSWORD';
        GRANT ALL PRIVILEGES ON *.* TO '$VELMORA_TEST_DB_USER'@'localhost' WITH GRANT OPTION;
        FLUSH PRIVILEGES;"
}

# Two MariaDB servers from one installed data folder: the main one offers TLS with a throwaway
# self-signed certificate (VELMORA_TEST_MYSQL), a small second one offers none
# (VELMORA_TEST_MYSQL_PLAIN).
start_mariadb() {
    local root=$1
    local user; user=$(server_user mysql)
    mkdir -p "$root/my/data" "$root/my/run" "$root/my/tls" "$root/my-plain/run"
    MY_PORT=$(free_port)
    MY_PLAIN_PORT=$(free_port)
    MY_ROOT=$root/my
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost \
        -keyout "$root/my/tls/key.pem" -out "$root/my/tls/cert.pem" >"$root/my/tls/openssl.log" 2>&1
    chown -R "$user" "$root/my" "$root/my-plain"
    mariadb-install-db --no-defaults --user="$user" --datadir="$root/my/data" --auth-root-authentication-method=socket \
        >"$root/my/install.log" 2>&1
    cp -a "$root/my/data" "$root/my-plain/data"
    mariadbd --no-defaults --user="$user" --datadir="$root/my/data" --socket="$root/my/run/mysqld.sock" \
        --pid-file="$root/my/run/mysqld.pid" --port="$MY_PORT" --bind-address=127.0.0.1 \
        --innodb-flush-log-at-trx-commit=0 --skip-log-bin \
        --ssl-cert="$root/my/tls/cert.pem" --ssl-key="$root/my/tls/key.pem" >"$root/my/server.log" 2>&1 &
    MY_PID=$!
    mariadbd --no-defaults --user="$user" --datadir="$root/my-plain/data" --socket="$root/my-plain/run/mysqld.sock" \
        --pid-file="$root/my-plain/run/mysqld.pid" --port="$MY_PLAIN_PORT" --bind-address=127.0.0.1 \
        --innodb-flush-log-at-trx-commit=0 --skip-log-bin --innodb-buffer-pool-size=16M --skip-ssl \
        >"$root/my-plain/server.log" 2>&1 &
    MY_PLAIN_PID=$!
    wait_mariadb "$root/my/run/mysqld.sock" "$MY_PID" "$root/my/server.log"
    wait_mariadb "$root/my-plain/run/mysqld.sock" "$MY_PLAIN_PID" "$root/my-plain/server.log"
    create_mariadb_users "$root/my/run/mysqld.sock"
    create_mariadb_users "$root/my-plain/run/mysqld.sock"
    if [[ $(mariadb --no-defaults --socket="$root/my/run/mysqld.sock" -u root -N -e "SELECT @@have_ssl") != YES ]]; then
        echo "MariaDB did not take its TLS certificate:" >&2
        tail -n 30 "$root/my/server.log" >&2
        return 1
    fi
    export VELMORA_TEST_MYSQL="mysql://$VELMORA_TEST_DB_USER:$VELMORA_TEST_DB_PASSWORD@127.0.0.1:$MY_PORT"
    export VELMORA_TEST_MYSQL_PLAIN="mysql://$VELMORA_TEST_DB_USER:$VELMORA_TEST_DB_PASSWORD@127.0.0.1:$MY_PLAIN_PORT"
    echo "MariaDB on 127.0.0.1:$MY_PORT (TLS) and 127.0.0.1:$MY_PLAIN_PORT (no TLS)"
}

stop_mariadb() {
    local pid
    for pid in ${MY_PID:-} ${MY_PLAIN_PID:-}; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in ${MY_PID:-} ${MY_PLAIN_PID:-}; do
        wait "$pid" 2>/dev/null || true
    done
}
