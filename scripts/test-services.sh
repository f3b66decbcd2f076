#!/usr/bin/env bash
# Sourced by the test scripts: starts a real X display (Xvfb), a PulseAudio daemon with
# a null sink and a throw-away PostgreSQL cluster in private folders, exports where they
# are, and stops them on exit. The null sink plays at real-time pace, which the audio
# timing tests rely on.

services_dir=$(mktemp -d "${TMPDIR:-/tmp}/strumvale-services.XXXXXX")
services_pids=()

stop_test_services() {
  stop_test_postgresql
  for pid in "${services_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "${pulse_home:-}" ]; then
    HOME=$pulse_home XDG_RUNTIME_DIR=$services_dir/runtime pulseaudio --kill 2>/dev/null || true
  fi
  rm -rf "$services_dir"
}

start_test_services() {
  # X display: the server picks a free number itself and reports it, so that several
  # test runs on one machine never share or race for a display.
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -maxclients 1024 3> "$services_dir/display" \
    > "$services_dir/xvfb.log" 2>&1 &
  services_pids+=($!)
  for _ in $(seq 100); do [ -s "$services_dir/display" ] && break; sleep 0.1; done
  [ -s "$services_dir/display" ] || { cat "$services_dir/xvfb.log"; return 1; }
  export DISPLAY=":$(head -n 1 "$services_dir/display")"

  # Sound server: anonymous access, so tests with their own HOME still reach it.
  pulse_home=$services_dir/pulse-home
  mkdir -p "$pulse_home" "$services_dir/runtime"
  chmod 700 "$services_dir/runtime"
  HOME=$pulse_home XDG_RUNTIME_DIR=$services_dir/runtime pulseaudio --daemonize=yes \
    --exit-idle-time=-1 -n --load="module-null-sink sink_name=null" \
    --load="module-native-protocol-unix auth-anonymous=1" \
    > "$services_dir/pulse.log" 2>&1 || { cat "$services_dir/pulse.log"; return 1; }
  export PULSE_SERVER="unix:$services_dir/runtime/pulse/native"
  export XDG_RUNTIME_DIR=$services_dir/runtime
  for _ in $(seq 100); do [ -S "$services_dir/runtime/pulse/native" ] && break; sleep 0.1; done

  start_test_postgresql
}

# PostgreSQL refuses to run as root, so as root the cluster belongs to the unprivileged
# "postgres" user that Debian's package creates. It listens on a Unix socket in its own
# folder only, never on the network. Exports STRUMVALE_TEST_POSTGRESQL, a libpq URI.
pg_bin=${STRUMVALE_POSTGRESQL_BIN:-/usr/lib/postgresql/15/bin}
pg_dir=""

as_postgresql_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

start_test_postgresql() {
  [ -x "$pg_bin/initdb" ] || { echo "PostgreSQL is not installed ($pg_bin)"; return 1; }
  pg_dir=$(mktemp -d "${TMPDIR:-/tmp}/strumvale-postgresql.XXXXXX")
  [ "$(id -u)" -ne 0 ] || chown postgres: "$pg_dir"
  as_postgresql_owner "$pg_bin/initdb" -D "$pg_dir/data" -A trust -U strumvale \
    --encoding=UTF8 --locale=C > "$pg_dir/initdb.log" 2>&1 \
    || { cat "$pg_dir/initdb.log"; return 1; }
  as_postgresql_owner "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/log" -w \
    -o "-k $pg_dir -p 5432 -c listen_addresses='' -c max_connections=300" start \
    > "$pg_dir/pg_ctl.log" 2>&1 || { cat "$pg_dir/pg_ctl.log" "$pg_dir/log"; return 1; }
  export STRUMVALE_TEST_POSTGRESQL="postgresql://strumvale@/postgres?host=$pg_dir&port=5432"
}

stop_test_postgresql() {
  [ -n "$pg_dir" ] || return 0
  as_postgresql_owner "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w stop > /dev/null 2>&1 || true
  rm -rf "$pg_dir"
  pg_dir=""
}
