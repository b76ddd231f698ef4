#!/usr/bin/env bash
# Measures the library's speed against the bare zlib, OpenSSL and libcurl
# work on the same bytes, small and large filings and on 1 to 8 threads, in
# one run:
#   scripts/bench.sh [tolma_speed options...]   (e.g. --sizes 1024,65536, --quick)
# Installs what is missing, builds build/x86-64 (RelWithDebInfo) and runs
# bench/speed's tolma_speed against a fresh local clearing service.
# Exit status: 0 all targets met, 1 a target missed, 2 usage or setup error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
TOLMA_BUILD_TARGETS="tolma tolma_speed clearing_service" "$root/scripts/build.sh" x86-64
build="$root/build/x86-64"
exec "$root/tests/languages/with_service.sh" "$build/tools/clearing_service/clearing_service" \
  "$root/certs/recipient-key.pem" -- "$build/bench/speed/tolma_speed" "$@"
