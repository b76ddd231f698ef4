#!/bin/sh
# Runs every fuzz target (or those named) for a bounded time, several at
# once, after fuzz/build.sh. Corpora, crash files and logs go under
# $TOLMA_FUZZ_WORK (default /tmp/fuzz): corpus/<target>, artifacts/<target>,
# logs/<target>.log. Seeds are made on the first run (make_seeds.sh).
#   fuzz/run.sh [target ...]
#   SECONDS_EACH=300 PARALLEL=8 fuzz/run.sh
# Crashes do not stop a target (fork mode, -ignore_crashes): every distinct
# crash is kept in artifacts/<target>.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${TOLMA_FUZZ_BUILD:-$ROOT/build/fuzz}/bin
WORK=${TOLMA_FUZZ_WORK:-/tmp/fuzz}
SECONDS_EACH=${SECONDS_EACH:-300}
PARALLEL=${PARALLEL:-8}
[ -d "$WORK/corpus" ] || "$ROOT/fuzz/make_seeds.sh" "$WORK/corpus"
if [ $# -eq 0 ]; then
  set -- base64 gunzip read_transfer_xml read_transfer_der transport_key_decode send_document sig_user \
         escape_xml transfer_document tolma_string certificate_version
fi

# Options per target: the slow ones (real RSA per run) get a run cap too.
options() {
  case $1 in
    base64 | tolma_string | certificate_version) echo "-max_len=4096" ;;
    gunzip) echo "-max_len=16385" ;;
    read_transfer_xml) echo "-max_len=8192 -dict=$ROOT/fuzz/markers.dict" ;;
    read_transfer_der) echo "-max_len=8192 -dict=$ROOT/fuzz/der.dict" ;;
    transport_key_decode) echo "-max_len=8192 -dict=$ROOT/fuzz/markers.dict" ;;
    send_document | sig_user) echo "-max_len=4096 -runs=200000 -dict=$ROOT/fuzz/markers.dict" ;;
    *) echo "-max_len=4096 -dict=$ROOT/fuzz/markers.dict" ;;
  esac
}

for target in "$@"; do
  mkdir -p "$WORK/corpus/$target" "$WORK/artifacts/$target" "$WORK/logs"
  echo "$target $(options "$target")"
done | xargs -P "$PARALLEL" -L 1 sh -c '
  target=$1; shift
  "'"$BIN"'/${target}_fuzzer" "$@" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time='"$SECONDS_EACH"' -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="'"$WORK"'/artifacts/$target/" "'"$WORK"'/corpus/$target" \
    > "'"$WORK"'/logs/$target.log" 2>&1 || true
  echo "$target: $(grep -c "^==.*ERROR\|deadly signal\|oracle failed" "'"$WORK"'/logs/$target.log") crash reports, \
$(ls "'"$WORK"'/artifacts/$target" | wc -l) artifacts, $(grep -E "cov:" "'"$WORK"'/logs/$target.log" | tail -n 1)"
' sh
