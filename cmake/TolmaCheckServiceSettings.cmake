# Refuses, at configure time, the settings that tie the library to the
# service (cmake/TolmaOptions.cmake) when they would build a library that
# cannot reach its servers or that envelops for the wrong key:
#   - TOLMA_CLEARING_SERVERS: four literal dotted IPv4 addresses, each of
#     four decimal numbers 0..255 without leading zeros (which some parsers
#     read as octal); a host name is refused, as nothing may be resolved;
#   - TOLMA_CLEARING_SERVER_PORT: a decimal number 1..65535, no leading zero
#     (the port is compiled in as a C literal, where 080 is not 80);
#   - TOLMA_RECIPIENT_CERTIFICATE: a DER X.509 certificate whose key is an
#     RSA key (rsaEncryption), the kind the envelope encrypts for;
#   - a server table that names any address outside loopback (127.0.0.0/8)
#     needs a certificate other than the project's stand-in, whose private
#     key is public and opens every filing.
# Each refusal names the setting and the value. Including this module checks
# the settings and sets tolma_stand_in_certificate_built_in, which says
# whether the certificate built in is the stand-in (by content, so that a
# copy of it counts too).

set(tolma_stand_in_certificate "${CMAKE_CURRENT_LIST_DIR}/../certs/recipient.der")

# tolma_check_server_table(SERVERS_NAME SERVERS PORT_NAME PORT): the four
# addresses and the port of a server table; the names say in the message
# which setting was wrong.
function(tolma_check_server_table servers_name servers port_name port)
  list(LENGTH servers count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "${servers_name}: the server table needs four addresses separated by "
                        "semicolons, got ${count}: '${servers}'")
  endif()
  set(octet "(0|[1-9]|[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])")
  foreach(server IN LISTS servers)
    if(NOT server MATCHES "^${octet}\\.${octet}\\.${octet}\\.${octet}$")
      message(FATAL_ERROR "${servers_name}: '${server}' is not a dotted IPv4 address (four decimal "
                          "numbers 0 to 255 without leading zeros, e.g. 192.0.2.10; host names are not "
                          "resolved)")
    endif()
  endforeach()
  if(NOT port MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?$" OR port GREATER 65535)
    message(FATAL_ERROR "${port_name}: '${port}' is not a TCP port (a decimal number 1 to 65535 "
                        "without leading zeros)")
  endif()
endfunction()

# One DER element of the hex text `hex` at byte `at`, which must end by byte
# `end`: sets PREFIX_tag (two hex digits), PREFIX_start and PREFIX_end (its
# content's bytes) in the caller. A malformed element leaves PREFIX_tag empty.
function(_tolma_der_element hex at end prefix)
  set(${prefix}_tag "" PARENT_SCOPE)
  math(EXPR header_end "${at} + 2")
  if(header_end GREATER end)
    return()
  endif()
  math(EXPR digit "${at} * 2")
  string(SUBSTRING "${hex}" ${digit} 2 tag)
  math(EXPR digit "${digit} + 2")
  string(SUBSTRING "${hex}" ${digit} 2 first)
  math(EXPR length "0x${first}")
  set(start ${header_end})
  if(length GREATER 127)
    # The long form: the low bits count the length bytes that follow (none
    # is the indefinite length, which DER does not allow).
    math(EXPR count "${length} - 128")
    if(count EQUAL 0 OR count GREATER 3)
      return()
    endif()
    math(EXPR start "${header_end} + ${count}")
    if(start GREATER end)
      return()
    endif()
    math(EXPR digit "${digit} + 2")
    math(EXPR digits "${count} * 2")
    string(SUBSTRING "${hex}" ${digit} ${digits} length_bytes)
    math(EXPR length "0x${length_bytes}")
  endif()
  math(EXPR content_end "${start} + ${length}")
  if(content_end GREATER end)
    return()
  endif()
  set(${prefix}_tag ${tag} PARENT_SCOPE)
  set(${prefix}_start ${start} PARENT_SCOPE)
  set(${prefix}_end ${content_end} PARENT_SCOPE)
endfunction()

# The dotted form of the OID whose content bytes are `oid_hex`, into `out`.
function(_tolma_der_oid_text oid_hex out)
  string(LENGTH "${oid_hex}" digits)
  set(text "")
  set(value 0)
  set(digit 0)
  while(digit LESS digits)
    string(SUBSTRING "${oid_hex}" ${digit} 2 byte)
    math(EXPR byte "0x${byte}")
    math(EXPR value "${value} * 128 + (${byte} % 128)")
    if(byte LESS 128)
      if(text STREQUAL "")
        math(EXPR arc1 "${value} / 40")
        if(arc1 GREATER 2)
          set(arc1 2)
        endif()
        math(EXPR arc2 "${value} - ${arc1} * 40")
        set(text "${arc1}.${arc2}")
      else()
        string(APPEND text ".${value}")
      endif()
      set(value 0)
    endif()
    math(EXPR digit "${digit} + 2")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# tolma_check_recipient_certificate(NAME FILE): FILE is a DER X.509
# certificate with an RSA key. Reads the structure only (outer SEQUENCE as
# long as the file; the to-be-signed part, the signature algorithm and the
# signature; in the former the public key's algorithm); the library parses
# the certificate with OpenSSL when it first envelops.
function(tolma_check_recipient_certificate name file)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "${name}: no file ${file}")
  endif()
  set(refused "${name}: ${file} is not a DER X.509 certificate with an RSA key:")
  file(SIZE "${file}" size)
  if(size EQUAL 0)
    message(FATAL_ERROR "${refused} the file is empty")
  endif()
  file(READ "${file}" hex HEX)
  if(NOT hex MATCHES "^30" AND hex MATCHES "2d2d2d2d2d424547494e")
    message(FATAL_ERROR "${refused} it is PEM text (\"-----BEGIN\"); convert a PEM certificate with "
                        "openssl x509 -in FILE -outform DER -out FILE.der")
  endif()
  set(not_certificate "${refused} it is not a certificate (a private key or another structure?)")
  _tolma_der_element("${hex}" 0 ${size} outer)
  if(NOT outer_tag STREQUAL "30")
    # A truncated file lands here: its length runs past the file's end.
    if(hex MATCHES "^30")
      message(FATAL_ERROR "${refused} the length of its outer SEQUENCE does not fit the file "
                          "(truncated, or not DER)")
    endif()
    message(FATAL_ERROR "${refused} it does not begin with a DER SEQUENCE")
  endif()
  if(NOT outer_end EQUAL size)
    message(FATAL_ERROR "${refused} the file holds ${size} bytes, its outer SEQUENCE only ${outer_end} "
                        "(bytes after the certificate?)")
  endif()
  # Certificate: to-be-signed SEQUENCE, signature algorithm SEQUENCE,
  # signature BIT STRING, and nothing else.
  _tolma_der_element("${hex}" ${outer_start} ${outer_end} tbs)
  _tolma_der_element("${hex}" ${tbs_end} ${outer_end} algorithm)
  _tolma_der_element("${hex}" ${algorithm_end} ${outer_end} signature)
  if(NOT tbs_tag STREQUAL "30" OR NOT algorithm_tag STREQUAL "30" OR NOT signature_tag STREQUAL "03"
     OR NOT signature_end EQUAL outer_end)
    message(FATAL_ERROR "${not_certificate}")
  endif()
  # To be signed: [0] version (optional), serial INTEGER, then five
  # SEQUENCEs: signature algorithm, issuer, validity, subject, public key.
  _tolma_der_element("${hex}" ${tbs_start} ${tbs_end} field)
  if(field_tag STREQUAL "a0")
    _tolma_der_element("${hex}" ${field_end} ${tbs_end} field)
  endif()
  if(NOT field_tag STREQUAL "02")
    message(FATAL_ERROR "${not_certificate}")
  endif()
  foreach(expected IN ITEMS signature_algorithm issuer validity subject public_key)
    _tolma_der_element("${hex}" ${field_end} ${tbs_end} field)
    if(NOT field_tag STREQUAL "30")
      message(FATAL_ERROR "${not_certificate}")
    endif()
  endforeach()
  # SubjectPublicKeyInfo: algorithm SEQUENCE { OID, parameters }, key BIT STRING.
  _tolma_der_element("${hex}" ${field_start} ${field_end} key_algorithm)
  if(key_algorithm_tag STREQUAL "30")
    _tolma_der_element("${hex}" ${key_algorithm_start} ${key_algorithm_end} oid)
    _tolma_der_element("${hex}" ${key_algorithm_end} ${field_end} key)
  endif()
  if(NOT key_algorithm_tag STREQUAL "30" OR NOT oid_tag STREQUAL "06" OR NOT key_tag STREQUAL "03")
    message(FATAL_ERROR "${not_certificate}")
  endif()
  math(EXPR oid_digit "${oid_start} * 2")
  math(EXPR oid_digits "(${oid_end} - ${oid_start}) * 2")
  string(SUBSTRING "${hex}" ${oid_digit} ${oid_digits} oid_hex)
  if(NOT oid_hex STREQUAL "2a864886f70d010101")
    _tolma_der_oid_text("${oid_hex}" oid_text)
    message(FATAL_ERROR "${refused} its public key's algorithm is ${oid_text}, not rsaEncryption "
                        "(1.2.840.113549.1.1.1)")
  endif()
