# cmake --install into a scratch prefix: the files land where docs/building.md says, and the
# installed engine runs.
add_test(NAME install_layout
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-test
    -DEGBB_DIR=${SORRELWICK_EGBB_DIR} -DEGBB_BUILT=$<TARGET_EXISTS:egbb> -DSYZYGY_BUILT=${SORRELWICK_HAVE_SYZYGY}
    -P ${CMAKE_SOURCE_DIR}/cmake/install_check.cmake)
set_tests_properties(install_layout PROPERTIES LABELS build)
