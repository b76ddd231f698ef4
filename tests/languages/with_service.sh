#!/usr/bin/env bash
# Runs one command against a freshly started local clearing service:
#   with_service.sh SERVICE KEY [SERVICE_OPTION...] -- COMMAND [ARGS...]
# starts SERVICE on 127.0.0.1 with a free port (and the options given, e.g.
# --fault refuse), waits until it listens, runs COMMAND ARGS... HOST PORT,
# stops the service and exits with the command's status. The service never
# outlives this script.
set -euo pipefail
usage() { echo "usage: $0 SERVICE KEY [SERVICE_OPTION...] -- COMMAND [ARGS...]" >&2; exit 2; }
[ $# -ge 2 ] || usage
service=("$1" --key "$2" --host 127.0.0.1 --port 0)
shift 2
while [ $# -gt 0 ] && [ "$1" != -- ]; do service+=("$1"); shift; done
[ $# -ge 2 ] || usage
shift

# The examples talk to the local service only; no proxy may come between.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# The service's output goes to a file: a pipe held open by it would keep the
# test runner waiting.
output=$(mktemp)
pid=
command_pid=
stop() {
  if [ -n "$command_pid" ]; then
    kill -- "-$command_pid" 2>/dev/null || true
    wait "$command_pid" 2>/dev/null || true
  fi
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -f "$output"
}
trap stop EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

"${service[@]}" >"$output" 2>&1 </dev/null &
pid=$!

# Up to 10 s for the line that says where it listens.
address=
for _ in $(seq 100); do
  address=$(sed -n 's/^listening on //p' "$output")
  [ -n "$address" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$address" ]; then
  echo "the clearing service did not start:" >&2
  cat "$output" >&2
  exit 1
fi

# In the background, so that a signal to this script is handled at once,
# and in a process group of its own, so that stopping it reaches whatever it
# started (mono under cmake -E env, for one).
set -m
"$@" "${address%:*}" "${address##*:}" &
command_pid=$!
set +m
status=0
wait "$command_pid" || status=$?
command_pid=
if [ "$status" -ne 0 ]; then
  echo "the clearing service said:" >&2
  cat "$output" >&2
fi
exit "$status"
