#!/usr/bin/env bash
# Installs what a Windows build needs on Debian: mingw-w64, zlib for mingw
# and Wine from Debian's packages, and static mingw builds of OpenSSL 3 and
# libcurl, cross-built from Debian's source packages (Debian ships no mingw
# builds of them) into the architecture's prefix, and cpp-httplib's single
# header for the clearing service.
#   scripts/install-windows-deps.sh [win32|win64]
#     win32 (default): i686-w64-mingw32 into build/windows-deps
#     win64:           x86_64-w64-mingw32 into build/windows64-deps
# OpenSSL and libcurl are the versions apt offers for the Linux builds
# (security updates included), with Debian's patches applied, but for those
# that are for Linux only. The OpenSSL inside the DLL must not take any
# configuration from the machine it runs on: it is built without loading a
# configuration file by itself, without pinning its module (so that the DLL
# can be unloaded), and with folders that name no folder on Windows
# ("<none>": < and > are reserved in Windows file names), so that no path of
# the build machine is compiled in.
# Safe to run again: it only installs and builds what is missing or what was
# built from another version or with other options.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
ARCH=${1:-win32}
case $ARCH in
  win32) HOST=i686-w64-mingw32 OPENSSL_TARGET=mingw PREFIX=$ROOT/build/windows-deps
         arch_pkgs=(g++-mingw-w64-i686 wine32:i386) ;;
  win64) HOST=x86_64-w64-mingw32 OPENSSL_TARGET=mingw64 PREFIX=$ROOT/build/windows64-deps
         arch_pkgs=(g++-mingw-w64-x86-64 wine64) ;;
  *) echo "usage: $0 [win32|win64]" >&2; exit 2 ;;
esac
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

"$ROOT/scripts/install-deps.sh"

# llvm gives llvm-dlltool for the release kit's tolma.lib; clang and lld link
# the kit check's caller for Microsoft's ABI.
pkgs=(libz-mingw-w64-dev wine dpkg-dev llvm clang lld "${arch_pkgs[@]}")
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

# The source version of what apt installs for BINARY_PACKAGE (the newest the
# configured suites offer, security suite included), without a binary-only
# rebuild suffix.
source_version() {
  apt-cache policy "$1" | sed -n 's/^ *Candidate: //p' | sed 's/+b[0-9]*$//'
}
openssl_version=$(source_version libssl-dev)
curl_version=$(source_version libcurl4-openssl-dev)
httplib_version=$(source_version libcpp-httplib-dev)
[ -n "$openssl_version" ] && [ -n "$curl_version" ] && [ -n "$httplib_version" ] ||
  { echo "install-windows-deps: apt names no version of libssl-dev, libcurl4-openssl-dev or libcpp-httplib-dev" >&2; exit 1; }

# Debian's patches that are not applied, by source package. openssl's
# pic.patch makes the i386 assembler call through the GOT, for ELF shared
# objects; a Windows (COFF) object cannot represent those relocations, and a
# static library linked into a DLL has no GOT to call through.
declare -A skipped_patches=([openssl]="pic.patch" [curl]="" [cpp-httplib]="")

openssl_options=("$OPENSSL_TARGET" no-shared no-tests no-autoload-config no-pinshared
                 --cross-compile-prefix="$HOST-" --prefix="$PREFIX" --libdir=lib)
# The folders OpenSSL would look in for its configuration, engines and
# provider modules; they are make variables, so they are set at build time.
openssl_folders=(OPENSSLDIR='<none>' ENGINESDIR='<none>' MODULESDIR='<none>')
openssl_stamp="openssl $openssl_version ${openssl_options[*]} ${openssl_folders[*]} without ${skipped_patches[openssl]}"
curl_options=(--host="$HOST" --prefix="$PREFIX" --disable-shared --enable-static
  --without-ssl --with-zlib="/usr/$HOST" --without-libpsl --without-brotli --without-zstd
  --without-libidn2 --without-nghttp2 --disable-ldap --disable-ldaps --disable-rtsp
  --disable-dict --disable-telnet --disable-tftp --disable-pop3 --disable-imap
  --disable-smtp --disable-gopher --disable-mqtt --disable-smb --disable-manual)
curl_stamp="curl $curl_version ${curl_options[*]} without ${skipped_patches[curl]}"
httplib_stamp="cpp-httplib $httplib_version"

# True when PREFIX holds what was built as STAMP says, from a source whose
# origin is on record.
built() {
  [ -f "$PREFIX/$1.stamp" ] && [ "$(cat "$PREFIX/$1.stamp")" = "$2" ] && [ -f "$PREFIX/src/$1.origin" ]
}
if built openssl "$openssl_stamp" && built curl "$curl_stamp" && built cpp-httplib "$httplib_stamp"; then
  exit 0
fi

# Source packages come from the same Debian archive as the binary ones.
src_list=/etc/apt/sources.list.d/tolma-deb-src.sources
if ! apt-get source --print-uris -q "openssl=$openssl_version" >/dev/null 2>&1; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $SUDO tee "${src_list%.sources}.list" >/dev/null
  fi
  $SUDO apt-get update -q
