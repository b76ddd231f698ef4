# What `cmake --install` puts into the prefix. On Linux the usual layout:
# header, libtolma.so with its SONAME, a CMake package and a pkg-config file
# for building against it, the command-line tool with its manual page and
# bash completion, the local clearing service, the recipient certificate and
# the docs. On Windows the layout of the release kit: bin/, lib/, include/,
# docs/, examples/, certs/, and the kit's own README and the licence at the
# top.
include(CMakePackageConfigHelpers)

if(WIN32)
  set(tolma_docdir docs)
  set(tolma_certdir certs)
  set(tolma_licensedir .)
else()
  set(tolma_docdir ${CMAKE_INSTALL_DOCDIR})
  set(tolma_certdir ${CMAKE_INSTALL_DATADIR}/tolma/certs)
  set(tolma_licensedir ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS tolma EXPORT tolmaTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/tolma.h ${PROJECT_BINARY_DIR}/include/tolma_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# The certificate the library envelops every part for: the stand-in unless
# the build names the real service's.
install(FILES ${TOLMA_RECIPIENT_CERTIFICATE} DESTINATION ${tolma_certdir} RENAME recipient.der COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${tolma_licensedir} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/docs/api.md ${PROJECT_SOURCE_DIR}/docs/languages.md
              ${PROJECT_SOURCE_DIR}/docs/clearing-service.md
  DESTINATION ${tolma_docdir} COMPONENT development)

if(WIN32)
  # The kit's README names its architecture and the other kit's; the
  # repository's README, which is about building this tree, stays out.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(TOLMA_WINDOWS_ARCHITECTURE "64-bit (x64)")
    set(TOLMA_OTHER_WINDOWS_ARCHITECTURE "32-bit (x86)")
    set(TOLMA_KIT_NAME tolma-${PROJECT_VERSION}-win64)
    set(TOLMA_OTHER_KIT_NAME tolma-${PROJECT_VERSION}-win32)
  else()
    set(TOLMA_WINDOWS_ARCHITECTURE "32-bit (x86)")
    set(TOLMA_OTHER_WINDOWS_ARCHITECTURE "64-bit (x64)")
    set(TOLMA_KIT_NAME tolma-${PROJECT_VERSION}-win32)
    set(TOLMA_OTHER_KIT_NAME tolma-${PROJECT_VERSION}-win64)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.md.in ${PROJECT_BINARY_DIR}/kit/README.md @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/kit/README.md DESTINATION . COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/windows.md DESTINATION ${tolma_docdir} COMPONENT development)
  # The examples in the tree's layout, so that their notes hold in the kit.
  install(FILES ${PROJECT_SOURCE_DIR}/examples/file_filing.c DESTINATION examples COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/c/file_linked.c DESTINATION examples/c COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/python/file_filing.py DESTINATION examples/python
    COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/csharp/FileFiling.cs DESTINATION examples/csharp
    COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/pascal/file_filing.pas DESTINATION examples/pascal
    COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/filings/monthly-return.xml DESTINATION examples/filings
    COMPONENT development)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${tolma_docdir} COMPONENT development)
endif()

if(NOT WIN32)
  # The CMake package (find_package(tolma 1.0 CONFIG) gives tolma::tolma)
  # and the pkg-config file, both relocatable: they find the prefix from
  # where they lie.
  set(tolma_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/tolma)
  install(EXPORT tolmaTargets NAMESPACE tolma:: DESTINATION ${tolma_cmakedir} COMPONENT development)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tolmaConfig.cmake.in
    ${PROJECT_BINARY_DIR}/tolmaConfig.cmake INSTALL_DESTINATION ${tolma_cmakedir})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/tolmaConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/tolmaConfig.cmake ${PROJECT_BINARY_DIR}/tolmaConfigVersion.cmake
    DESTINATION ${tolma_cmakedir} COMPONENT development)

  set(tolma_pkgconfigdir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH tolma_pc_to_prefix /prefix/${tolma_pkgconfigdir} /prefix)
  string(REGEX REPLACE "/$" "" tolma_pc_to_prefix "${tolma_pc_to_prefix}")
  if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    message(FATAL_ERROR "the install folders must be relative to the prefix")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tolma.pc.in ${PROJECT_BINARY_DIR}/tolma.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/tolma.pc DESTINATION ${tolma_pkgconfigdir} COMPONENT development)
endif()

if(TARGET tolma_cli)
  # The installed tool finds the installed library through its run path.
  if(NOT WIN32)
    file(RELATIVE_PATH tolma_bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
    set_target_properties(tolma_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${tolma_bin_to_lib}")
  endif()
  install(TARGETS tolma_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  if(NOT WIN32)
    # The manual page, and the bash completion where bash-completion loads
    # it on demand (it reads the commands and options from the tool's help).
    install(FILES ${PROJECT_SOURCE_DIR}/docs/man/tolma.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/bash-completion/tolma
      DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tools)
  endif()
endif()

if(TARGET clearing_service)
  install(TARGETS clearing_service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT clearing_service)
  # The private key of the stand-in certificate, with which the local
  # clearing service opens what the library envelops. It is public and good
  # for tests only, hence its name; it is installed only with the service
  # and only while the stand-in is the certificate built in (by content, as
  # cmake/TolmaCheckServiceSettings.cmake finds it).
  if(tolma_stand_in_certificate_built_in)
    install(FILES ${PROJECT_SOURCE_DIR}/certs/recipient-key.pem DESTINATION ${tolma_certdir}
      RENAME test-only-recipient-key.pem COMPONENT clearing_service)
  endif()
endif()
