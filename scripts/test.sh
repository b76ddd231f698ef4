#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite for
# x86-64 (with the suites of the Python, .NET and Pascal bindings), for i386, and for x86-64 under AddressSanitizer and
# UndefinedBehaviorSanitizer (with clang, which also builds and briefly runs
# the libFuzzer targets), the threaded test under ThreadSanitizer; checks
# the x86-64 install; then cross-builds the 32-bit and the 64-bit Windows DLL,
# runs their tests under Wine and makes and checks both Windows release kits.
# Warnings are errors in every build, and the sources must be laid out as
# .clang-format says.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

# The Windows dependencies (mingw-w64, Wine, OpenSSL and libcurl cross-built
# for both architectures) are made meanwhile, in a session of their own. Linux
# shares the processors between sessions (nice values count only within
# one), so the two fill each other's idle time: curl's configure runs on one
# processor, the suites wait on servers and timeouts. On two processors that
# is about three minutes less than making them afterwards.
mkdir -p "$root/build"
windows_deps_log="$root/build/windows-deps.log"
# A failure of the suites stops the whole session.
setsid sh -c '"$1/scripts/install-windows-deps.sh" win32 && "$1/scripts/install-windows-deps.sh" win64' \
  sh "$root" >"$windows_deps_log" 2>&1 &
windows_deps=$!
trap 'kill -- -"$windows_deps" 2>/dev/null || true' EXIT

# The tests talk only to servers they start on loopback; no proxy from the
# environment may come between.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# Every C and C++ source laid out as .clang-format says (under a second).
(cd "$root" && git ls-files -z '*.c' '*.cpp' '*.h' ':!fuzz/corpus' | xargs -0 clang-format --dry-run --Werror)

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
# The x86-64 build installed into a fresh prefix and consumed from there.
"$root/tests/packaging/check_linux_install.sh" "$root/build/x86-64"
# The speed program is built and run once in the x86-64 build (and built
# for Windows); the other builds leave it out.
run_suite i386 -DTOLMA_BUILD_BENCHMARKS=OFF
# The sanitizer build is clang's (scripts/build.sh), so that clang's
# warnings are errors too; it also links every fuzz target with libFuzzer
# (from the objects the corpus replays use) and runs each for a second.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite x86-64-sanitize -DTOLMA_SANITIZE=fuzzer-no-link,address,undefined -DTOLMA_BUILD_FUZZERS=ON \
  -DTOLMA_BUILD_BENCHMARKS=OFF
# Calls from several threads at once, under ThreadSanitizer: any report fails.
TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/threads/tsan.supp" \
TOLMA_BUILD_TARGETS="concurrency_tests clearing_service" \
  run_suite x86-64-thread -DTOLMA_SANITIZE=thread -- -L threads
echo "=== Windows dependencies"
wait "$windows_deps" || { cat "$windows_deps_log" >&2; exit 1; }
trap - EXIT
"$root/scripts/test-windows.sh"
