#!/bin/sh
# Runs every fuzz target (or those named) for a bounded time, several at
# once, after fuzz/build.sh. Corpora, crash files and logs go under
# $TOLMA_FUZZ_WORK (default /tmp/fuzz): corpus/<target>, artifacts/<target>,
# logs/<target>.log. A run starts from the committed corpus
# (fuzz/corpus/<target>, copied in) and, on the first run, the seeds of
# make_seeds.sh; fuzz/minimise.sh folds what a run found back into the
# committed corpus.
#   fuzz/run.sh [target ...]
#   SECONDS_EACH=300 PARALLEL=6 fuzz/run.sh
# Crashes do not stop a target (fork mode, -ignore_crashes): every distinct
# crash is kept in artifacts/<target>.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${TOLMA_FUZZ_BUILD:-$ROOT/build/fuzz}/bin
WORK=${TOLMA_FUZZ_WORK:-/tmp/fuzz}
SECONDS_EACH=${SECONDS_EACH:-300}
PARALLEL=${PARALLEL:-6}
. "$ROOT/fuzz/targets.sh"
# The trace files of the settings and exports targets: a crashed or
# stopped worker leaves its folder there, not in /tmp.
mkdir -p "$WORK/tmp"
export TMPDIR="$WORK/tmp"
[ -d "$WORK/corpus" ] || "$ROOT/fuzz/make_seeds.sh" "$WORK/corpus"
if [ $# -eq 0 ]; then
  # shellcheck disable=SC2086
  set -- $TARGETS
fi

for target in "$@"; do
  mkdir -p "$WORK/corpus/$target" "$WORK/artifacts/$target" "$WORK/logs"
  if [ -d "$ROOT/fuzz/corpus/$target" ]; then
    cp "$ROOT/fuzz/corpus/$target"/* "$WORK/corpus/$target/" 2>/dev/null || true
  fi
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
