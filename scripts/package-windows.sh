#!/usr/bin/env bash
# Makes the Windows release kit dist/tolma-VERSION-win32.zip from a 32-bit
# Windows build: what `cmake --install --strip` puts into the kit's layout,
# plus an import library for Microsoft's linker (lib/tolma.lib), the
# module-definition file it is made from (lib/tolma.def) and the licences
# of everything linked in (THIRD-PARTY-NOTICES). The zip holds the one
# folder tolma-VERSION-win32/. A build folder without the library, the tool
# and the clearing service built gets them built first.
#   scripts/package-windows.sh [BUILD_DIR]   (default build/windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/windows}")
"$root/scripts/install-windows-deps.sh"

targets="tolma tolma_cli clearing_service"
outputs=("$build/src/exports/tolma.dll" "$build/tools/cli/tolma.exe"
         "$build/tools/clearing_service/clearing_service.exe")
missing=""
for output in "${outputs[@]}"; do
  [ -f "$output" ] || missing=$output
done
if [ -n "$missing" ]; then
  [ "$(dirname "$build")" = "$root/build" ] ||
    { echo "package-windows: $missing is missing; only folders in $root/build are built here" >&2; exit 1; }
  options=()
  if [ ! -f "$build/CMakeCache.txt" ]; then
    # A new folder: the tests need a Linux build's clearing service and
    # recording proxy.
    host_service="$root/build/x86-64/tools/clearing_service/clearing_service"
    host_proxy="$root/build/x86-64/tests/recording_proxy/recording_proxy"
    if [ -x "$host_service" ] && [ -x "$host_proxy" ]; then
      options+=("-DTOLMA_HOST_CLEARING_SERVICE=$host_service" "-DTOLMA_HOST_RECORDING_PROXY=$host_proxy")
    else
      options+=(-DTOLMA_BUILD_TESTS=OFF)
    fi
  fi
  TOLMA_BUILD_TARGETS=$targets "$root/scripts/build.sh" "$(basename "$build")" "${options[@]}"
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package-windows: $build/CMakeCache.txt gives no project version" >&2; exit 1; }
name="tolma-$version-win32"

stage=$(mktemp -d "${TMPDIR:-/tmp}/tolma-kit.XXXXXX")
trap 'rm -rf "$stage"' EXIT
kit="$stage/$name"
cmake --install "$build" --prefix "$kit" --strip >/dev/null
for file in bin/tolma.dll bin/tolma.exe bin/clearing_service.exe lib/libtolma.dll.a include/tolma.h; do
  [ -f "$kit/$file" ] || { echo "package-windows: the install gave no $file" >&2; exit 1; }
done
cp "$root/src/exports/tolma.def" "$kit/lib/tolma.def"
llvm-dlltool -m i386 -d "$kit/lib/tolma.def" -l "$kit/lib/tolma.lib"
"$root/scripts/third-party-notices.sh" "$build" "$kit/THIRD-PARTY-NOTICES"

mkdir -p "$root/dist"
zip="$root/dist/$name.zip"
(cd "$stage" && cmake -E tar cf "$name.zip" --format=zip "$name")
mv "$stage/$name.zip" "$zip"
echo "$zip"
