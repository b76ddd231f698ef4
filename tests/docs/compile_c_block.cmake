# Compiles the first ```c block behind a heading of a Markdown file:
#   cmake -DDOCUMENT=FILE.md -DHEADING=TEXT -DCOMPILER=CC -DHEADERS=DIR
#         -DVERSION_HEADER=DIR -DOUTPUT=NAME -P compile_c_block.cmake
# writes the block to NAME.c and compiles it to NAME.o with -std=c99
# -Wall -Wextra -pedantic -Werror; fails when the block is missing or the
# compiler complains.
file(READ "${DOCUMENT}" text)
string(FIND "${text}" "\n${HEADING}\n" heading)
if(heading EQUAL -1)
  message(FATAL_ERROR "${DOCUMENT} has no heading \"${HEADING}\"")
endif()
string(SUBSTRING "${text}" ${heading} -1 text)
string(FIND "${text}" "\n```c\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${DOCUMENT} has no C block behind \"${HEADING}\"")
endif()
math(EXPR start "${start} + 6")
string(SUBSTRING "${text}" ${start} -1 text)
string(FIND "${text}" "\n```" end)
if(end EQUAL -1)
  message(FATAL_ERROR "the C block behind \"${HEADING}\" in ${DOCUMENT} does not end")
endif()
math(EXPR end "${end} + 1")
string(SUBSTRING "${text}" 0 ${end} block)
file(WRITE "${OUTPUT}.c" "${block}")
execute_process(
  COMMAND "${COMPILER}" -std=c99 -Wall -Wextra -pedantic -Werror -I${HEADERS} -I${VERSION_HEADER}
          -c "${OUTPUT}.c" -o "${OUTPUT}.o"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the C block behind \"${HEADING}\" in ${DOCUMENT} does not compile as C99 (${OUTPUT}.c)")
endif()
message(STATUS "compiled ${OUTPUT}.c")
