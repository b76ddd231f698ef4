#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite for
# x86-64, for i386, and for x86-64 under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded test under ThreadSanitizer; checks
# the x86-64 install; then cross-builds the 32-bit and the 64-bit Windows DLL,
# runs their tests under Wine and makes and checks both Windows release kits.
# Warnings are errors in every build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

# The Windows dependencies (mingw-w64, Wine, OpenSSL and libcurl cross-built
# for both architectures) and then the two Windows trees are made meanwhile,
# at the lowest priority, so that they fill the time the Linux suites leave
# idle without slowing them. The Windows trees need the clearing service and
# the recording proxy of the x86-64 build, so they wait for its suite.
mkdir -p "$root/build"
windows_log="$root/build/windows-build.log"
x86_64_built="$root/build/x86-64-suite.done"
rm -f "$x86_64_built"
# A session of its own, so that a failure here stops all of it. Linux gives
# each session an equal share of the processors whatever its processes'
# nice values (autogroups), so the session itself is set to the lowest
# priority as well.
setsid -w nice -n 19 sh -c '
  echo 19 >/proc/self/autogroup 2>/dev/null || true
  "$1/scripts/install-windows-deps.sh" win32 && "$1/scripts/install-windows-deps.sh" win64 &&
  while [ ! -f "$2" ]; do sleep 2; done && "$1/scripts/test-windows.sh" --build-only' \
  sh "$root" "$x86_64_built" >"$windows_log" 2>&1 &
windows_build=$!
trap 'kill -- -"$windows_build" 2>/dev/null || true' EXIT

# The tests talk only to servers they start on loopback; no proxy from the
# environment may come between.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

jobs=$(nproc)
# run_suite NAME [cmake options...] [-- ctest options...]
run_suite() {
  local name=$1; shift
  local configure=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do configure+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  echo "=== $name"
  "$root/scripts/build.sh" "$name" "${configure[@]}"
  (cd "$root/build/$name" && ctest --output-on-failure -j "$jobs" --timeout 600 "$@")
}

run_suite x86-64
touch "$x86_64_built"
# The x86-64 build installed into a fresh prefix and consumed from there.
"$root/tests/packaging/check_linux_install.sh" "$root/build/x86-64"
# The speed program is built and run once in the x86-64 build (and built
# for Windows); the other builds leave it out.
run_suite i386 -DTOLMA_BUILD_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite x86-64-sanitize -DTOLMA_SANITIZE=address,undefined -DTOLMA_BUILD_BENCHMARKS=OFF
# Calls from several threads at once, under ThreadSanitizer: any report fails.
TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/threads/tsan.supp" \
TOLMA_BUILD_TARGETS="concurrency_tests clearing_service" \
  run_suite x86-64-thread -DTOLMA_SANITIZE=thread -- -L threads
echo "=== Windows builds"
wait "$windows_build" || { cat "$windows_log" >&2; exit 1; }
trap - EXIT
"$root/scripts/test-windows.sh"
