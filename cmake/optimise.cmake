# Release builds without sanitizers (the Windows cross builds too) are optimised further:
# - link-time optimisation (SORRELWICK_LTO): the engine's files optimised as one program,
#   with inlining across files (the board layer into the search and the evaluation);
# - a position-dependent executable when SORRELWICK_PIE is off (it is on by default, keeping
#   address randomisation of the program): the global tables are then addressed directly.
# The nested instrumented build of the profile-guided build (cmake/pgo.cmake) skips the
# link-time step, which does not change its profile.
set(SORRELWICK_OPTIMISED OFF)
if(NOT SORRELWICK_SANITIZE AND NOT CMAKE_CONFIGURATION_TYPES
   AND CMAKE_BUILD_TYPE STREQUAL "Release")
  set(SORRELWICK_OPTIMISED ON)
endif()

if(SORRELWICK_OPTIMISED AND SORRELWICK_LTO AND NOT SORRELWICK_PROFILE_DIR)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT lto_supported OUTPUT lto_output LANGUAGES CXX)
  if(lto_supported)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
    message(STATUS "Link-time optimisation: on (-DSORRELWICK_LTO=OFF turns it off)")
  else()
    message(STATUS "Link-time optimisation: off (not supported here)")
  endif()
endif()

# Called for the engine's library: what links it is built position-dependent too. The
# bitbase library, a shared object, keeps its own position-independent code.
function(sorrelwick_optimise_library target)
  if(SORRELWICK_OPTIMISED AND NOT SORRELWICK_PIE AND NOT WIN32)
    target_compile_options(${target} PUBLIC -fno-pie)
    target_link_options(${target} INTERFACE -no-pie)
  endif()
endfunction()