endfunction()

tolma_check_server_table(TOLMA_CLEARING_SERVERS "${TOLMA_CLEARING_SERVERS}"
                         TOLMA_CLEARING_SERVER_PORT "${TOLMA_CLEARING_SERVER_PORT}")
tolma_check_recipient_certificate(TOLMA_RECIPIENT_CERTIFICATE "${TOLMA_RECIPIENT_CERTIFICATE}")

file(SHA256 "${TOLMA_RECIPIENT_CERTIFICATE}" built_in_certificate)
file(SHA256 "${tolma_stand_in_certificate}" stand_in_certificate)
if(built_in_certificate STREQUAL stand_in_certificate)
  set(tolma_stand_in_certificate_built_in ON)
  foreach(server IN LISTS TOLMA_CLEARING_SERVERS)
    if(NOT server MATCHES "^127\\.")
      message(FATAL_ERROR "TOLMA_CLEARING_SERVERS names ${server}, which is not a loopback address, "
                          "but TOLMA_RECIPIENT_CERTIFICATE (${TOLMA_RECIPIENT_CERTIFICATE}) is the "
                          "project's stand-in certificate, whose private key is public and opens every "
                          "filing: set TOLMA_RECIPIENT_CERTIFICATE to the service's recipient certificate")
    endif()
  endforeach()
else()
  set(tolma_stand_in_certificate_built_in OFF)
endif()