fi

# Downloads are shared by the architectures; each builds in its own tree.
DOWNLOADS=$ROOT/build/windows-sources
WORK="$PREFIX/src"
mkdir -p "$DOWNLOADS" "$WORK"
jobs=$(nproc)

# Runs a build step with its output in $WORK/NAME.log, shown when it fails.
logged() {
  local log="$WORK/$1.log"; shift
  "$@" >>"$log" 2>&1 || { tail -n 50 "$log" >&2; echo "failed: $*; see $log" >&2; exit 1; }
}

# Applies the patches of debian/patches/series in the current folder, in
# order, leaving out those named in SKIPPED.
apply_debian_patches() {
  local skipped=" $1 " name level
  [ -f debian/patches/series ] || return 0
  while read -r name level; do
    case $name in ''|'#'*) continue ;; esac
    case $skipped in *" $name "*) continue ;; esac
    patch --batch --forward --quiet "${level:--p1}" <"debian/patches/$name"
  done <debian/patches/series
}

# The source package NAME at VERSION with Debian's patches applied (but
# those skipped_patches names), in a fresh folder $WORK/NAME, with a line
# saying so in $WORK/NAME.origin; prints that folder. apt checks every file
# it fetches against the archive's signed index. Where the archive holds the
# upstream tarball of VERSION but not Debian's part of it (a mirror that
# lags behind the security suite), the upstream release is built as it is,
# with a warning.
unpack() {
  local name=$1 version=$2
  local skipped=${skipped_patches[$name]}
  local plain=${version#*:}
  local dsc="$DOWNLOADS/${name}_$plain.dsc"
  local debian="$DOWNLOADS/${name}_$plain.debian.tar.xz"
  local orig
  if [ ! -f "$dsc" ] || [ ! -f "$debian" ]; then
    (cd "$DOWNLOADS" && apt-get source -q --download-only "$name=$version" >"$WORK/$name-fetch.log" 2>&1) || true
  fi
  orig=$(ls "$DOWNLOADS/${name}_${plain%-*}".orig.tar.[gx]z 2>/dev/null | head -n 1 || true)
  rm -rf "$WORK/$name"
  if [ -f "$dsc" ] && [ -f "$debian" ]; then
    { dpkg-source --no-check --skip-patches -x "$dsc" "$WORK/$name" &&
      (cd "$WORK/$name" && apply_debian_patches "$skipped"); } >"$WORK/$name-unpack.log" 2>&1 ||
      { cat "$WORK/$name-unpack.log" >&2; exit 1; }
    echo "Debian source package $name $version, with Debian's patches${skipped:+ except $skipped (not for Windows)}" \
      >"$WORK/$name.origin"
  elif [ -n "$orig" ]; then
    echo "install-windows-deps: warning: the archive has no Debian patches for $name $version;" \
         "building the upstream release ${plain%-*} without them" >&2
    mkdir -p "$WORK/$name"
    tar -xf "$orig" -C "$WORK/$name" --strip-components=1
    echo "upstream release ${plain%-*} of Debian source package $name $version, without Debian's patches (not in the archive)" \
      >"$WORK/$name.origin"
  else
    cat "$WORK/$name-fetch.log" >&2
    echo "install-windows-deps: apt-get source $name=$version failed" >&2
    exit 1
  fi
  echo "$WORK/$name"
}

if ! built openssl "$openssl_stamp"; then
  rm -f "$PREFIX/openssl.stamp" "$WORK/openssl.log"
  dir=$(unpack openssl "$openssl_version")
  (cd "$dir" &&
   logged openssl ./Configure "${openssl_options[@]}" &&
   logged openssl make -j"$jobs" build_libs "${openssl_folders[@]}" &&
   logged openssl make install_dev "${openssl_folders[@]}")
  echo "$openssl_stamp" >"$PREFIX/openssl.stamp"
fi

if ! built curl "$curl_stamp"; then
  rm -f "$PREFIX/curl.stamp" "$WORK/curl.log"
  dir=$(unpack curl "$curl_version")
  (cd "$dir" &&
   logged curl ./configure "${curl_options[@]}" &&
   logged curl make -j"$jobs" -C lib &&
   logged curl make -C lib install &&
   logged curl make -C include install)
  echo "$curl_stamp" >"$PREFIX/curl.stamp"
fi

# cpp-httplib as the single header it is upstream (Debian's binary package
# splits it into declarations and a shared library), with Debian's patches.
# The clearing service uses it without its OpenSSL support.
if ! built cpp-httplib "$httplib_stamp"; then
  dir=$(unpack cpp-httplib "$httplib_version")
  install -D -m 644 "$dir/httplib.h" "$PREFIX/include/httplib.h"
  echo "$httplib_stamp" >"$PREFIX/cpp-httplib.stamp"
fi
