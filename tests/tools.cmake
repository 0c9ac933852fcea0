# Tests of the helper scripts under tools/, without an engine: tests/tools/test_*.py.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
file(GLOB TOOL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/test_*.py)
foreach(script ${TOOL_TESTS})
  get_filename_component(stem ${script} NAME_WE)
  add_test(NAME tools.${stem} COMMAND ${Python3_EXECUTABLE} ${script})
  set_tests_properties(tools.${stem} PROPERTIES LABELS tools TIMEOUT 60
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
endforeach()
