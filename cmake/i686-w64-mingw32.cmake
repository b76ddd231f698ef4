# Toolchain for the 32-bit Windows DLL, cross-built with mingw-w64 on Debian
# (dependencies: scripts/install-windows-deps.sh win32).
set(TOLMA_MINGW_HOST i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TOLMA_WINDOWS_DEPS_DEFAULT windows-deps)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-toolchain.cmake)
