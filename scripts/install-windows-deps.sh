#!/usr/bin/env bash
# Installs what a Windows build needs on Debian: mingw-w64, zlib for mingw
# and Wine from Debian's packages, and static mingw builds of OpenSSL 3 and
# libcurl, cross-built from Debian's source packages (Debian ships no mingw
# builds of them) into the architecture's prefix, and cpp-httplib's single
# header for the clearing service.
#   scripts/install-windows-deps.sh [win32|win64]
#     win32 (default): i686-w64-mingw32, linked as build/windows-deps
#     win64:           x86_64-w64-mingw32, linked as build/windows64-deps
# The prefix itself lives outside the checkout, in
# ${TOLMA_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tolma/windows-deps}/ARCH-KEY,
# where KEY is a hash of the source package versions, the cross-compiler's
# version and the configure lines: a second checkout on the same machine
# reuses it, a change of any of them builds a new one, and a fresh machine
# builds it from scratch. The downloaded source packages are kept beside it.
# OpenSSL and libcurl are the versions apt offers for the Linux builds
# (security updates included), with Debian's patches applied, but for those
# that are for Linux only. The OpenSSL inside the DLL must not take any
# configuration from the machine it runs on: it is built without loading a
# configuration file by itself, without pinning its module (so that the DLL
# can be unloaded), and with folders that name no folder on Windows
# ("<none>": < and > are reserved in Windows file names), so that no path of
# the build machine is compiled in.
# Safe to run again, also from two checkouts at once: a prefix is built
# under a lock, and counts as built only once all of it was. A download or
# an unpack that fails stops the script with its log, and what it left is
# removed, so that the next run fetches again.
set -euo pipefail
# Command substitutions stop at a failure too.
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
ROOT=$(pwd)
ARCH=${1:-win32}
case $ARCH in
  win32) HOST=i686-w64-mingw32 OPENSSL_TARGET=mingw LINK=$ROOT/build/windows-deps
         arch_pkgs=(g++-mingw-w64-i686 wine32:i386) ;;
  win64) HOST=x86_64-w64-mingw32 OPENSSL_TARGET=mingw64 LINK=$ROOT/build/windows64-deps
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

# The configure lines name the prefix as @PREFIX@: the key is made of them
# before the prefix, which the key names, is known.
openssl_options=("$OPENSSL_TARGET" no-shared no-tests no-autoload-config no-pinshared
                 --cross-compile-prefix="$HOST-" --prefix=@PREFIX@ --libdir=lib)
# The folders OpenSSL would look in for its configuration, engines and
# provider modules; they are make variables, so they are set at build time.
openssl_folders=(OPENSSLDIR='<none>' ENGINESDIR='<none>' MODULESDIR='<none>')
curl_options=(--host="$HOST" --prefix=@PREFIX@ --disable-shared --enable-static
  --without-ssl --with-zlib="/usr/$HOST" --without-libpsl --without-brotli --without-zstd
  --without-libidn2 --without-nghttp2 --disable-ldap --disable-ldaps --disable-rtsp
  --disable-dict --disable-telnet --disable-tftp --disable-pop3 --disable-imap
  --disable-smtp --disable-gopher --disable-mqtt --disable-smb --disable-manual)
description="$(cat <<DESCRIPTION
host $HOST
compiler $("$HOST-gcc-posix" --version | head -n 1)
zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
openssl $openssl_version ${openssl_options[*]} ${openssl_folders[*]} without ${skipped_patches[openssl]}
curl $curl_version ${curl_options[*]} without ${skipped_patches[curl]}
cpp-httplib $httplib_version
DESCRIPTION
)"
key=$(printf '%s\n' "$description" | sha256sum | cut -c 1-16)
CACHE=${TOLMA_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tolma/windows-deps}
PREFIX=$CACHE/$ARCH-$key
openssl_options=("${openssl_options[@]/@PREFIX@/$PREFIX}")
curl_options=("${curl_options[@]/@PREFIX@/$PREFIX}")

# The checkout's build/windows-deps (or windows64-deps) names the prefix;
# the CMake toolchain, the test and packaging scripts look there.
link_prefix() {
  mkdir -p "$(dirname "$LINK")"
  if [ -L "$LINK" ] || [ ! -e "$LINK" ]; then
    ln -sfn "$PREFIX" "$LINK"
  else
    # A prefix of an earlier layout, built inside the checkout.
    rm -rf "$LINK" && ln -s "$PREFIX" "$LINK"
  fi
}
# The prefix is complete once its description is written, last.
complete() { [ -f "$PREFIX/description" ] && [ "$(cat "$PREFIX/description")" = "$description" ]; }
if complete; then
  link_prefix
  exit 0
fi

mkdir -p "$CACHE"
exec 9>"$PREFIX.lock"
flock 9
if complete; then  # another run built it meanwhile
  link_prefix
  exit 0
fi
rm -rf "$PREFIX"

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

# Downloads are shared by the architectures and the checkouts (under the
# same lock file as the prefix being built, so one fetch at a time per
# prefix; apt writes each file under a temporary name first); each
# architecture builds in its own tree.
DOWNLOADS=$CACHE/sources
WORK="$PREFIX/src"
mkdir -p "$DOWNLOADS" "$WORK"
jobs=$(nproc)

