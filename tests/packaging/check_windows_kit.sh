#!/usr/bin/env bash
# Checks the Windows release kit the way a customer uses it: unpacks the zip
# into a fresh folder; checks its files, that the binaries are stripped, the
# DLL's version resource, exports and imports; links two C callers against
# it, one with mingw-w64 against lib/libtolma.dll.a and one for Microsoft's
# ABI with lld-link against lib/tolma.lib; and files a monthly report with
# each of them and with bin/tolma.exe against the kit's own clearing
# service, all under Wine on 127.0.0.1.
#   tests/packaging/check_windows_kit.sh dist/tolma-VERSION-win32.zip
# Wine runs in WINEPREFIX (default build/windows-wine); a wineserver this
# script starts is stopped at its end, one that already runs is left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tests/packaging"
zip=$(realpath "$1")
name=$(basename "$zip" .zip)
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
export WINEPREFIX=${WINEPREFIX:-$root/build/windows-wine} WINEARCH=win32 WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml="

work=$(mktemp -d "${TMPDIR:-/tmp}/tolma-kit-check.XXXXXX")
service=""
own_wineserver=""
cleanup() {
  if [ -n "$service" ]; then
    kill "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
  fi
  if [ -n "$own_wineserver" ]; then
    wineserver -k 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "kit check: $*" >&2; exit 1; }
step() { echo "--- $*"; }

step "unpack $name.zip"
(cd "$work" && cmake -E tar xf "$zip")
[ "$(ls -A "$work")" = "$name" ] || fail "the zip holds $(ls -A "$work" | tr '\n' ' ')instead of the one folder $name"
kit="$work/$name"
version=$(sed -n 's/^#define TOLMA_VERSION_STRING "\(.*\)"$/\1/p' "$kit/include/tolma_version.h")
[ "$name" = "tolma-$version-win32" ] || fail "the kit's header says version '$version', its name $name"

