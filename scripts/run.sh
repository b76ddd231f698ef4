#!/usr/bin/env bash
# The main job: installs what is missing, builds the library for x86-64,
# starts the local clearing service on loopback and runs the example
# application, which builds a transfer document, protects it, files it with
# the service and prints the decrypted answer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" x86-64 >/dev/null
build="$root/build/x86-64"

# The application talks to the local service only; no proxy may come between.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

ready=$(mktemp)
"$build/tools/clearing_service/clearing_service" --key "$root/certs/recipient-key.pem" \
  --host 127.0.0.1 --port 0 >"$ready" &
service=$!
trap 'kill "$service" 2>/dev/null; wait "$service" 2>/dev/null; rm -f "$ready"' EXIT

# Wait (up to 10 s) for the service to say where it listens.
for _ in $(seq 100); do
  grep -q '^listening on ' "$ready" && break
  kill -0 "$service" 2>/dev/null || { echo "the clearing service did not start" >&2; exit 1; }
  sleep 0.1
done
address=$(sed -n 's/^listening on //p' "$ready")
[ -n "$address" ] || { echo "the clearing service did not start in time" >&2; exit 1; }
echo "clearing service listening on $address"

"$build/file_filing" "$build/src/exports/libtolma.so" "${address%:*}" "${address##*:}"
