# tolma_absolute_sources(OUT TARGET): the sources of TARGET with full paths,
# for another target built from the same files in another folder.
function(tolma_absolute_sources out target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(absolute)
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${folder}/${source}")
    endif()
    list(APPEND absolute "${source}")
  endforeach()
  set(${out} ${absolute} PARENT_SCOPE)
endfunction()
