# What the two Windows toolchains share; each sets TOLMA_MINGW_HOST (the
# target triple), CMAKE_SYSTEM_PROCESSOR and TOLMA_WINDOWS_DEPS_DEFAULT (the
# link below build/ to the cross-built OpenSSL and libcurl of
# scripts/install-windows-deps.sh), then includes this file. The posix
# thread model gives std::mutex and std::thread (GoogleTest needs them);
# zlib comes from Debian's mingw package. CTest runs the test programs under
# Wine, which starts each with the loader of its architecture.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TOLMA_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLMA_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLMA_MINGW_HOST}-windres)

if(NOT TOLMA_WINDOWS_DEPS)
  # The folder the link build/windows-deps (or windows64-deps) names, so
  # that the flags and the kit check see the prefix itself.
  get_filename_component(TOLMA_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/${TOLMA_WINDOWS_DEPS_DEFAULT}" REALPATH)
endif()
set(TOLMA_WINDOWS_DEPS "${TOLMA_WINDOWS_DEPS}" CACHE PATH "Prefix of the cross-built OpenSSL and libcurl")
set(CMAKE_FIND_ROOT_PATH /usr/${TOLMA_MINGW_HOST} "${TOLMA_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static OpenSSL, zlib and runtime: the DLL depends on system DLLs only.
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ZLIB_USE_STATIC_LIBS TRUE)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
