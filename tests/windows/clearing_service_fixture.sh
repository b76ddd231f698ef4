#!/bin/sh
# Starts and stops the Linux build's local clearing service on 127.0.0.1 for
# the Windows tests, which run under Wine and reach it through the host's
# loopback. The service's output goes to a file, not to CTest's pipes, so
# CTest does not wait for it.
#   clearing_service_fixture.sh start STATE_DIR SERVICE KEY
#   clearing_service_fixture.sh stop STATE_DIR
set -eu
state=$2
case $1 in
  start)
    mkdir -p "$state"
    # A service left from an earlier run (a repeated test) goes first.
    [ -f "$state/pid" ] && kill "$(cat "$state/pid")" 2>/dev/null || true
    rm -f "$state/address" "$state/pid"
    setsid "$3" --key "$4" --host 127.0.0.1 --port 0 >"$state/service.out" 2>&1 </dev/null &
    echo $! >"$state/pid"
    for _ in $(seq 100); do
      grep -q '^listening on ' "$state/service.out" && break
      sleep 0.1
    done
    sed -n 's/^listening on //p' "$state/service.out" >"$state/address"
    [ -s "$state/address" ] || { cat "$state/service.out"; exit 1; }
    ;;
  stop)
    [ -f "$state/pid" ] && kill "$(cat "$state/pid")" 2>/dev/null || true
    rm -f "$state/pid"
    ;;
esac
