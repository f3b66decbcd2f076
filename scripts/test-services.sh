#!/usr/bin/env bash
# Sourced by the test scripts: starts a real X display (Xvfb) and a PulseAudio daemon
# with a null sink in private folders, exports where they are, and stops them on exit.
# The null sink plays at real-time pace, which the audio timing tests rely on.

services_dir=$(mktemp -d "${TMPDIR:-/tmp}/strumvale-services.XXXXXX")
services_pids=()

stop_test_services() {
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
}
