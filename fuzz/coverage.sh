#!/bin/sh
# Line coverage of the library reached by each target's corpus: runs the
# COVERAGE=1 builds over $TOLMA_FUZZ_WORK/corpus/<target> and prints
# llvm-cov's summary for the library sources (report files in
# $TOLMA_FUZZ_WORK/coverage/<target>.txt).
#   COVERAGE=1 fuzz/build.sh && fuzz/coverage.sh [target ...]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${TOLMA_FUZZ_BUILD:-$ROOT/build/fuzz}/coverage/bin
WORK=${TOLMA_FUZZ_WORK:-/tmp/fuzz}
PROFDATA=$(command -v llvm-profdata-14 || command -v llvm-profdata)
COV=$(command -v llvm-cov-14 || command -v llvm-cov)
mkdir -p "$WORK/coverage"
if [ $# -eq 0 ]; then
  set -- $(cd "$BIN" && ls | sed 's/_fuzzer$//')
fi
for target in "$@"; do
  raw="$WORK/coverage/$target.profraw"
  LLVM_PROFILE_FILE="$raw" "$BIN/${target}_fuzzer" -runs=0 "$WORK/corpus/$target" >/dev/null 2>&1 || true
  "$PROFDATA" merge -sparse "$raw" -o "$WORK/coverage/$target.profdata"
  "$COV" report "$BIN/${target}_fuzzer" -instr-profile="$WORK/coverage/$target.profdata" \
    "$ROOT/src" > "$WORK/coverage/$target.txt"
  "$COV" show "$BIN/${target}_fuzzer" -instr-profile="$WORK/coverage/$target.profdata" \
    "$ROOT/src" > "$WORK/coverage/$target.lines.txt"
  echo "== $target"
  grep -v "^-\|^Filename\|^$" "$WORK/coverage/$target.txt" | awk '$10 != "-" {print $1, "lines", $(NF-3), "branches", $NF}' | \
    sed "s|$ROOT/src/||"
done
