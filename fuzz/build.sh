#!/bin/sh
# Builds the libFuzzer targets of this folder with clang: the main CMake
# project configured into build/fuzz with the project's own TOLMA_SANITIZE
# switch (fuzzer-no-link, ASan, UBSan) and TOLMA_BUILD_FUZZERS, which links
# each <name>_fuzzer.cpp against the libraries it calls with
# -fsanitize=fuzzer (fuzz/CMakeLists.txt). Nothing of the main build
# changes. Binaries land in build/fuzz/bin.
# COVERAGE=1 makes source-coverage builds instead (no sanitizers) in
# build/fuzz/coverage/bin, for fuzz/coverage.sh.
#   fuzz/build.sh [target ...]      (default: every *_fuzzer.cpp)
#   JOBS=6 fuzz/build.sh            (at most 6 compile jobs)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CXX=${CXX:-clang++}
CC=${CC:-clang}
if [ "${COVERAGE:-0}" = 1 ]; then
  BUILD=${TOLMA_FUZZ_BUILD:-$ROOT/build/fuzz}/coverage
  SANITIZERS=""
  FLAGS="-g -O0 -fprofile-instr-generate -fcoverage-mapping"
else
  BUILD=${TOLMA_FUZZ_BUILD:-$ROOT/build/fuzz}
  SANITIZERS=address,undefined
  FLAGS="-g -O1 -fno-omit-frame-pointer"
fi

cmake -S "$ROOT" -B "$BUILD" \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
  -DTOLMA_SANITIZE=fuzzer-no-link${SANITIZERS:+,$SANITIZERS} -DTOLMA_BUILD_FUZZERS=ON \
  -DTOLMA_BUILD_BENCHMARKS=OFF >/dev/null
targets=tolma_fuzzers
if [ $# -gt 0 ]; then
  targets=$(for target in "$@"; do printf '%s_fuzzer ' "$target"; done)
fi
# shellcheck disable=SC2086
cmake --build "$BUILD" --target $targets -j "${JOBS:-$(nproc)}"
