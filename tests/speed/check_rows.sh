#!/usr/bin/env bash
# Runs a tolma_speed command (at 1 KiB, verdict off) and passes when it exits
# with 0, every path printed its row, and no case failed:
#   check_rows.sh COMMAND [ARGS...]
set -uo pipefail
out=$("$@")
status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] || { echo "exit status $status" >&2; exit 1; }
if grep -q 'FAILED' <<<"$out"; then
  echo "a case failed" >&2
  exit 1
fi
rows=('^send +1 KiB +library .* floor .*x' '^answer +1 KiB +library' '^transfer +1 KiB +library'
      '^peak memory send +1 KiB' '^peak memory answer +1 KiB' '^peak memory transfer +1 KiB'
      '^keygen +RSA-2048 +library')
for path in send answer decode transfer; do
  for threads in '1 thread' '2 threads'; do
    rows+=("^threads +$path +1 KiB +$threads +library +[0-9]+/s .* CPU .*x +floor +[0-9]+/s .* CPU .*x$")
  done
done
rows+=('\(verdict off\)$')
for row in "${rows[@]}"; do
  if ! grep -Eq -- "$row" <<<"$out"; then
    echo "no row matching: $row" >&2
    exit 1
  fi
done
