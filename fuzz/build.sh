#!/bin/sh
# Builds the libFuzzer targets of this folder with clang: the subsystem
# libraries are configured from the main CMake project into build/fuzz with
# the project's own TOLMA_SANITIZE switch (fuzzer-no-link, ASan, UBSan), and
# each <name>_fuzzer.cpp is linked against them with -fsanitize=fuzzer.
# Nothing of the main build changes. Binaries land in build/fuzz/bin.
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
LIBRARY_SANITIZE=fuzzer-no-link${SANITIZERS:+,$SANITIZERS}
HARNESS_SANITIZE=fuzzer${SANITIZERS:+,$SANITIZERS}

cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
  -DTOLMA_SANITIZE=$LIBRARY_SANITIZE \
  -DTOLMA_BUILD_TESTS=OFF -DTOLMA_BUILD_TOOLS=OFF >/dev/null
LIBRARIES="tolma_transportkey tolma_send tolma_transfer tolma_document tolma_envelope tolma_codecs tolma_openssl_base tolma_frame tolma_platform"
# shellcheck disable=SC2086
cmake --build "$BUILD" --target $LIBRARIES ${JOBS:+-j "$JOBS"}

ARCHIVES=""
for library in $LIBRARIES; do
  archive=$(find "$BUILD/src" -name "lib$library.a" | head -n 1)
  [ -n "$archive" ] || { echo "missing lib$library.a" >&2; exit 1; }
  ARCHIVES="$ARCHIVES $archive"
done

mkdir -p "$BUILD/bin"
if [ $# -eq 0 ]; then
  set -- $(cd "$ROOT/fuzz" && ls ./*_fuzzer.cpp | sed 's|^\./||; s|_fuzzer\.cpp$||')
fi
SUPPORT="$ROOT/fuzz/fuzz_support.cpp $ROOT/fuzz/settings_pairs.cpp $ROOT/fuzz/trace_files.cpp"
for target in "$@"; do
  echo "linking ${target}_fuzzer"
  # The exports target calls the exported functions: their sources are
  # compiled in, instrumented like the rest.
  EXTRA=""
  [ "$target" != exports ] || EXTRA=$(ls "$ROOT"/src/exports/*.cpp)
  # shellcheck disable=SC2086
  "$CXX" -std=c++17 $FLAGS -fsanitize=$HARNESS_SANITIZE -fno-sanitize-recover=all \
    -I"$ROOT/src" -I"$ROOT/include" -I"$ROOT/fuzz" -DTOLMA_FUZZ_SOURCE_DIR="\"$ROOT\"" \
    "$ROOT/fuzz/${target}_fuzzer.cpp" $SUPPORT $EXTRA $ARCHIVES \
    -lcurl -lcrypto -lz -o "$BUILD/bin/${target}_fuzzer"
done