fail() { echo "install-windows-deps: $*" >&2; exit 1; }

# Runs a build step with its output in $WORK/NAME.log, shown when it fails.
logged() {
  local log="$WORK/$1.log"; shift
  "$@" >>"$log" 2>&1 || { tail -n 50 "$log" >&2; fail "failed: $*; see $log"; }
}

# Applies the patches of debian/patches/series in the current folder, in
# order, leaving out those named in SKIPPED.
apply_debian_patches() {
  local skipped=" $1 " name level
  [ -f debian/patches/series ] || return 0
  while read -r name level; do
    case $name in ''|'#'*) continue ;; esac
    case $skipped in *" $name "*) continue ;; esac
    patch --batch --forward --quiet "${level:--p1}" <"debian/patches/$name" || return 1
  done <debian/patches/series
}

# Removes what a failed unpack of NAME (plain version PLAIN) left: the
# half-made folder and its origin line, and the downloaded files, so that
# the next run fetches them again instead of failing on them once more.
discard() {
  local name=$1 plain=$2
  rm -rf "${WORK:?}/$name" "$WORK/$name.origin"
  rm -f "$DOWNLOADS/${name}_$plain".* "$DOWNLOADS/${name}_${plain%-*}".orig.*
}

# The source package NAME at VERSION with Debian's patches applied (but
# those skipped_patches names), in a fresh folder $WORK/NAME (set in
# $unpacked), with a line saying so in $WORK/NAME.origin. apt checks every
# file it fetches against the archive's signed index, and dpkg-source each
# file's size and checksum against the .dsc. Where the archive holds the
# upstream tarball of VERSION but not Debian's part of it (a mirror that
# lags behind the security suite), the upstream release is built as it is,
# with a warning. Any failure stops the script, with the log and without
# what it left.
unpack() {
  local name=$1 version=$2
  local skipped=${skipped_patches[$name]}
  local plain=${version#*:}
  local dsc="$DOWNLOADS/${name}_$plain.dsc"
  local debian="$DOWNLOADS/${name}_$plain.debian.tar.xz"
  local log="$WORK/$name-unpack.log"
  local orig
  if [ ! -f "$dsc" ] || [ ! -f "$debian" ]; then
    if ! (cd "$DOWNLOADS" && apt-get source -q --download-only "$name=$version") >"$WORK/$name-fetch.log" 2>&1; then
      echo "install-windows-deps: apt-get source $name=$version failed:" >&2
      cat "$WORK/$name-fetch.log" >&2
    fi
  fi
  orig=$(ls "$DOWNLOADS/${name}_${plain%-*}".orig.tar.[gx]z 2>/dev/null | head -n 1 || true)
  rm -rf "$WORK/$name" "$WORK/$name.origin"
  if [ -f "$dsc" ] && [ -f "$debian" ]; then
    if ! { dpkg-source --skip-patches -x "$dsc" "$WORK/$name" &&
           (cd "$WORK/$name" && apply_debian_patches "$skipped"); } >"$log" 2>&1; then
      cat "$log" >&2
      discard "$name" "$plain"
      fail "unpacking $name $version failed; its download is removed, so the next run fetches it again"
    fi
    echo "Debian source package $name $version, with Debian's patches${skipped:+ except $skipped (not for Windows)}" \
      >"$WORK/$name.origin"
  elif [ -n "$orig" ]; then
    echo "install-windows-deps: warning: the archive has no Debian patches for $name $version;" \
         "building the upstream release ${plain%-*} without them" >&2
    if ! { mkdir -p "$WORK/$name" && tar -xf "$orig" -C "$WORK/$name" --strip-components=1; } >"$log" 2>&1; then
      cat "$log" >&2
      discard "$name" "$plain"
      fail "unpacking $orig failed; it is removed, so the next run fetches it again"
    fi
    echo "upstream release ${plain%-*} of Debian source package $name $version, without Debian's patches (not in the archive)" \
      >"$WORK/$name.origin"
  else
    fail "apt-get source $name=$version fetched nothing (log: $WORK/$name-fetch.log)"
  fi
  [ -n "$(ls -A "$WORK/$name")" ] || { discard "$name" "$plain"; fail "unpacking $name $version left an empty folder"; }
  unpacked=$WORK/$name
}

unpack openssl "$openssl_version"
(cd "$unpacked" &&
 logged openssl ./Configure "${openssl_options[@]}" &&
 logged openssl make -j"$jobs" build_libs "${openssl_folders[@]}" &&
 logged openssl make install_dev "${openssl_folders[@]}")

unpack curl "$curl_version"
(cd "$unpacked" &&
 logged curl ./configure "${curl_options[@]}" &&
 logged curl make -j"$jobs" -C lib &&
 logged curl make -C lib install &&
 logged curl make -C include install)

# cpp-httplib as the single header it is upstream (Debian's binary package
# splits it into declarations and a shared library), with Debian's patches.
# The clearing service uses it without its OpenSSL support.
unpack cpp-httplib "$httplib_version"
install -D -m 644 "$unpacked/httplib.h" "$PREFIX/include/httplib.h"

# The unpacked trees stay in $WORK: the release kit's notices take the
# licences from them, and the origin lines beside them.
printf '%s\n' "$description" >"$PREFIX/description"
link_prefix
