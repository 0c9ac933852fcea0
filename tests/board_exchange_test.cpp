// Static exchange values of typical captures, promotions and x-ray sequences.
#include <gtest/gtest.h>

#include "board_test_support.h"

namespace {

TEST(BoardExchange, Values) {
  struct Case {
    const char* fen;
    const char* move;
    int value;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a5", 0},           // quiet, unattacked
      {"4k3/8/8/3p4/8/8/1N6/4K3 w - - 0 1", "b2c4", -325},     // into a pawn's reach
      {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 225},    // PxN, pawn recaptures
      {"4k3/8/2p5/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", -400},    // RxP, pawn recaptures
      {"4k3/8/2p5/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", -300},  // the rear rook takes back
      {"8/8/8/8/8/2p5/3p4/4K2k w - - 0 1", "e1d2", -9900},     // king takes a defended pawn
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},      // en passant, empty target
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 900},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", 225},
      {"1R6/7k/8/8/8/8/p7/1n2K3 w - - 0 1", "b8b1", 325 - 500 - 900},     // recapture promotes
      {"4k3/1b6/8/3r4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 325},              // doubled rooks, x-ray
      {"4k3/8/8/3r4/8/8/3Q4/3RK3 w - - 0 1", "d2d5", 500},                // undefended rook
      {"3r3k/8/8/3r4/8/8/3Q4/3RK3 w - - 0 1", "d2d5", 500 - 1000 + 500},  // black x-ray behind
  };
  for (const Case& c : cases) {
    auto board = board_from(c.fen);
    EXPECT_EQ(exchange_eval(*board, text_to_move(c.move, *board)), c.value) << c.fen << " " << c.move;
  }
}

TEST(BoardExchange, ListInsertKeepsTheCheapestLastAndTheNewestFirstAmongEquals) {
  auto board = board_from("4k3/8/8/8/8/8/8/RN1QKB1R w - - 0 1");
  AttackerList list{};
  for (const char* square : {"a1", "b1", "d1", "h1", "f1"}) {
    exchange_list_insert(list, text_to_square(square), *board);
  }
  const std::vector<Square> order(list.squares, list.squares + list.count);
  EXPECT_EQ(order, (std::vector<Square>{text_to_square("d1"), text_to_square("a1"), text_to_square("h1"),
                                        text_to_square("f1"), text_to_square("b1")}));
}

}  // namespace
