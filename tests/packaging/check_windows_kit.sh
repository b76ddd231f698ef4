#!/usr/bin/env bash
# Checks a Windows release kit, 32-bit or 64-bit, the way a customer uses it:
# unpacks the zip into a fresh folder; checks its files, the Windows line
# ends of its texts, that the links of its Markdown files lead to files in
# the kit; that the binaries are of the kit's architecture, stripped and
# free of the build machine's paths; the DLL's version resource, exports
# and imports; compiles the kit's examples with mingw-w64 and links one of
# them against lib/libtolma.dll.a, and a caller for Microsoft's ABI with
# lld-link against lib/tolma.lib; checks the bindings as far as this machine
# can (the .NET assembly's version and the C# example compiled against it
# with mcs, the Python package installed offline with pip, the Pascal
# example compiled with the kit's unit by Free Pascal for Linux); and files a
# monthly report with each C program and with bin/tolma.exe against the
# kit's own clearing service, all under Wine on 127.0.0.1.
#   tests/packaging/check_windows_kit.sh dist/tolma-VERSION-win32.zip [BUILD_DIR]
#   tests/packaging/check_windows_kit.sh dist/tolma-VERSION-win64.zip [BUILD_DIR]
# BUILD_DIR, the build the kit was made from, adds its folder and its
# dependencies' prefix to the paths no binary may hold (the project's folder
# is always one). Wine runs in WINEPREFIX (default build/windows-wine for
# win32, build/windows64-wine for win64); a wineserver this script starts
# is stopped at its end, one that already runs is left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tests/packaging"
zip=$(realpath "$1")
name=$(basename "$zip" .zip)
fail() { echo "kit check: $*" >&2; exit 1; }
step() { echo "--- $*"; }

# What differs between the two kits.
case $name in
  *-win32)
    arch=win32 triple=i686-w64-mingw32 msvc_target=i686-pc-windows-msvc machine=i386
    pe_format=pei-i386 architecture="32-bit (x86)" other_architecture="64-bit (x64)"
    default_prefix=$root/build/windows-wine ;;
  *-win64)
    arch=win64 triple=x86_64-w64-mingw32 msvc_target=x86_64-pc-windows-msvc machine=i386:x86-64
    pe_format=pei-x86-64 architecture="64-bit (x64)" other_architecture="32-bit (x86)"
    default_prefix=$root/build/windows64-wine ;;
  *) fail "$name.zip is neither a -win32 nor a -win64 kit" ;;
esac
objdump=$triple-objdump

