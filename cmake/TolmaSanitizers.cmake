# TOLMA_SANITIZE=address,undefined builds everything with those sanitizers.
if(TOLMA_SANITIZE)
  add_compile_options(-fsanitize=${TOLMA_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TOLMA_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The sanitizers' runtime as a shared library, as gcc links it: the
    # shared library tolma and the C programs that load it then link against
    # it (clang's default, a static runtime inside each executable, leaves a
    # shared library's references to it undefined, and gives a C program no
    # C++ part of it). Programs find it in the compiler's own folder.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                    OUTPUT_VARIABLE TOLMA_SANITIZER_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
    add_link_options(-shared-libsan "LINKER:-rpath,${TOLMA_SANITIZER_RUNTIME_DIR}")
    # gcc defines __SANITIZE_ADDRESS__ under AddressSanitizer, and the tests
    # that need more address space or time than it leaves ask for it; clang
    # 14 does not define it.
    if(TOLMA_SANITIZE MATCHES "(^|,)address(,|$)")
      add_compile_definitions(__SANITIZE_ADDRESS__=1)
    endif()
  endif()
endif()
