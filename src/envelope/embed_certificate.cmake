# Writes a C++ source file holding the bytes of a DER certificate as
# `recipientCertificate` and their count as `recipientCertificateLength`.
#   cmake -DINPUT=cert.der -DOUTPUT=recipient_certificate.cpp -P embed_certificate.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
if(byte_count EQUAL 0)
  message(FATAL_ERROR "recipient certificate ${INPUT} is empty")
endif()
# Sixteen bytes a line.
set(bytes "")
set(offset 0)
while(offset LESS hex_length)
  string(SUBSTRING "${hex}" ${offset} 32 line)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " line "${line}")
  string(STRIP "${line}" line)
  string(APPEND bytes "  ${line}\n")
  math(EXPR offset "${offset} + 32")
endwhile()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} at build time; do not edit.\n"
"#include \"envelope/recipient_certificate.h\"\n\n"
"const unsigned char recipientCertificate[] = {\n${bytes}};\n"
"const int32_t recipientCertificateLength = ${byte_count};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
