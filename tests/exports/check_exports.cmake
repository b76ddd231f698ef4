# Fails unless the shared library exports exactly the expected functions.
#   cmake -DNM=... -DLIBRARY=... -P check_exports.cmake
set(expected
  EncodeSigUser FreeMemory MakeTransportKey MakeVarnekXML NivraDecodeVarnekXML_ND
  NivraInit NivraMakeVarnekXML NivraTransfer NivraValidateVarnekXML)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(exported "")
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported: ${exported}\nexpected: ${expected}")
endif()
message(STATUS "exports as expected")
