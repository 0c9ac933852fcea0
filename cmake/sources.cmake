# The source folders and flags the Makefile shares (sources.mk), and the engine's sources:
#   sorrelwick_read_sources(ROOT SYSTEM)
# sets the variables of sources.mk and SORRELWICK_ENGINE_SOURCES (the engine without its
# entry point) and SORRELWICK_PLATFORM_SOURCES (the files of SYSTEM, posix or windows).
macro(sorrelwick_read_sources root system)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${root}/sources.mk)
  file(STRINGS ${root}/sources.mk sorrelwick_shared_lines REGEX "^[A-Z_]+ := ")
  foreach(sorrelwick_line ${sorrelwick_shared_lines})
    string(REGEX MATCH "^([A-Z_]+) := (.*)$" sorrelwick_unused "${sorrelwick_line}")
    separate_arguments(${CMAKE_MATCH_1} UNIX_COMMAND "${CMAKE_MATCH_2}")
  endforeach()

  set(sorrelwick_globs)
  foreach(sorrelwick_dir ${SORRELWICK_SOURCE_DIRS})
    list(APPEND sorrelwick_globs ${root}/${sorrelwick_dir}/*.cpp)
  endforeach()
  file(GLOB SORRELWICK_ENGINE_SOURCES CONFIGURE_DEPENDS ${sorrelwick_globs})
  list(REMOVE_ITEM SORRELWICK_ENGINE_SOURCES ${root}/${SORRELWICK_MAIN})
  file(GLOB SORRELWICK_PLATFORM_SOURCES CONFIGURE_DEPENDS
    ${root}/${SORRELWICK_PLATFORM_DIR}/*_${system}.cpp)
endmacro()
