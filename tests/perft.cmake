# The deepest perft counts of the reference suite, under the slow label.
add_test(NAME board_perft_deep
  COMMAND sorrelwick_tests --gtest_filter=BoardPerftDeep.*)
set_tests_properties(board_perft_deep PROPERTIES
  LABELS slow
  ENVIRONMENT SORRELWICK_PERFT_DEEP=1
  TIMEOUT 1800)

# Every Chess960 position of its file at every depth (start positions in both castling
# notations and positions from random games), under the slow label.
add_test(NAME board_chess960_perft_deep
  COMMAND sorrelwick_tests --gtest_filter=BoardChess960PerftDeep.*)
set_tests_properties(board_chess960_perft_deep PROPERTIES
  LABELS slow
  ENVIRONMENT SORRELWICK_PERFT_DEEP=1
  TIMEOUT 1800)