# The folders of the build machine that must not show in a shipped binary.
build_paths=("$root")
if [ $# -ge 2 ]; then
  build_dir=$(cd "$2" && pwd)
  deps=$(sed -n 's/^TOLMA_WINDOWS_DEPS:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
  build_paths+=("$build_dir" ${deps:+"$deps"})
fi

unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
export WINEPREFIX=${WINEPREFIX:-$default_prefix} WINEARCH=$arch WINEDEBUG=-all \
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

step "unpack $name.zip"
(cd "$work" && cmake -E tar xf "$zip")
[ "$(ls -A "$work")" = "$name" ] || fail "the zip holds $(ls -A "$work" | tr '\n' ' ')instead of the one folder $name"
kit="$work/$name"
version=$(sed -n 's/^#define TOLMA_VERSION_STRING "\(.*\)"\r\{0,1\}$/\1/p' "$kit/include/tolma_version.h")
[ "$name" = "tolma-$version-$arch" ] || fail "the kit's header says version '$version', its name $name"

step "files"
expected="LICENSE
README.md
THIRD-PARTY-NOTICES
bin/Tolma.Net.dll
bin/Tolma.Net.dll.config
bin/Tolma.Net.xml
bin/clearing_service.exe
bin/tolma.dll
bin/tolma.exe
bindings/dotnet/README.md
bindings/dotnet/Tolma.Net.csproj
bindings/dotnet/Tolma.Net.dll.config
$(cd "$root/bindings/dotnet" && find src -name '*.cs' | sed 's|^|bindings/dotnet/|' | LC_ALL=C sort)
bindings/pascal/README.md
bindings/pascal/Tolma.pas
bindings/python/README.md
bindings/python/pyproject.toml
$(cd "$root/bindings/python" && find tolma -name '*.py' -o -name py.typed | sed 's|^|bindings/python/|' | LC_ALL=C sort)
certs/recipient.der
certs/test-only-recipient-key.pem
docs/api.md
docs/clearing-service.md
docs/languages.md
docs/windows.md
examples/c/file_linked.c
examples/csharp/FileFiling.cs
examples/file_filing.c
examples/filings/monthly-return.xml
examples/pascal/file_filing.pas
examples/python/file_filing.py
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
grep -q "^Third-party software in tolma $version for ${architecture%% *} Windows" "$kit/THIRD-PARTY-NOTICES" ||
  fail "THIRD-PARTY-NOTICES is not about ${architecture%% *} Windows"
grep -qF "$name" "$kit/README.md" && grep -qF "$architecture" "$kit/README.md" ||
  fail "README.md does not name the kit $name and its architecture $architecture"
cmp -s "$kit/examples/filings/monthly-return.xml" "$root/examples/filings/monthly-return.xml" ||
  fail "examples/filings/monthly-return.xml differs from the sample filing's bytes"

step "Windows line ends in the texts, the sources and lib/tolma.def"
mapfile -t texts < <(cd "$kit" && printf '%s\n' README.md LICENSE THIRD-PARTY-NOTICES docs/*.md include/*.h \
                        lib/tolma.def examples/*.c examples/c/*.c examples/csharp/*.cs examples/pascal/*.pas \
                        examples/python/*.py bindings/*/README.md bindings/dotnet/*.csproj bindings/dotnet/src/*.cs \
                        bindings/pascal/*.pas bindings/python/*.toml bindings/python/tolma/*.py)
for text in "${texts[@]}"; do
  file="$kit/$text"
  [ -f "$file" ] || fail "$text is missing"
  line=$(LC_ALL=C grep -n -v -m 1 $'\r$' "$file" | cut -d: -f1 || true)
  [ -z "$line" ] || fail "$text: line $line does not end in CR LF"
  ! LC_ALL=C grep -q $'\r\r' "$file" || fail "$text has a doubled CR"
  [ -z "$(tail -c 1 "$file" | tr -d '\n')" ] || fail "$text does not end with a line end"
done

step "links of the kit's Markdown files"
# The anchors of a Markdown file's headings, as Markdown viewers make them:
# lower case, punctuation dropped, spaces as hyphens; code blocks skipped.
anchors_of() {
  tr -d '\r' <"$1" | awk '/^```/ { code = !code; next } !code && /^#+ / { sub(/^#+ +/, ""); print }' |
    tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}
mapfile -t markdown < <(cd "$kit" && printf '%s\n' README.md docs/*.md bindings/*/README.md)
for md in "${markdown[@]}"; do
  # Every link target "](target)": a file in the kit, and where it names an
  # anchor in a Markdown file (its own when the path is empty), a heading.
  while IFS= read -r target; do
    path=${target%%#*}
    case $path in
      *://* | mailto:*)
        [ "$md" != README.md ] || fail "README.md links outside the kit: $target"
        continue ;;
    esac
    resolved=$(realpath -m "$(dirname "$kit/$md")/${path:-$(basename "$md")}")
    [[ "$resolved" == "$kit"/* ]] && [ -e "$resolved" ] || fail "$md links to $target, which is not in the kit"
    if [[ "$target" == *#* && "$resolved" == *.md ]]; then
      anchors_of "$resolved" | grep -qxF "${target#*#}" || fail "$md links to $target, a heading its file lacks"
    fi
  done < <(LC_ALL=C grep -o '](\([^)]*\))' "$kit/$md" | sed 's/^](\(.*\))$/\1/')
done

step "binaries: $architecture, stripped, no build paths, version resource, exports, imports"
for binary in "$kit"/bin/*.dll "$kit"/bin/*.exe; do
  binary_name=${binary#"$kit"/}
  format=$("$objdump" -f "$binary" 2>&1 | sed -n 's/.*file format //p')
  # The .NET assembly is the same in both kits: code for any processor in a
  # 32-bit file.
  wanted_format=$pe_format
  [ "$binary_name" != bin/Tolma.Net.dll ] || wanted_format=pei-i386
  [ "$format" = "$wanted_format" ] || fail "$binary_name is ${format:-unreadable to $objdump}, not $wanted_format"
  sections=$("$objdump" -h "$binary")
  ! grep -q '\.debug' <<<"$sections" || fail "$binary_name has debug sections"
  texts_of_binary=$(strings -a -n 6 "$binary"; strings -a -n 6 -el "$binary")
  for path in "${build_paths[@]}"; do
    found=$(grep -F -m 3 "$path" <<<"$texts_of_binary" || true)
    [ -z "$found" ] || fail "$binary_name holds the build machine's folder $path:
$found"
  done
done
resource=$("$triple-strings" -el "$kit/bin/tolma.dll")
for text in ProductName tolma "$version" FileDescription; do
  grep -qxF "$text" <<<"$resource" || fail "bin/tolma.dll has no version resource string \"$text\""
done
description=$(grep -A 1 -xF FileDescription <<<"$resource" | tail -n 1)
[[ "$description" == *"$architecture"* && "$description" != *"$other_architecture"* ]] ||
  fail "bin/tolma.dll's FileDescription \"$description\" does not name $architecture alone"
cmake -DOBJDUMP="$objdump" -DLIBRARY="$kit/bin/tolma.dll" -P "$root/tests/exports/check_exports.cmake"

# Fails unless PROGRAM needs exactly the DLLs named after it.
imports_are() {
  local program=$1; shift
  local actual wanted
  actual=$("$objdump" -p "$program" | sed -n 's/^\tDLL Name: //p' | tr '[:upper:]' '[:lower:]' | LC_ALL=C sort | tr '\n' ' ')
  wanted=$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')
  [ "$actual" = "$wanted" ] || fail "$(basename "$program") needs $actual, not $wanted"
}

step "compile the kit's examples with mingw-w64, file_linked.c against lib/libtolma.dll.a"
app="$work/app"
mkdir -p "$app" "$work/msvc"
cp "$kit/bin/tolma.dll" "$app/"
"$triple-gcc" -std=c99 -O2 -Wall -Wextra -Werror -I"$kit/include" \
  "$kit/examples/c/file_linked.c" -L"$kit/lib" -ltolma -static-libgcc -o "$app/file_linked.exe"
imports_are "$app/file_linked.exe" tolma.dll kernel32.dll msvcrt.dll
"$triple-gcc" -std=c99 -O2 -Wall -Wextra -Werror -I"$kit/include" \
  "$kit/examples/file_filing.c" -static-libgcc -o "$app/file_filing.exe"
imports_are "$app/file_filing.exe" kernel32.dll msvcrt.dll

step "the bindings: Tolma.Net.dll of the kit's version, FileFiling.cs compiled against it, the Python package installed offline, Tolma.pas compiled"
bindings="$work/bindings"
mkdir -p "$bindings/pascal"
mcs -nologo -warnaserror+ -out:"$bindings/AssemblyVersion.exe" "$here/assembly_version.cs"
assembly_version=$(mono "$bindings/AssemblyVersion.exe" "$kit/bin/Tolma.Net.dll")
[ "$assembly_version" = "$version.0" ] || fail "bin/Tolma.Net.dll is version $assembly_version, not $version.0"
mcs -nologo -warnaserror+ -r:"$kit/bin/Tolma.Net.dll" -out:"$bindings/FileFiling.exe" \
  "$kit/examples/csharp/FileFiling.cs"
# pip builds in the folder it installs from: a copy of the kit's.
cp -r "$kit/bindings/python" "$bindings/python-source"
PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m pip install -q --no-index --no-deps --no-build-isolation \
  --no-compile --no-cache-dir --root-user-action=ignore --target "$bindings/python" "$bindings/python-source" \
  >"$bindings/pip.out" 2>&1 || fail "pip install of the kit's bindings/python: $(cat "$bindings/pip.out")"
python_version=$(PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -I -c \
  'import sys; sys.path.insert(0, sys.argv[1]); import tolma; print(tolma.__version__)' "$bindings/python")
[ "$python_version" = "$version" ] || fail "the kit's Python package is version $python_version, not $version"
# Free Pascal here compiles for Linux alone: the unit's common code, not its
# Windows part, and the example without linking it.
fpc -Sew -Cn -FU"$bindings/pascal" -FE"$bindings/pascal" -Fu"$kit/bindings/pascal" \
  "$kit/examples/pascal/file_filing.pas" >"$bindings/fpc.out" 2>&1 ||
  fail "fpc of examples/pascal/file_filing.pas with bindings/pascal/Tolma.pas: $(cat "$bindings/fpc.out")"

step "link a Microsoft-ABI caller against lib/tolma.lib with lld-link"
# The 32-bit kernel32 names carry their stdcall @N, which -k drops from the
# names imported; 64-bit Windows has one convention and plain names.
if [ "$arch" = win32 ]; then
  llvm-dlltool -m "$machine" -k -d "$here/kernel32.def" -l "$work/msvc/kernel32.lib"
else
  sed 's/@[0-9]*$//' "$here/kernel32.def" >"$work/msvc/kernel32.def"
  llvm-dlltool -m "$machine" -d "$work/msvc/kernel32.def" -l "$work/msvc/kernel32.lib"
fi
clang --target="$msvc_target" -O1 -Wall -Wextra -Werror -I"$kit/include" \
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

step "file with file_filing.exe, which loads tolma.dll at run time"
run_in "$app" "$work/filing.out" ./file_filing.exe tolma.dll "$host" "$port"
grep -q '<Ergebnis>Die Daten wurden angenommen</Ergebnis>' "$work/filing.out" ||
  fail "file_filing.exe: $(cat "$work/filing.out")"

step "file with file_msvc.exe"
run_in "$app" "$work/msvc.out" ./file_msvc.exe "$host" "$port"
grep -q '^accepted' "$work/msvc.out" || fail "file_msvc.exe: $(cat "$work/msvc.out")"

step "file the kit's sample with bin/tolma.exe"
run_in "$work" "$work/tool.out" "$name/bin/tolma.exe" file "$name/examples/filings/monthly-return.xml" \
  --verfahren Meldung --datenart Monatsbericht --vorgang send-Auth --testmerker 482913706 \
  --herstellerid 48213 --datenlieferant "Gebrüder Kühn & Söhne OHG" \
  --target "$host:$port/Varnek2/EMS" --out answer.xml --trace trace.log --trace-level 9
grep -q '<RC><Rueckgabe><Code>0</Code>' "$work/answer.xml" || fail "bin/tolma.exe: $(cat "$work/tool.out")"
# The trace holds the transfer document: the supplier arrived in ISO-8859-15.
LC_ALL=C grep -qF "$(printf '<DatenLieferant>Gebr\xFCder K\xFChn &amp; S\xF6hne OHG</DatenLieferant>')" \
  "$work/trace.log" || fail "bin/tolma.exe did not pass the supplier on in ISO-8859-15"
echo "the kit $name works"
