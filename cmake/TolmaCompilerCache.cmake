# ccache in front of every compiler of the build, where it is installed
# (scripts/install-deps.sh installs it), so that a second build of the same
# sources, in this checkout or in another clone on the machine, compiles
# only what changed. Paths below the checkout are hashed as relative paths
# (CCACHE_BASEDIR), and the folder a unit is compiled in is not hashed
# (CCACHE_NOHASHDIR), so that two clones in different folders share their
# results; the few units that are given absolute paths in their definitions
# (tolma_unit_definitions below) miss. The cache itself is ccache's, outside the
# checkout (CCACHE_DIR, by default ~/.cache/ccache).
option(TOLMA_CCACHE "Compile through ccache where it is installed" ON)
if(TOLMA_CCACHE)
  find_program(TOLMA_CCACHE_PROGRAM ccache)
  if(TOLMA_CCACHE_PROGRAM)
    foreach(language C CXX)
      if(NOT CMAKE_${language}_COMPILER_LAUNCHER)
        set(CMAKE_${language}_COMPILER_LAUNCHER
            env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${TOLMA_CCACHE_PROGRAM})
      endif()
    endforeach()
  endif()
endif()

# tolma_unit_definitions(TARGET SOURCES file... DEFINITIONS NAME=value...):
# the definitions for the named units of TARGET alone. For definitions that
# hold paths of the checkout or of the build folder: on the whole target
# they would change the compile line of every unit in it, and every unit
# would miss in a second clone; given to the units that use them, only
# those miss.
function(tolma_unit_definitions target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEFINITIONS")
  set_property(SOURCE ${arg_SOURCES} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS ${arg_DEFINITIONS})
endfunction()
