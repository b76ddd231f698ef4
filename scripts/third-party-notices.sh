#!/usr/bin/env bash
# Writes the THIRD-PARTY-NOTICES of the Windows release kit: every component
# linked into bin/tolma.dll and the programs in bin/, with its version and
# its full licence text, read from the sources and packages the Windows
# build BUILD_DIR was made with. Fails, and writes nothing, when a version
# or a text cannot be found.
#   scripts/third-party-notices.sh BUILD_DIR OUT
set -euo pipefail
shopt -s inherit_errexit
build=$(cd "$1" && pwd)
out=$2
cache="$build/CMakeCache.txt"

fail() { echo "third-party-notices: $*" >&2; exit 1; }
need() { [ -s "$1" ] || fail "missing $2: $1"; }

# The value of a variable in the build's CMake cache.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$cache" | head -n 1; }

need "$cache" "CMake cache of the Windows build"
deps=$(cached TOLMA_WINDOWS_DEPS)
[ -n "$deps" ] || fail "TOLMA_WINDOWS_DEPS is not set in $cache"
version=$(cached CMAKE_PROJECT_VERSION)
cxx=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
[ -x "$cxx" ] || fail "no C++ compiler recorded in $build/CMakeFiles"

# A macro's value as the compiler sees it, after including HEADER.
macro() {
  echo "#include <$1>" | "$cxx" -dM -E -x c++ - 2>/dev/null | sed -n "s/^#define $2 \"\{0,1\}\([^\"]*\)\"\{0,1\}$/\1/p"
}
# The Debian package that holds FILE, with its version: "name version".
package_of() {
  local name
  name=$(dpkg-query -S "$(readlink -f "$1")" 2>/dev/null | head -n 1 | cut -d: -f1)
  [ -n "$name" ] || fail "no Debian package holds $1"
  echo "$name $(dpkg-query -W -f='${Version}' "$name")"
}
# The Debian copyright file of the package holding FILE.
copyright_of() {
  local file
  file=/usr/share/doc/$(package_of "$1" | cut -d' ' -f1)/copyright
  need "$file" "Debian copyright file"
  echo "$file"
}
# From a machine-readable Debian copyright file, the paragraphs whose Files
# match the extended regular expression PATTERN, followed by the stand-alone
# texts of the licences they name without giving the text themselves.
dep5_excerpt() {
  awk -v pattern="$2" '
    BEGIN { RS = ""; FS = "\n" }
    { paragraph[NR] = $0 }
    END {
      for (p = 1; p <= NR; ++p) {
        n = split(paragraph[p], line, "\n")
        if (line[1] !~ /^Files:/) continue
        matched = 0
        for (i = 1; i <= n; ++i) {
          if (i > 1 && line[i] !~ /^[ \t]/) break
          entry = line[i]; sub(/^(Files:)?[ \t]*/, "", entry)
          if (entry ~ pattern) matched = 1
        }
        if (!matched) continue
        print paragraph[p] "\n"
        for (i = 1; i <= n; ++i) {
          if (line[i] !~ /^License:/) continue
          names = line[i]; sub(/^License:[ \t]*/, "", names)
          if (i < n && line[i + 1] ~ /^[ \t]/) { inline[names] = 1; continue }
          count = split(names, name, / (and|or) /)
          for (k = 1; k <= count; ++k) wanted[name[k]] = 1
        }
      }
      for (p = 1; p <= NR; ++p) {
        n = split(paragraph[p], line, "\n")
        if (line[1] !~ /^License:/) continue
        name1 = line[1]; sub(/^License:[ \t]*/, "", name1)
        if ((name1 in wanted) && !(name1 in inline) && !(name1 in shown)) {
          print paragraph[p] "\n"
          shown[name1] = 1
        }
      }
      for (w in wanted) if (!(w in inline) && !(w in shown)) { print "missing licence text: " w > "/dev/stderr"; exit 1 }
    }' "$1"
}

# Every component: its name and version, where it is used, where its text
# comes from, and the text.
section() {
  local title=$1 used=$2 origin=$3 text=$4
  [ -n "$text" ] || fail "empty licence text for $title"
  printf '%s\n\n' "================================================================================"
  printf '%s\nUsed in: %s\nText from: %s\n\n' "$title" "$used" "$origin"
  printf '%s\n\n' "$text"
}

openssl_license="$deps/src/openssl/LICENSE.txt"
openssl_header="$deps/include/openssl/opensslv.h"
openssl_origin="$deps/src/openssl.origin"
curl_license="$deps/src/curl/COPYING"
curl_header="$deps/include/curl/curlver.h"
curl_origin="$deps/src/curl.origin"
httplib_license="$deps/src/cpp-httplib/LICENSE"
httplib_header="$deps/include/httplib.h"
zlib_header="$(cached ZLIB_INCLUDE_DIR)/zlib.h"
zlib_library=$(cached ZLIB_LIBRARY_RELEASE)
gpl3=/usr/share/common-licenses/GPL-3
for f in "$openssl_license:OpenSSL licence" "$openssl_header:OpenSSL version header" \
         "$openssl_origin:OpenSSL source origin" "$curl_origin:libcurl source origin" \
         "$curl_license:libcurl licence" "$curl_header:libcurl version header" \
         "$httplib_license:cpp-httplib licence" "$httplib_header:cpp-httplib header" \
         "$zlib_header:zlib header" "$zlib_library:zlib library" "$gpl3:GPL-3 text"; do
  need "${f%%:*}" "${f#*:}"
