# Toolchain for the 64-bit Windows DLL, cross-built with mingw-w64 on Debian.
# The posix thread model gives std::mutex and std::thread (GoogleTest needs
# them). OpenSSL and libcurl are static builds in TOLMA_WINDOWS_DEPS
# (scripts/install-windows-deps.sh win64); zlib comes from Debian's mingw
# package. CTest runs the test programs under 64-bit Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT TOLMA_WINDOWS_DEPS)
  get_filename_component(TOLMA_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows64-deps" ABSOLUTE)
endif()
set(TOLMA_WINDOWS_DEPS "${TOLMA_WINDOWS_DEPS}" CACHE PATH "Prefix of the cross-built OpenSSL and libcurl")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${TOLMA_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static OpenSSL, zlib and runtime: the DLL depends on system DLLs only.
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ZLIB_USE_STATIC_LIBS TRUE)
# Debian's wine starts 64-bit programs with its 64-bit loader in a win64
# prefix (WINEARCH=win64).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
