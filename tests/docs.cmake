# The documentation: the links of the README and docs/*.md resolve, and the manual page
# renders without warnings and names every option the engine lists.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME docs.links COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/docs/check_links.py)
add_test(NAME docs.manpage
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/docs/check_manpage.py $<TARGET_FILE:sorrelwick>)
set_tests_properties(docs.links docs.manpage PROPERTIES LABELS docs TIMEOUT 60 SKIP_RETURN_CODE 77)