done

openssl_version=$(sed -n 's/^# *define OPENSSL_VERSION_STR "\(.*\)"$/\1/p' "$openssl_header")
curl_version=$(sed -n 's/^#define LIBCURL_VERSION "\(.*\)"$/\1/p' "$curl_header")
httplib_version=$(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"$/\1/p' "$httplib_header")
zlib_version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"$/\1/p' "$zlib_header")
mingw_version="$(macro _mingw.h __MINGW64_VERSION_MAJOR).$(macro _mingw.h __MINGW64_VERSION_MINOR).$(macro _mingw.h __MINGW64_VERSION_BUGFIX)"
for v in "$openssl_version:OpenSSL" "$curl_version:libcurl" "$httplib_version:cpp-httplib" \
         "$zlib_version:zlib" "$mingw_version:mingw-w64"; do
  [[ "${v%%:*}" =~ ^[0-9]+\.[0-9]+\.[0-9]+ ]] || fail "no version of ${v#*:} found"
done

libstdcxx=$("$cxx" -print-file-name=libstdc++.a)
gcc_package=$(package_of "$libstdcxx")
# Debian's mingw-w64 GCC reports its version as 12.0.0; its package has the real one.
gcc_version=${gcc_package#* }
gcc_version=${gcc_version%%-*}
[[ "$gcc_version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no version of GCC found in $gcc_package"
mingwex=$("$cxx" -print-file-name=libmingwex.a)
winpthread=$("$cxx" -print-file-name=libwinpthread.a)
gcc_copyright=$(copyright_of "$libstdcxx")
mingw_copyright=$(copyright_of "$mingwex")
winpthread_copyright=$(copyright_of "$winpthread")
exception=$(sed -n '/^GCC RUNTIME LIBRARY EXCEPTION$/,/requirements of the license of GCC\.$/p' "$gcc_copyright")
grep -q 'No Weakening of GCC Copyleft' <<<"$exception" || fail "no GCC Runtime Library Exception in $gcc_copyright"
mingw_terms=$(dep5_excerpt "$mingw_copyright" '^(\*|mingw-w64-crt/)') || fail "incomplete mingw-w64 terms in $mingw_copyright"
winpthread_terms=$(dep5_excerpt "$winpthread_copyright" '^mingw-w64-libraries/winpthreads/(\*|include/|src/)') ||
  fail "incomplete winpthreads terms in $winpthread_copyright"
zlib_terms=$(sed -n '/Copyright (C)/,/madler@/p' "$zlib_header")
zlib_package=$(package_of "$zlib_library")
mingw_package=$(package_of "$mingwex")
winpthread_package=$(package_of "$winpthread")

case $("$cxx" -dumpmachine) in
  x86_64-*) bits=64-bit ;;
  *) bits=32-bit ;;
esac

tmp="$out.tmp"
trap 'rm -f "$tmp"' EXIT
{
  printf 'Third-party software in tolma %s for %s Windows\n\n' "$version" "$bits"
  printf '%s\n' "tolma itself is under the licence in LICENSE. bin/tolma.dll and the programs" \
    "in bin/ are linked statically with the components below, each under its own" \
    "licence, given here in full." ""
  printf '  %-32s %s\n' "OpenSSL" "$openssl_version" "libcurl" "$curl_version" "zlib" "$zlib_version" \
    "GCC runtime (libstdc++, libgcc)" "$gcc_version" "mingw-w64 runtime" "$mingw_version" \
    "winpthreads (mingw-w64)" "$mingw_version" "cpp-httplib" "$httplib_version"
  echo
  section "OpenSSL $openssl_version" "bin/tolma.dll, bin/clearing_service.exe (built from the $(cat "$openssl_origin"))" \
    "LICENSE.txt of the OpenSSL $openssl_version source" "$(cat "$openssl_license")"
  section "libcurl $curl_version" "bin/tolma.dll (built from the $(cat "$curl_origin"))" \
    "COPYING of the curl $curl_version source" "$(cat "$curl_license")"
  section "zlib $zlib_version" "bin/tolma.dll, bin/clearing_service.exe" \
    "zlib.h of $zlib_package" "$zlib_terms"
  section "GCC runtime libraries $gcc_version: libstdc++ and libgcc" "bin/tolma.dll and the programs in bin/" \
    "$gcc_package: GPL-3 with the GCC Runtime Library Exception 3.1" \
    "$(cat "$gpl3")

$exception"
  section "mingw-w64 runtime $mingw_version" "bin/tolma.dll and the programs in bin/" \
    "copyright file of $mingw_package" "$mingw_terms"
  section "winpthreads $mingw_version (mingw-w64)" "bin/tolma.dll and the programs in bin/" \
    "copyright file of $winpthread_package" "$winpthread_terms"
  section "cpp-httplib $httplib_version" "bin/clearing_service.exe" \
    "LICENSE of the cpp-httplib $httplib_version source" "$(cat "$httplib_license")"
} >"$tmp"
mv "$tmp" "$out"
