#!/bin/sh
# Starts and stops a server program of the Linux build (the local clearing
# service, the recording proxy) on 127.0.0.1 for the Windows tests, which run
# under Wine and reach it through the host's loopback. The server prints
# "listening on HOST:PORT"; HOST:PORT is left in STATE_DIR/address. Its
# output goes to a file, not to CTest's pipes, so CTest does not wait for it.
#   host_server_fixture.sh start STATE_DIR PROGRAM [ARGUMENTS...]
#   host_server_fixture.sh stop STATE_DIR
set -eu
action=$1
state=$2
shift 2
case $action in
  start)
    mkdir -p "$state"
    # A server left from an earlier run (a repeated test) goes first.
    [ -f "$state/pid" ] && kill "$(cat "$state/pid")" 2>/dev/null || true
    # Its output file is made anew before it starts, so that the line an
    # earlier server wrote cannot be taken for this one's.
    rm -f "$state/address" "$state/pid"
    : >"$state/server.out"
    setsid "$@" >>"$state/server.out" 2>&1 </dev/null &
    server=$!
    echo "$server" >"$state/pid"
    for _ in $(seq 100); do
      sed -n 's/^listening on //p' "$state/server.out" >"$state/address"
      [ -s "$state/address" ] && break
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    [ -s "$state/address" ] || { cat "$state/server.out"; exit 1; }
    ;;
  stop)
    [ -f "$state/pid" ] && kill "$(cat "$state/pid")" 2>/dev/null || true
    rm -f "$state/pid"
    ;;
esac
