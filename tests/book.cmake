# The book tool's tests run the tool itself, so it must be built with them.
if(TARGET make_book)
  add_dependencies(sorrelwick_tests make_book)
  target_compile_definitions(sorrelwick_tests PRIVATE MAKE_BOOK_BINARY="$<TARGET_FILE:make_book>")
endif()
