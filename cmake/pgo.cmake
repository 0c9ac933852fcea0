# Profile-guided build of the engine with g++: an instrumented copy of the engine is built
# in <build>/pgo-instrumented (a nested build of this project), plays a short fixed workload
# (pgo_workload.txt: bench, perft, eval), and the engine's code here is compiled with the
# profile it leaves. A cross build plays it through CMAKE_CROSSCOMPILING_EMULATOR (wine64
# for the 64-bit Windows executables). Both builds strip their own folder from the
# profile's file names (-fprofile-prefix-path), so each object finds its counterpart's data.
#
# SORRELWICK_PROFILE_DIR, given on the nested build's command line only, makes this the
# instrumented one. It is not declared here: an INTERNAL cache entry would overwrite the
# given value whenever the nested build reconfigures, leaving it uninstrumented.

if(SORRELWICK_PROFILE_DIR)
  # The shell reads input while the search runs: plain counters would race and leave a
  # profile that the optimised build may reject as inconsistent.
  set(profile_flags -fprofile-generate=${SORRELWICK_PROFILE_DIR} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
    -fprofile-update=atomic)
  target_compile_options(sorrelwick_core PRIVATE ${profile_flags})
  target_compile_options(sorrelwick PRIVATE ${profile_flags})
  # The engine leaves through _Exit (MinGW's inline _Exit calls _exit), which skips the
  # profile dump: the wrap writes it first.
  if(WIN32)
    target_link_options(sorrelwick PRIVATE -fprofile-generate -Wl,--wrap=_exit)
  else()
    target_link_options(sorrelwick PRIVATE -fprofile-generate -Wl,--wrap=_Exit)
  endif()
  target_sources(sorrelwick PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pgo_exit.cpp)
  return()
endif()

set(pgo_possible OFF)
if(SORRELWICK_PGO)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 11)
    message(STATUS "Profile-guided build: off (needs g++ 11 or later)")
  elseif(NOT SORRELWICK_OPTIMISED)
    message(STATUS "Profile-guided build: off (only for Release builds without sanitizers)")
  elseif(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(STATUS "Profile-guided build: off (a cross build needs CMAKE_CROSSCOMPILING_EMULATOR to play the workload)")
  else()
    set(pgo_possible ON)
  endif()
endif()
if(NOT pgo_possible)
  return()
endif()
message(STATUS "Profile-guided build: on (-DSORRELWICK_PGO=OFF turns it off)")

include(ExternalProject)
set(PGO_BUILD_DIR ${CMAKE_BINARY_DIR}/pgo-instrumented)
set(PGO_PROFILE_DIR ${CMAKE_BINARY_DIR}/pgo-profile)
set(PGO_STAMP ${PGO_PROFILE_DIR}/trained.stamp)
set(PGO_ENGINE ${PGO_BUILD_DIR}/sorrelwick${CMAKE_EXECUTABLE_SUFFIX})

# The nested build's default target is the instrumented engine alone; under make it shares
# the outer build's job slots.
ExternalProject_Add(pgo_instrumented
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${PGO_BUILD_DIR}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}
    -DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}
    -DSORRELWICK_PORTABLE=${SORRELWICK_PORTABLE}
    -DSORRELWICK_MARCH=${SORRELWICK_MARCH}
    -DSORRELWICK_FATHOM_SOURCE=${SORRELWICK_FATHOM_SOURCE}
    -DSORRELWICK_PIE=${SORRELWICK_PIE}
    -DSORRELWICK_PGO=OFF
    -DSORRELWICK_TESTS=OFF
    -DSORRELWICK_PROFILE_DIR=${PGO_PROFILE_DIR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${PGO_ENGINE})

add_custom_command(OUTPUT ${PGO_STAMP}
  COMMAND ${CMAKE_COMMAND} -DENGINE=${PGO_ENGINE} -DPROFILE_DIR=${PGO_PROFILE_DIR}
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    -DWORKLOAD=${CMAKE_SOURCE_DIR}/cmake/pgo_workload.txt -DSTAMP=${PGO_STAMP}
    -P ${CMAKE_SOURCE_DIR}/cmake/pgo_train.cmake
  DEPENDS ${PGO_ENGINE} ${CMAKE_SOURCE_DIR}/cmake/pgo_workload.txt ${CMAKE_SOURCE_DIR}/cmake/pgo_train.cmake
  COMMENT "Running the instrumented engine for its profile"
  VERBATIM)
add_custom_target(pgo_profile DEPENDS ${PGO_STAMP})
add_dependencies(pgo_profile pgo_instrumented)

set(use_flags -fprofile-use=${PGO_PROFILE_DIR} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
  # Code the workload does not reach (threads, pondering, the book) stays optimised for speed.
  -fprofile-partial-training
  # A thread still counting when the profile is written leaves small gaps; smooth them.
  -fprofile-correction)
target_compile_options(sorrelwick_core PRIVATE ${use_flags})
target_compile_options(sorrelwick PRIVATE ${use_flags})
add_dependencies(sorrelwick_core pgo_profile)
add_dependencies(sorrelwick pgo_profile)
# A new profile recompiles every object that reads it.
get_target_property(pgo_sources sorrelwick_core SOURCES)
set_source_files_properties(${pgo_sources} ${SORRELWICK_MAIN} PROPERTIES OBJECT_DEPENDS ${PGO_STAMP})
