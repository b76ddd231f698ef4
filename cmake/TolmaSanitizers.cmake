# TOLMA_SANITIZE=address,undefined builds everything with those sanitizers.
if(TOLMA_SANITIZE)
  add_compile_options(-fsanitize=${TOLMA_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TOLMA_SANITIZE})
endif()
