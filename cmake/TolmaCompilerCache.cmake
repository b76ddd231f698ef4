# ccache in front of every compiler of the build, where it is installed
# (scripts/install-deps.sh installs it), so that a second build of the same
# sources, in this checkout or in another clone on the machine, compiles
# only what changed. Paths below the checkout are hashed as relative paths
# (CCACHE_BASEDIR), and the folder a unit is compiled in is not hashed
# (CCACHE_NOHASHDIR), so that two clones in different folders share their
# results; the few units that are given absolute paths of the checkout in
# their definitions miss. The cache itself is ccache's, outside the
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
