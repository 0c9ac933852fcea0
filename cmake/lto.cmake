# Link-time optimisation of native Release builds: the engine's files are optimised as one
# program (inlining across files: the board layer into the search and the evaluation).
# Sanitizer, cross and nested instrumented builds leave it off.
if(NOT SORRELWICK_LTO)
  return()
endif()
if(CMAKE_CROSSCOMPILING OR SORRELWICK_SANITIZE OR SORRELWICK_PROFILE_GENERATE OR CMAKE_CONFIGURATION_TYPES
   OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  return()
endif()
include(CheckIPOSupported)
check_ipo_supported(RESULT lto_supported OUTPUT lto_output LANGUAGES CXX)
if(lto_supported)
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  message(STATUS "Link-time optimisation: on (-DSORRELWICK_LTO=OFF turns it off)")
else()
  message(STATUS "Link-time optimisation: off (not supported here)")
endif()
