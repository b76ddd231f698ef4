#!/usr/bin/env bash
# Configures and builds one configuration of tolma.
#   scripts/build.sh NAME [cmake options...]
# NAME picks the build folder build/NAME; "i386" uses the 32-bit toolchain,
# "windows" the mingw-w64 one for the 32-bit Windows DLL, "windows64" the one
# for the 64-bit DLL, "x86-64-sanitize" clang (each also with a suffix:
# i386-*, windows-*, windows64-*, x86-64-sanitize-*).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=$1; shift
options=()
if [ "$name" = i386 ] || [[ "$name" == i386-* ]]; then
  options+=("-DCMAKE_TOOLCHAIN_FILE=$root/cmake/i386-linux-gnu.cmake")
elif [ "$name" = windows64 ] || [[ "$name" == windows64-* ]]; then
  options+=("-DCMAKE_TOOLCHAIN_FILE=$root/cmake/x86_64-w64-mingw32.cmake")
elif [ "$name" = windows ] || [[ "$name" == windows-* ]]; then
  options+=("-DCMAKE_TOOLCHAIN_FILE=$root/cmake/i686-w64-mingw32.cmake")
elif [ "$name" = x86-64-sanitize ] || [[ "$name" == x86-64-sanitize-* ]]; then
  options+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  # A folder configured with another compiler (gcc made this build before)
  # starts afresh: CMake cannot switch a configured folder's compiler.
  cache="$root/build/$name/CMakeCache.txt"
  if [ -f "$cache" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$cache"; then
    rm -rf "$cache" "$root/build/$name/CMakeFiles"
  fi
fi
# Line tables only (-g1): enough for the backtraces of the sanitizers and of
# a debugger, at a quarter less compile time than full debug information.
cmake -S "$root" -B "$root/build/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DTOLMA_WARNINGS_AS_ERRORS=ON "${options[@]}" "$@" >/dev/null
# TOLMA_BUILD_TARGETS, when set, names the only targets to build.
# shellcheck disable=SC2086
cmake --build "$root/build/$name" -j "$(nproc)" ${TOLMA_BUILD_TARGETS:+--target $TOLMA_BUILD_TARGETS}
