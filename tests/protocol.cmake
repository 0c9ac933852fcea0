# Protocol tests: every tests/protocol/test_*.py drives the built engine through pipes.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
file(GLOB PROTOCOL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/protocol/test_*.py)
foreach(script ${PROTOCOL_TESTS})
  get_filename_component(stem ${script} NAME_WE)
  add_test(NAME protocol.${stem} COMMAND ${Python3_EXECUTABLE} ${script}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(protocol.${stem} PROPERTIES
    LABELS protocol
    TIMEOUT 300
    ENVIRONMENT "SORRELWICK_ENGINE=$<TARGET_FILE:sorrelwick>;SORRELWICK_EGBB_RECORDER_DIR=${CMAKE_CURRENT_BINARY_DIR}/egbb_recorder/;SORRELWICK_HAVE_SYZYGY=${SORRELWICK_HAVE_SYZYGY};PYTHONDONTWRITEBYTECODE=1")
endforeach()
