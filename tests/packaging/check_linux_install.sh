#!/usr/bin/env bash
# Installs a Linux build of tolma into a fresh prefix and uses it the ways an
# application team would:
#   - checks what the prefix holds (header, SONAME, exports, package files);
#   - reads the tool's manual page and completes the tool's command line with
#     the installed bash completion;
#   - builds examples/ out of tree three ways: find_package, pkg-config and
#     add_subdirectory of the sources;
#   - files once with each resulting program, and once with the installed
#     tool, against the installed clearing service on 127.0.0.1.
#   check_linux_install.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tolma-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
with_service=$root/tests/languages/with_service.sh
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

fail() { echo "check_linux_install: $*" >&2; exit 1; }

echo "--- install into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
major=${version%%.*}
for file in include/tolma.h include/tolma_version.h "lib/libtolma.so.$version" "lib/libtolma.so.$major" \
            lib/libtolma.so lib/cmake/tolma/tolmaConfig.cmake lib/cmake/tolma/tolmaConfigVersion.cmake \
            lib/pkgconfig/tolma.pc bin/tolma bin/clearing_service share/tolma/certs/recipient.der \
            share/tolma/certs/test-only-recipient-key.pem share/doc/tolma/api.md share/doc/tolma/LICENSE \
            share/man/man1/tolma.1 share/bash-completion/completions/tolma; do
  [ -e "$prefix/$file" ] || fail "the prefix lacks $file"
done
soname=$(objdump -p "$prefix/lib/libtolma.so.$version" | sed -n 's/^ *SONAME *//p')
[ "$soname" = "libtolma.so.$major" ] || fail "SONAME is '$soname', not libtolma.so.$major"
grep -q "#define TOLMA_VERSION_STRING \"$version\"" "$prefix/include/tolma_version.h" ||
  fail "tolma_version.h does not give $version"
cmake -DNM=nm -DLIBRARY="$prefix/lib/libtolma.so.$version" -P "$root/tests/exports/check_exports.cmake" >/dev/null

echo "--- the manual page and the bash completion"
# man finds the page under the prefix, and groff renders it without a warning.
page=$(MANPATH="$prefix/share/man" man -w tolma) || fail "man does not find tolma under $prefix/share/man"
[ "$page" = "$prefix/share/man/man1/tolma.1" ] || fail "man finds $page, not the installed page"
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff cannot render $page"
[ -z "$warnings" ] || { printf '%s\n' "$warnings"; fail "groff warns about $page"; }
MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^EXIT STATUS' || fail "the rendered page has no EXIT STATUS"
# complete WORD...: what the completion offers for the installed tool's
# command line WORD... (the last word being typed), on one line.
complete_line() {
  bash --norc --noprofile -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tolma
    printf "%s\n" "${COMPREPLY[*]}"' complete "$prefix/share/bash-completion/completions/tolma" \
    "$prefix/bin/tolma" "$@"
}
[ "$(complete_line se)" = "seal send" ] || fail "tolma se<TAB> gives '$(complete_line se)', not 'seal send'"
[ "$(complete_line keygen --fo)" = "--force" ] ||
  fail "tolma keygen --fo<TAB> gives '$(complete_line keygen --fo)', not '--force'"

service=("$prefix/bin/clearing_service" "$prefix/share/tolma/certs/test-only-recipient-key.pem")
# file_with PATTERN PROGRAM...: one filing against a fresh service; the
# program must succeed and print PATTERN (a glob).
file_with() {
  local pattern=$1 output
  shift
  output=$(bash "$with_service" "${service[@]}" -- "$@" 2>&1) || { printf '%s\n' "$output"; fail "filing failed: $*"; }
  printf '%s\n' "$output"
  # shellcheck disable=SC2053
  [[ "$output" == $pattern ]] || fail "unexpected output from $*"
}

jobs=$(nproc)
for way in find_package pkg-config add_subdirectory; do
  echo "--- examples through $way"
  options=(-DTOLMA_CONSUME=$way -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  case $way in
    find_package) options+=(-DCMAKE_PREFIX_PATH="$prefix") ;;
    add_subdirectory) options+=(-DTOLMA_SOURCE_DIR="$root") ;;
  esac
  PKG_CONFIG_PATH="$prefix/lib/pkgconfig" cmake -S "$root/examples" -B "$work/$way" "${options[@]}" >/dev/null
  cmake --build "$work/$way" -j "$jobs" --target file_linked >/dev/null
  file_with "*built against tolma $version*verdict: 0*" "$work/$way/file_linked"
done

# The installed tool loads the installed library through its run path.
echo "--- the installed tool"
file_with "*4/4 filing accepted*Code: 0*" env LC_ALL=C.UTF-8 bash -c '"$0" file "$1" --verfahren Meldung \
    --datenart Monatsbericht --vorgang send-Auth --testmerker 482913706 --herstellerid 48213 \
    --datenlieferant "Gebrüder Kühn & Söhne OHG" --out "$2" --target "$3:$4/Varnek2/EMS"' \
  "$prefix/bin/tolma" "$root/examples/filings/monthly-return.xml" "$work/answer.xml"
echo "install check passed"
