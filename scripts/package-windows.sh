#!/usr/bin/env bash
# Makes a Windows release kit from a Windows build: dist/tolma-VERSION-win32.zip
# from a 32-bit build, dist/tolma-VERSION-win64.zip from a 64-bit one. The kit
# is what `cmake --install --strip` puts into its layout, plus an import
# library for Microsoft's linker (lib/tolma.lib), the module-definition file
# it is made from (lib/tolma.def) and the licences of everything linked in
# (THIRD-PARTY-NOTICES); the text files a Windows user opens get Windows line
# ends. The zip holds the one folder tolma-VERSION-win32/ (or -win64/). The
# library, the tool, the clearing service and the .NET binding (compiled with
# Mono's mcs) are built or brought up to date first; the Python and Pascal
# bindings go in as sources.
#   scripts/package-windows.sh [BUILD_DIR]   (default build/windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/windows}")
fail() { echo "package-windows: $*" >&2; exit 1; }

# The architecture: that of the build's compiler, or for a folder not yet
# configured the one its name gives it in scripts/build.sh.
case $(basename "$build") in
  windows64 | windows64-*) arch=win64 ;;
  *) arch=win32 ;;
esac
compiler_file=$(find "$build/CMakeFiles" -maxdepth 2 -name CMakeCCompiler.cmake 2>/dev/null | head -n 1 || true)
if [ -n "$compiler_file" ]; then
  compiler=$(sed -n 's/^set(CMAKE_C_COMPILER "\(.*\)")$/\1/p' "$compiler_file")
  case $("$compiler" -dumpmachine) in
    i686-w64-mingw32) arch=win32 ;;
    x86_64-w64-mingw32) arch=win64 ;;
    *) fail "$build is not a build for Windows (its compiler is $compiler)" ;;
  esac
fi
case $arch in
  win32) machine=i386 ;;
  win64) machine=i386:x86-64 ;;
esac

targets="tolma tolma_cli clearing_service tolma_dotnet"
outputs=("$build/src/exports/tolma.dll" "$build/tools/cli/tolma.exe"
         "$build/tools/clearing_service/clearing_service.exe" "$build/bindings/dotnet/Tolma.Net.dll")
# The .NET binding is compiled with Mono's C# compiler.
command -v mcs >/dev/null || fail "mcs (Debian: mono-mcs) is needed for the kit's Tolma.Net.dll"
missing=""
for output in "${outputs[@]}"; do
  [ -f "$output" ] || missing=$output
done
if [ -n "$missing" ]; then
  [ "$(dirname "$build")" = "$root/build" ] ||
    fail "$missing is missing; only folders in $root/build are built here"
  "$root/scripts/install-windows-deps.sh" "$arch"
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
else
  # Brought up to date, so that the kit holds what the sources say now (the
  # kit's README, for one, is made when the build is configured).
  # shellcheck disable=SC2086
  cmake --build "$build" -j "$(nproc)" --target $targets >/dev/null
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "$build/CMakeCache.txt gives no project version"
name="tolma-$version-$arch"

stage=$(mktemp -d "${TMPDIR:-/tmp}/tolma-kit.XXXXXX")
trap 'rm -rf "$stage"' EXIT
kit="$stage/$name"
cmake --install "$build" --prefix "$kit" --strip >/dev/null
for file in README.md bin/tolma.dll bin/tolma.exe bin/clearing_service.exe bin/Tolma.Net.dll lib/libtolma.dll.a \
            include/tolma.h docs/windows.md examples/c/file_linked.c bindings/pascal/Tolma.pas \
            bindings/python/tolma/__init__.py; do
  [ -f "$kit/$file" ] || fail "the install gave no $file"
done
cp "$root/src/exports/tolma.def" "$kit/lib/tolma.def"
llvm-dlltool -m "$machine" -d "$kit/lib/tolma.def" -l "$kit/lib/tolma.lib"
"$root/scripts/third-party-notices.sh" "$build" "$kit/THIRD-PARTY-NOTICES"

# Windows line ends in what a Windows user reads or edits: the texts, the
# examples' and the bindings' sources, the headers and the module-definition
# file. The sample filing, the certificates and the assembly's XML files
# keep their bytes.
(cd "$kit" && find README.md LICENSE THIRD-PARTY-NOTICES docs include lib examples bindings -type f \
   \( -name '*.md' -o -name '*.h' -o -name '*.c' -o -name '*.def' -o -name '*.cs' -o -name '*.csproj' \
      -o -name '*.pas' -o -name '*.py' -o -name '*.toml' -o -name LICENSE -o -name THIRD-PARTY-NOTICES \) \
   -exec sed -i 's/\r*$/\r/' {} +)

mkdir -p "$root/dist"
zip="$root/dist/$name.zip"
(cd "$stage" && cmake -E tar cf "$name.zip" --format=zip "$name")
mv "$stage/$name.zip" "$zip"
echo "$zip"
