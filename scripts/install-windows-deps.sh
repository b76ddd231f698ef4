#!/usr/bin/env bash
# Installs what the 32-bit Windows build needs on Debian: mingw-w64, zlib for
# mingw and Wine from Debian's packages, and static i686-w64-mingw32 builds of
# OpenSSL 3 and libcurl, cross-built from Debian's source packages (Debian
# ships no mingw builds of them) into PREFIX (default build/windows-deps),
# and cpp-httplib's single header for the clearing service.
# Safe to run again: it only installs and builds what is missing.
#   scripts/install-windows-deps.sh [PREFIX]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
PREFIX=${1:-$ROOT/build/windows-deps}
HOST=i686-w64-mingw32
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

"$ROOT/scripts/install-deps.sh"

# llvm gives llvm-dlltool for the release kit's tolma.lib; clang and lld link
# the kit check's caller for Microsoft's ABI.
pkgs=(g++-mingw-w64-i686 libz-mingw-w64-dev wine wine32:i386 dpkg-dev llvm clang lld)
missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${pkgs[@]}"
fi

if [ -f "$PREFIX/lib/libcrypto.a" ] && [ -f "$PREFIX/lib/libcurl.a" ] && [ -f "$PREFIX/include/httplib.h" ]; then
  exit 0
fi

# Source packages come from the same Debian archive as the binary ones.
src_list=/etc/apt/sources.list.d/tolma-deb-src.sources
if ! apt-get source --print-uris -q openssl/bookworm >/dev/null 2>&1; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $SUDO tee "${src_list%.sources}.list" >/dev/null
  fi
  $SUDO apt-get update -q
fi

WORK="$PREFIX/src"
mkdir -p "$WORK"
jobs=$(nproc)

# Runs a build step with its output in $WORK/NAME.log, shown when it fails.
logged() {
  local log="$WORK/$1.log"; shift
  "$@" >>"$log" 2>&1 || { tail -n 50 "$log" >&2; echo "failed: $*; see $log" >&2; exit 1; }
}

# The upstream tarball of a source package of the stable release, unpacked
# into $WORK/NAME; prints that folder.
unpack() {
  local name=$1
  if [ ! -d "$WORK/$name" ]; then
    (cd "$WORK" && apt-get source -q --download-only "$name/bookworm" >/dev/null 2>&1)
    mkdir -p "$WORK/$name"
    tar -xf "$(ls "$WORK"/"${name}"_*.orig.tar.[gx]z | head -n 1)" -C "$WORK/$name" --strip-components=1
  fi
  echo "$WORK/$name"
}

if [ ! -f "$PREFIX/lib/libcrypto.a" ]; then
  dir=$(unpack openssl)
  cd "$dir"
  logged openssl ./Configure mingw no-shared no-tests --cross-compile-prefix=$HOST- \
    --prefix="$PREFIX" --libdir=lib
  logged openssl make -j"$jobs" build_libs
  logged openssl make install_dev
  cd "$ROOT"
fi

if [ ! -f "$PREFIX/lib/libcurl.a" ]; then
  dir=$(unpack curl)
  cd "$dir"
  logged curl ./configure --host=$HOST --prefix="$PREFIX" --disable-shared --enable-static \
    --without-ssl --with-zlib=/usr/$HOST --without-libpsl --without-brotli --without-zstd \
    --without-libidn2 --without-nghttp2 --disable-ldap --disable-ldaps --disable-rtsp \
    --disable-dict --disable-telnet --disable-tftp --disable-pop3 --disable-imap \
    --disable-smtp --disable-gopher --disable-mqtt --disable-smb --disable-manual
  logged curl make -j"$jobs" -C lib
  logged curl make -C lib install
  logged curl make -C include install
  cd "$ROOT"
fi

# cpp-httplib as the single header it is upstream (Debian's binary package
# splits it into declarations and a shared library), with Debian's patches.
# The clearing service uses it without its OpenSSL support.
if [ ! -f "$PREFIX/include/httplib.h" ]; then
  dir=$(unpack cpp-httplib)
  if [ ! -f "$dir/.patched" ]; then
    tar -xf "$(ls "$WORK"/cpp-httplib_*.debian.tar.xz | head -n 1)" -C "$dir"
    while read -r patch; do
      [ -z "$patch" ] || [[ "$patch" == \#* ]] || logged cpp-httplib patch -d "$dir" -p1 -N -i "$dir/debian/patches/$patch"
    done <"$dir/debian/patches/series"
    touch "$dir/.patched"
  fi
  install -D -m 644 "$dir/httplib.h" "$PREFIX/include/httplib.h"
fi
