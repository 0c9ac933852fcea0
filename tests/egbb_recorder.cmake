# Test-only bitbase libraries, each named as the engine expects and in its own folder:
# egbb_recorder/ holds a complete one, egbb_no_probe/ one without the probe export.
foreach(variant recorder no_probe)
  set(target egbb_${variant})
  add_library(${target} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/egbb_recorder.cpp)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME egbbdll PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target})
  if(variant STREQUAL "no_probe")
    target_compile_definitions(${target} PRIVATE EGBB_RECORDER_NO_PROBE)
  endif()
  add_dependencies(sorrelwick_tests ${target})
endforeach()

target_compile_definitions(sorrelwick_tests PRIVATE
  EGBB_RECORDER_DIR="${CMAKE_CURRENT_BINARY_DIR}/egbb_recorder/"
  EGBB_NO_PROBE_DIR="${CMAKE_CURRENT_BINARY_DIR}/egbb_no_probe/")
