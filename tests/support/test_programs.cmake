# The test programs' helpers on top of tolma_test_support: loading the
# library by name as an application does, status arguments, and on Linux
# child processes, the proxies and the openssl tool as a peer.

# tolma_test_harness_library(NAME LIBRARY): those helpers, built to load
# LIBRARY (the shared library or a test-only variant of it) as the library
# under test. On Windows only the loading: the others run Linux programs.
function(tolma_test_harness_library name library)
  set(sources ${PROJECT_SOURCE_DIR}/tests/support/tolma_library.cpp ${PROJECT_SOURCE_DIR}/tests/support/library_by_path.cpp)
  if(NOT WIN32)
    list(APPEND sources
      ${PROJECT_SOURCE_DIR}/tests/support/child_process.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/openssl_peer.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/preloaded_library.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/recording_proxy_runner.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/tinyproxy_runner.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${TOLMA_INCLUDE_DIRS})
  target_link_libraries(${name} PUBLIC tolma_test_support ${CMAKE_DL_LIBS})
  tolma_unit_definitions(${name} SOURCES ${PROJECT_SOURCE_DIR}/tests/support/tolma_library.cpp
    DEFINITIONS TOLMA_LIBRARY_PATH="${TOLMA_TEST_HOST_ROOT}$<TARGET_FILE:${library}>")
  add_dependencies(${name} ${library})
  if(NOT WIN32)
    tolma_unit_definitions(${name} SOURCES ${PROJECT_SOURCE_DIR}/tests/support/recording_proxy_runner.cpp
      DEFINITIONS RECORDING_PROXY_PATH="$<TARGET_FILE:recording_proxy>")
    add_dependencies(${name} recording_proxy)
  endif()
  tolma_warnings(${name})
endfunction()

tolma_test_harness_library(tolma_test_harness tolma)

# Adds a GoogleTest program built from the given sources; each test case
# runs as a CTest test of its own, in a process of its own.
function(tolma_add_test_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE tolma_test_harness GTest::gtest_main)
  tolma_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

# Adds a GoogleTest program that runs with the shared library target
# `preloaded` in front of the C library's allocator (its main calls
# runWithPreloadedLibrary with the library's path, given to the unit
# `path_user` as `path_define`), and with the local clearing service at hand.
function(tolma_add_preloaded_test_program name preloaded path_define path_user)
  add_executable(${name} ${path_user} ${ARGN})
  target_link_libraries(${name} PRIVATE tolma_test_harness GTest::gtest ${CMAKE_DL_LIBS})
  tolma_unit_definitions(${name} SOURCES ${path_user} DEFINITIONS ${path_define}="$<TARGET_FILE:${preloaded}>")
  tolma_unit_definitions(${name} SOURCES ${PROJECT_SOURCE_DIR}/tests/transfer/clearing_service_runner.cpp
    DEFINITIONS CLEARING_SERVICE_PATH="$<TARGET_FILE:clearing_service>")
  add_dependencies(${name} ${preloaded} clearing_service)
  tolma_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
