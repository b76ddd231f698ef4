# Build-time settings of the library. A build for the real service changes
# these; the defaults keep every address on loopback.
# Tests, tools, benchmarks, examples and install rules default to on only
# when tolma is the top-level project.
option(TOLMA_BUILD_TESTS "Build the test suite" ${TOLMA_TOP_LEVEL})
option(TOLMA_BUILD_TOOLS "Build the command-line tool and the local clearing service" ${TOLMA_TOP_LEVEL})
option(TOLMA_BUILD_BENCHMARKS "Build the speed program tolma_speed (and tolma_benchmarks where Google Benchmark is installed)" ${TOLMA_TOP_LEVEL})
option(TOLMA_BUILD_EXAMPLES "Build the examples" ${TOLMA_TOP_LEVEL})
option(TOLMA_INSTALL "Add the install rules" ${TOLMA_TOP_LEVEL})
option(TOLMA_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
set(TOLMA_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
option(TOLMA_BUILD_FUZZERS "Link the fuzz targets with libFuzzer (clang; TOLMA_SANITIZE with fuzzer-no-link)" OFF)

set(TOLMA_NAMESPACE_URI "http://www.varnek.de/2002/XMLSchema" CACHE STRING
    "Namespace URI of the root element of every transfer document")
# The host may change; the schema path and the quoting inside a C string may not.
if(NOT TOLMA_NAMESPACE_URI MATCHES "^[^\"\\]*/2002/XMLSchema$")
  message(FATAL_ERROR "TOLMA_NAMESPACE_URI must end in /2002/XMLSchema and hold no quote or backslash: ${TOLMA_NAMESPACE_URI}")
endif()

# The clearing service's recipient certificate (DER), built into the library.
# The default is the project's stand-in; a build for the real service names
# the service's certificate here.
set(TOLMA_RECIPIENT_CERTIFICATE "${PROJECT_SOURCE_DIR}/certs/recipient.der" CACHE FILEPATH
    "DER file of the recipient certificate that every encrypted part is enveloped for")

# The built-in clearing-server table: four dotted IPv4 addresses, one port,
# path "/Varnek2/EMS". The service supplies the real values; until then the
# rows are loopback placeholders, so nothing is ever sent elsewhere.
set(TOLMA_CLEARING_SERVERS "127.0.0.1;127.0.0.2;127.0.0.3;127.0.0.4" CACHE STRING
    "The four clearing-server addresses (dotted IPv4), separated by semicolons")
set(TOLMA_CLEARING_SERVER_PORT 80 CACHE STRING "TCP port of the clearing servers")

# The Windows build compiles GoogleTest from these sources.
set(TOLMA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
