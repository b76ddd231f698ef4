#!/bin/sh
# Rebuilds the committed corpora: for each target (default: all), merges
# the committed corpus, fresh seeds of make_seeds.sh and what fuzz runs left
# in $TOLMA_FUZZ_WORK/corpus/<target> into a fresh folder with libFuzzer's
# -merge=1 (the smallest set of inputs that keeps every feature reached),
# and puts that folder in place of fuzz/corpus/<target>. Needs the
# libFuzzer builds of fuzz/build.sh.
#   fuzz/build.sh && SECONDS_EACH=90 fuzz/run.sh && fuzz/minimise.sh [target ...]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${TOLMA_FUZZ_BUILD:-$ROOT/build/fuzz}/bin
WORK=${TOLMA_FUZZ_WORK:-/tmp/fuzz}
. "$ROOT/fuzz/targets.sh"
if [ $# -eq 0 ]; then
  # shellcheck disable=SC2086
  set -- $TARGETS
fi
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
# The trace files of the settings and exports targets, which a merge's
# worker processes may leave behind, go there too.
export TMPDIR="$SCRATCH"
"$ROOT/fuzz/make_seeds.sh" "$SCRATCH/seeds" >/dev/null

for target in "$@"; do
  fresh="$SCRATCH/merged/$target"
  mkdir -p "$fresh"
  inputs="$SCRATCH/seeds/$target"
  [ -d "$ROOT/fuzz/corpus/$target" ] && inputs="$inputs $ROOT/fuzz/corpus/$target"
  [ -d "$WORK/corpus/$target" ] && inputs="$inputs $WORK/corpus/$target"
  # shellcheck disable=SC2046,SC2086
  "$BIN/${target}_fuzzer" -merge=1 $(options "$target") -timeout=10 -rss_limit_mb=4096 \
    "$fresh" $inputs > "$SCRATCH/$target.log" 2>&1 || { cat "$SCRATCH/$target.log" >&2; exit 1; }
  rm -rf "$ROOT/fuzz/corpus/$target"
  mkdir -p "$ROOT/fuzz/corpus"
  cp -r "$fresh" "$ROOT/fuzz/corpus/$target"
  echo "$target: $(ls "$fresh" | wc -l) inputs, $(cat "$fresh"/* | wc -c) bytes"
done
