#!/usr/bin/env bash
# The main job: installs what is missing, builds the library and the `tolma`
# tool for x86-64, starts the local clearing service on loopback and files
# the made-up monthly return in examples/filings/ with it, step by step:
# a transport key, the filing (build, seal, send, verdict), and the notice
# the service enveloped for that transport key.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
TOLMA_BUILD_TARGETS="tolma tolma_cli clearing_service" "$root/scripts/build.sh" x86-64 >/dev/null
build="$root/build/x86-64"
tolma="$build/tools/cli/tolma"

# The header values below are typed in UTF-8; the tool converts them to the
# documents' ISO-8859-15.
export LC_ALL=C.UTF-8
# The filing goes to the local service only; no proxy may come between.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

work=$(mktemp -d)
ready="$work/service.out"
"$build/tools/clearing_service/clearing_service" --key "$root/certs/recipient-key.pem" \
  --host 127.0.0.1 --port 0 >"$ready" &
service=$!
trap 'kill "$service" 2>/dev/null; wait "$service" 2>/dev/null; rm -rf "$work"' EXIT

# Wait (up to 10 s) for the service to say where it listens.
for _ in $(seq 100); do
  grep -q '^listening on ' "$ready" && break
  kill -0 "$service" 2>/dev/null || { echo "the clearing service did not start" >&2; exit 1; }
  sleep 0.1
done
address=$(sed -n 's/^listening on //p' "$ready")
[ -n "$address" ] || { echo "the clearing service did not start in time" >&2; exit 1; }
echo "== local clearing service listening on $address"

# Documents are ISO-8859-15 bytes; shown here in the terminal's UTF-8.
show() { iconv -f ISO-8859-15 -t UTF-8 "$1"; echo; }

echo "== the data part to file: examples/filings/monthly-return.xml"
show "$root/examples/filings/monthly-return.xml"

echo "== a transport key, so that the service can envelop a notice for it"
"$tolma" keygen --cn "Kühn Buchhaltung" --org "Gebrüder Kühn & Söhne OHG" --country DE \
  --email buchhaltung@example.invalid --cert-out "$work/transport.cert" --key-out "$work/transport.key"
echo "certificate: $(wc -c <"$work/transport.cert") bytes; private key: mode $(stat -c %a "$work/transport.key")"

echo "== filing it"
status=0
"$tolma" file "$root/examples/filings/monthly-return.xml" \
  --verfahren Meldung --datenart Monatsbericht --vorgang send-Auth \
  --testmerker 482913706 --herstellerid 48213 \
  --datenlieferant "Gebrüder Kühn & Söhne OHG" \
  --transportschluessel "$work/transport.cert" \
  --target "$address/Varnek2/EMS" --out "$work/answer.xml" || status=$?

echo "== the decrypted answer"
show "$work/answer.xml"

echo "== the notice in the answer, opened with the transport key"
"$tolma" open "$work/answer.xml" --cert "$work/transport.cert" --key "$work/transport.key" \
  --out "$work/notice.xml"
show "$work/notice.xml" | grep -o '<Nutzdaten>.*</Nutzdaten>'
exit "$status"
