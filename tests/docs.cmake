# The documentation: every relative link of the README and docs/*.md resolves.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME docs.links COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/docs/check_links.py)
set_tests_properties(docs.links PROPERTIES LABELS docs TIMEOUT 60)
