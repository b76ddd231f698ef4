#!/usr/bin/env bash
# Installs what is missing, cross-builds the Windows DLL tolma.dll with
# mingw-w64, first for 32-bit Windows, then for 64-bit Windows, and runs each
# build's tests under Wine of its architecture. The filing tests talk to the
# local clearing service of the x86-64 build on the host's loopback, directly
# and through the recording proxy of that build. Then packs each build's
# release kit (dist/) and checks it as a customer would use it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-windows-deps.sh" win32
"$root/scripts/install-windows-deps.sh" win64
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

service="$root/build/x86-64/tools/clearing_service/clearing_service"
proxy="$root/build/x86-64/tests/recording_proxy/recording_proxy"
if [ ! -x "$service" ] || [ ! -x "$proxy" ]; then
  "$root/scripts/build.sh" x86-64
fi

# windows_suite NAME ARCH [cmake options...]
# Builds build/NAME, runs its tests under Wine in a prefix of the build's own
# (build/NAME-wine, WINEARCH=ARCH), then makes its kit and checks it.
windows_suite() {
  local name=$1 arch=$2; shift 2
  echo "=== $name"
  "$root/scripts/build.sh" "$name" -DTOLMA_HOST_CLEARING_SERVICE="$service" -DTOLMA_HOST_RECORDING_PROXY="$proxy" "$@"
  (
    # Headless, without the .NET and HTML installers. The wineserver is
    # started before CTest and stopped after the kit check: one started
    # inside CTest would keep CTest's pipes open.
    export WINEPREFIX="$root/build/$name-wine" WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineserver -p120 || true  # fails when one already runs for this prefix
    trap 'wineserver -k 2>/dev/null || true' EXIT
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wine wineboot --init >/dev/null 2>&1
    fi
    wine cmd /c echo >/dev/null 2>&1
    (cd "$root/build/$name" && ctest --output-on-failure -j "$(nproc)" --timeout 600)

    # The release kit of that build, checked under the same wineserver.
    echo "=== $name kit"
    kit=$("$root/scripts/package-windows.sh" "$root/build/$name" | tail -n 1)
    "$root/tests/packaging/check_windows_kit.sh" "$kit" "$root/build/$name"
  )
}

windows_suite windows win32
# The same suite for 64-bit Windows; the speed program is built for 32-bit
# Windows only.
windows_suite windows64 win64 -DTOLMA_BUILD_BENCHMARKS=OFF