step "files"
expected="LICENSE
THIRD-PARTY-NOTICES
bin/clearing_service.exe
bin/tolma.dll
bin/tolma.exe
certs/recipient.der
certs/test-only-recipient-key.pem
docs/README.md
docs/api.md
docs/clearing-service.md
docs/languages.md
include/tolma.h
include/tolma_version.h
lib/libtolma.dll.a
lib/tolma.def
lib/tolma.lib"
actual=$(cd "$kit" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "files differ from the kit's layout:
$(diff <(echo "$expected") <(echo "$actual") || true)"
for component in OpenSSL libcurl zlib "GCC runtime" mingw-w64 winpthreads cpp-httplib; do
  grep -q "^  $component" "$kit/THIRD-PARTY-NOTICES" || fail "THIRD-PARTY-NOTICES does not list $component"
done

step "binaries: stripped, version resource, exports, imports"
objdump=i686-w64-mingw32-objdump
for binary in "$kit"/bin/*.dll "$kit"/bin/*.exe; do
  sections=$("$objdump" -h "$binary")
  ! grep -q '\.debug' <<<"$sections" || fail "${binary#"$kit"/} has debug sections"
done
resource=$(i686-w64-mingw32-strings -el "$kit/bin/tolma.dll")
for text in ProductName tolma "$version"; do
  grep -qxF "$text" <<<"$resource" || fail "bin/tolma.dll has no version resource string \"$text\""
done
cmake -DOBJDUMP="$objdump" -DLIBRARY="$kit/bin/tolma.dll" -P "$root/tests/exports/check_exports.cmake"

# Fails unless PROGRAM needs exactly the DLLs named after it.
imports_are() {
  local program=$1; shift
  local actual wanted
  actual=$("$objdump" -p "$program" | sed -n 's/^\tDLL Name: //p' | tr '[:upper:]' '[:lower:]' | LC_ALL=C sort | tr '\n' ' ')
  wanted=$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')
  [ "$actual" = "$wanted" ] || fail "$(basename "$program") needs $actual, not $wanted"
}

step "link a mingw-w64 caller against lib/libtolma.dll.a"
app="$work/app"
mkdir -p "$app" "$work/msvc"
cp "$kit/bin/tolma.dll" "$app/"
i686-w64-mingw32-gcc -std=c99 -O2 -Wall -Wextra -Werror -I"$kit/include" \
  "$root/examples/c/file_linked.c" -L"$kit/lib" -ltolma -static-libgcc -o "$app/file_linked.exe"
imports_are "$app/file_linked.exe" tolma.dll kernel32.dll msvcrt.dll

step "link a Microsoft-ABI caller against lib/tolma.lib with lld-link"
llvm-dlltool -m i386 -k -d "$here/kernel32.def" -l "$work/msvc/kernel32.lib"
clang --target=i686-pc-windows-msvc -O1 -Wall -Wextra -Werror -I"$kit/include" \
  -c "$here/file_msvc.c" -o "$work/msvc/file_msvc.obj"
lld-link /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib "$work/msvc/file_msvc.obj" \
  "$kit/lib/tolma.lib" "$work/msvc/kernel32.lib" /out:"$app/file_msvc.exe"
imports_are "$app/file_msvc.exe" tolma.dll kernel32.dll

step "start bin/clearing_service.exe under Wine"
mkdir -p "$WINEPREFIX"
if wineserver -p120 2>/dev/null; then
  own_wineserver=1
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wine wineboot --init >/dev/null 2>&1
fi
(cd "$kit" && exec wine bin/clearing_service.exe --key certs/test-only-recipient-key.pem \
   --host 127.0.0.1 --port 0 >"$work/service.out" 2>&1 </dev/null) &
service=$!
for _ in $(seq 300); do
  grep -q '^listening on ' "$work/service.out" && break
  kill -0 "$service" 2>/dev/null || break
  sleep 0.1
done
address=$(sed -n 's/^listening on \([0-9.]*:[0-9]*\).*/\1/p' "$work/service.out" | head -n 1)
[ -n "$address" ] || fail "the clearing service did not start: $(cat "$work/service.out")"
host=${address%:*} port=${address##*:}
[ "$host" = 127.0.0.1 ] || fail "the clearing service listens on $host"

# Runs a Windows program under Wine in FOLDER; its output goes to LOG. Wine
# takes the command line in the locale's character set: UTF-8, as this file.
run_in() {
  local folder=$1 log=$2; shift 2
  (cd "$folder" && LC_ALL=C.UTF-8 wine "$@") >"$log" 2>&1 </dev/null || {
    cat "$log" >&2
    fail "failed: $*"
  }
}

step "file with file_linked.exe"
run_in "$app" "$work/linked.out" ./file_linked.exe "$host" "$port"
grep -q '^verdict: 0' "$work/linked.out" || fail "file_linked.exe: $(cat "$work/linked.out")"

step "file with file_msvc.exe"
run_in "$app" "$work/msvc.out" ./file_msvc.exe "$host" "$port"
grep -q '^accepted' "$work/msvc.out" || fail "file_msvc.exe: $(cat "$work/msvc.out")"

step "file with bin/tolma.exe"
cp "$root/examples/filings/monthly-return.xml" "$work/"
run_in "$work" "$work/tool.out" "$name/bin/tolma.exe" file monthly-return.xml \
  --verfahren Meldung --datenart Monatsbericht --vorgang send-Auth --testmerker 482913706 \
  --herstellerid 48213 --datenlieferant "Gebrüder Kühn & Söhne OHG" \
  --target "$host:$port/Varnek2/EMS" --out answer.xml --trace trace.log --trace-level 9
grep -q '<RC><Rueckgabe><Code>0</Code>' "$work/answer.xml" || fail "bin/tolma.exe: $(cat "$work/tool.out")"
# The trace holds the transfer document: the supplier arrived in ISO-8859-15.
LC_ALL=C grep -qF "$(printf '<DatenLieferant>Gebr\xFCder K\xFChn &amp; S\xF6hne OHG</DatenLieferant>')" \
  "$work/trace.log" || fail "bin/tolma.exe did not pass the supplier on in ISO-8859-15"
echo "the kit $name works"
