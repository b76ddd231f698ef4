# Toolchain for the 64-bit Windows DLL, cross-built with mingw-w64 on Debian
# (dependencies: scripts/install-windows-deps.sh win64).
set(TOLMA_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TOLMA_WINDOWS_DEPS_DEFAULT windows64-deps)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-toolchain.cmake)
