#!/usr/bin/env bash
# Installs what is missing, cross-builds the 32-bit Windows DLL tolma.dll
# with mingw-w64 and runs its tests under Wine. The filing tests talk to the
# local clearing service of the x86-64 build on the host's loopback, directly
# and through the recording proxy of that build. Then packs the release kit
# (dist/) and checks it as a customer would use it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-windows-deps.sh"
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

echo "=== windows"
service="$root/build/x86-64/tools/clearing_service/clearing_service"
proxy="$root/build/x86-64/tests/recording_proxy/recording_proxy"
if [ ! -x "$service" ] || [ ! -x "$proxy" ]; then
  "$root/scripts/build.sh" x86-64
fi
"$root/scripts/build.sh" windows -DTOLMA_HOST_CLEARING_SERVICE="$service" -DTOLMA_HOST_RECORDING_PROXY="$proxy"

# A Wine prefix of the build's own, headless, without the .NET and HTML
# installers. The wineserver is started before CTest and stopped after it:
# one started inside CTest would keep CTest's pipes open.
export WINEPREFIX="$root/build/windows-wine" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -p120 || true  # fails when one already runs for this prefix
trap 'wineserver -k 2>/dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wine wineboot --init >/dev/null 2>&1
fi
wine cmd /c echo >/dev/null 2>&1
(cd "$root/build/windows" && ctest --output-on-failure -j "$(nproc)" --timeout 600)

# The release kit of that build, checked under the same wineserver.
echo "=== windows kit"
kit=$("$root/scripts/package-windows.sh" "$root/build/windows" | tail -n 1)
"$root/tests/packaging/check_windows_kit.sh" "$kit"
