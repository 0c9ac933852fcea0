// The king-and-pawn recogniser against the Gaviota tables: no position it calls a dead draw is won.
#include <gtb-probe.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/eval_test_support.h"

namespace {

// Half of these, 331352, belong to each pawn colour, so a filter changed by mistake in
// kpk_placements shows up as a wrong count.
constexpr int LEGAL_KPK_POSITIONS = 662704;  // both pawn colours, both sides to move
constexpr size_t CACHE_BYTES = 4 << 20;
// The share is 96/128, so 3 MiB of the 4 MiB cache.
constexpr int WDL_CACHE_FRACTION = 96;  // of 128: only win/draw/loss answers are asked for

struct Placement {
  // Rank times 8 plus file, a1 = 0 and h8 = 63.
  int white_king, black_king, pawn;  // 64-indexes
  int pawn_colour, side;
};

bool kings_touch(int a, int b) { return std::abs(a % 8 - b % 8) <= 1 && std::abs(a / 8 - b / 8) <= 1; }

// Comparing rank and file separately stops wrap-around at the board edge: a White pawn on h2 (15)
// does not strike a4 (24), although 24 is 15 + 9.
bool pawn_strikes(int pawn, int pawn_colour, int target) {
  const int forward = pawn_colour == WHITE ? 1 : -1;
  return target / 8 == pawn / 8 + forward && std::abs(target % 8 - pawn % 8) == 1;
}

// Legal placements: kings apart, and the side not to move not in check.
std::vector<Placement> kpk_placements() {
  std::vector<Placement> all;
  for (int pawn_colour = WHITE; pawn_colour <= BLACK; pawn_colour++)
    for (int pawn = 8; pawn < 56; pawn++)
      for (int white_king = 0; white_king < 64; white_king++)
        for (int black_king = 0; black_king < 64; black_king++) {
          if (white_king == pawn || black_king == pawn || white_king == black_king) continue;
          if (kings_touch(white_king, black_king)) continue;
          for (int side = WHITE; side <= BLACK; side++) {
            // The king of the side that has just moved may not stand attacked. A pawn checking the
            // king of the side to move is legal, so that placement stays.
            const int waiting_king = side == WHITE ? black_king : white_king;
            if (pawn_colour == side && pawn_strikes(pawn, pawn_colour, waiting_king)) continue;
            all.push_back({white_king, black_king, pawn, pawn_colour, side});
          }
        }
  return all;
}

std::string fen_of_placement(const Placement& p) {
  char cells[64];
  std::fill(cells, cells + 64, '.');
  cells[p.white_king] = 'K';
  cells[p.black_king] = 'k';
  cells[p.pawn] = p.pawn_colour == WHITE ? 'P' : 'p';
  std::string fen;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const char c = cells[8 * rank + file];
      if (c == '.') {
        empty++;
        continue;
      }
      // A run of empty squares is written before the piece that ends it: a lone king on e1 gives
      // "4K3".
      if (empty) fen += static_cast<char>('0' + empty), empty = 0;
      fen += c;
    }
    if (empty) fen += static_cast<char>('0' + empty);
    if (rank) fen += '/';
  }
  return fen + (p.side == WHITE ? " w - - 0 1" : " b - - 0 1");
}

// True when the tables say the side with the pawn wins.
bool table_win(const Placement& p) {
  // Each list is the king, perhaps the pawn, then a tb_NOSQUARE and tb_NOPIECE terminator, which
  // is why three slots are needed for two men.
  unsigned white_squares[3] = {unsigned(p.white_king), tb_NOSQUARE, tb_NOSQUARE};
  unsigned black_squares[3] = {unsigned(p.black_king), tb_NOSQUARE, tb_NOSQUARE};
  unsigned char white_pieces[3] = {tb_KING, tb_NOPIECE, tb_NOPIECE};
  unsigned char black_pieces[3] = {tb_KING, tb_NOPIECE, tb_NOPIECE};
  if (p.pawn_colour == WHITE) {
    white_squares[1] = unsigned(p.pawn);
    white_pieces[1] = tb_PAWN;
  } else {
    black_squares[1] = unsigned(p.pawn);
    black_pieces[1] = tb_PAWN;
  }
  unsigned info = 0;
  // EXPECT is used because ASSERT cannot return from a non-void function; a failed probe is
  // recorded and the run goes on.
  EXPECT_TRUE(tb_probe_WDL_hard(unsigned(p.side), tb_NOSQUARE, tb_NOCASTLE, white_squares, black_squares,
                                white_pieces, black_pieces, &info));
  // The answer names the winner by colour, not relative to the side to move, so it is compared
  // with the pawn's colour.
  return info == (p.pawn_colour == WHITE ? tb_WMATE : tb_BMATE);
}

TEST(EvalKpkTables, NoWonPositionIsCalledDrawn) {
  const std::string tables = std::string(EGBB_TEST_TABLES) + "/gtb4";
  if (!std::filesystem::exists(tables + "/kpk.gtb.cp4"))
    GTEST_SKIP() << "no 3-man Gaviota tables under " << tables << " (Debian package gaviotatb)";
  const char** paths = tbpaths_add(tbpaths_init(), tables.c_str());
  tb_init(0, tb_CP4, paths);
  tbcache_init(CACHE_BYTES, WDL_CACHE_FRACTION);
  ASSERT_TRUE(tb_availability() & 1) << "the 3-man tables did not load";

  const std::vector<Placement> placements = kpk_placements();
  ASSERT_EQ(static_cast<int>(placements.size()), LEGAL_KPK_POSITIONS);
  int drawn = 0, won_called_drawn = 0;
  for (const Placement& p : placements) {
    const std::string fen = fen_of_placement(p);
    // Only one direction is tested: a drawn position the recogniser misses is not a failure.
    if (!recognize_draw(board_of(fen), 0)) continue;
    drawn++;
    // The counter runs on after the tenth report, so the final check still sees the full total.
    if (table_win(p) && ++won_called_drawn <= 10)
      ADD_FAILURE() << "called a dead draw, the tables say won: " << fen;
  }
  EXPECT_EQ(won_called_drawn, 0);
  // Without this, a recogniser that never answers would pass.
  EXPECT_GT(drawn, 0);

  tbcache_done();
  tb_done();
  tbpaths_done(paths);
}

}  // namespace
