# Fails unless the shared library exports exactly the expected functions.
#   cmake -DNM=... -DLIBRARY=... -P check_exports.cmake
#   cmake -DOBJDUMP=... -DLIBRARY=... -P check_exports.cmake   (a Windows DLL)
# For a DLL it also fails when the DLL needs any DLL but Windows' own: the
# runtime, OpenSSL, libcurl and zlib are linked in.
cmake_minimum_required(VERSION 3.20)
set(expected
  EncodeSigUser FreeMemory MakeTransportKey MakeVarnekXML NivraDecodeVarnekXML_ND
  NivraInit NivraMakeVarnekXML NivraTransfer NivraValidateVarnekXML)
set(system_dlls advapi32.dll bcrypt.dll crypt32.dll kernel32.dll msvcrt.dll user32.dll ws2_32.dll)

set(exported "")
if(OBJDUMP)
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
  endif()
  # The export names follow the "[Ordinal/Name Pointer] Table" heading, one
  # "[   n] Name" line each, up to the next empty line.
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" names "${listing}")
  string(REGEX MATCHALL "[^\n]+" entries "${names}")
  list(REMOVE_AT entries 0)
  foreach(entry ${entries})
    string(REGEX REPLACE "^.*\\] " "" name "${entry}")
    list(APPEND exported ${name})
  endforeach()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${listing}")
  foreach(import ${imports})
    string(SUBSTRING "${import}" 10 -1 dll)
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST system_dlls)
      message(FATAL_ERROR "the DLL needs ${dll}, which Windows does not bring")
    endif()
  endforeach()
else()
  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  foreach(line ${lines})
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND exported ${name})
  endforeach()
endif()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported: ${exported}\nexpected: ${expected}")
endif()
message(STATUS "exports as expected")
