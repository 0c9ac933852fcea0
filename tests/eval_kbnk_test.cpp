// The solved bishop-and-knight ending: distances that follow from the moves, results that
// agree with the Syzygy table, and the evaluation that follows the distance.
#include <gtest/gtest.h>

#include <random>

#include "eval/syzygy.h"
#include "tests/eval_test_support.h"

namespace {

std::vector<std::string> twins_of(const std::string& fen) {
  return {fen, fen_flip_colours(fen), fen_mirror_files(fen), fen_flip_colours(fen_mirror_files(fen))};
}

void solved_table() {
  eval_test_init();
  ASSERT_TRUE(kbnk_table_build_now());
}

// A random placement of White's king, bishop and knight against Black's king, Black to move
// (which is legal whenever the kings stand apart); empty when the men collide.
std::string random_placement(std::mt19937& random) {
  int squares[4];
  for (int& s : squares) s = int(random() % 64);
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++)
      if (squares[i] == squares[j]) return "";
  if (std::abs(squares[0] % 8 - squares[1] % 8) <= 1 && std::abs(squares[0] / 8 - squares[1] / 8) <= 1)
    return "";
  char cells[64];
  std::fill(cells, cells + 64, ' ');
  cells[squares[0]] = 'K', cells[squares[1]] = 'k', cells[squares[2]] = 'B', cells[squares[3]] = 'N';
  std::string fen;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const char c = cells[rank * 8 + file];
      if (c == ' ') {
        empty++;
        continue;
      }
      if (empty) fen += char('0' + empty);
      empty = 0;
      fen += c;
    }
    if (empty) fen += char('0' + empty);
    if (rank) fen += '/';
  }
  return fen + " b - - 0 1";
}

struct DistanceCase {
  const char* fen;
  int plies;  // -1: no win
};

const DistanceCase DISTANCE_CASES[] = {
    {"7k/4N3/5BK1/8/8/8/8/8 b - - 0 1", 0},    // mated in the bishop's corner
    {"7k/4N3/6K1/6B1/8/8/8/8 w - - 0 1", 1},   // Bf6 mates
    {"1N5K/5k2/8/6B1/8/8/8/8 b - - 0 1", 66},  // the longest: 33 moves
    {"8/8/8/8/8/8/1kBN4/4K3 b - - 0 1", -1},   // the bishop falls
    {"8/8/8/8/8/8/1kNB4/4K3 b - - 0 1", -1},   // the knight falls
    {"7k/5K2/5N2/8/8/8/8/2B5 b - - 0 1", -1},  // stalemate
};

TEST(KbnkSolved, KnownDistancesInEveryOrientation) {
  solved_table();
  for (const DistanceCase& c : DISTANCE_CASES)
    for (const std::string& fen : twins_of(c.fen))
      EXPECT_EQ(kbnk_table_distance(board_of(fen)), c.plies) << fen;
  // Other material is not this ending.
  EXPECT_EQ(kbnk_table_distance(board_of("7k/4N3/5BK1/8/8/8/P7/8 b - - 0 1")), -1);
  EXPECT_EQ(kbnk_table_distance(board_of("7k/4B3/5BK1/8/8/8/8/8 b - - 0 1")), -1);
}

// Every distance is what the moves give: a win in d has a move to a loss in d - 1 and none
// shorter, a loss in d has no move out of the loss and one to a win in d - 1.
TEST(KbnkSolved, EveryDistanceFollowsFromTheMoves) {
  solved_table();
  std::mt19937 random(20261231);
  int checked = 0;
  auto check = [&](Board& board) {
    const int own = kbnk_table_distance(board);
    MoveList moves;
    movegen_legal(board, moves);
    int shortest = -1, longest = -1;
    bool escape = false;  // a move to a position the strong side does not win
    for (int i = 0; i < moves.count; i++) {
      UndoRecord undo;
      board_play_move(board, moves.moves[i], undo);
      const int child = board.total_count == 4 ? kbnk_table_distance(board) : -1;
      board_take_back(board, undo, moves.moves[i]);
      if (child < 0) {
        escape = true;
        continue;
      }
      if (shortest < 0 || child < shortest) shortest = child;
      longest = std::max(longest, child);
    }
    const std::string fen = fen_of(board);
    if (board.side == WHITE) {
      EXPECT_EQ(own, shortest < 0 ? -1 : shortest + 1) << fen;
    } else if (own == 0) {
      EXPECT_EQ(moves.count, 0) << fen;
    } else if (own > 0) {
      EXPECT_FALSE(escape) << fen;
      EXPECT_EQ(longest, own - 1) << fen;
    } else {
      EXPECT_TRUE(escape || moves.count == 0) << fen;
    }
    checked++;
  };
  for (int tries = 0; tries < 4000; tries++) {
    const std::string fen = random_placement(random);
    if (fen.empty()) continue;
    Board board = board_of(fen);
    check(board);
    MoveList moves;
    movegen_legal(board, moves);
    for (int i = 0; i < moves.count; i++) {
      UndoRecord undo;
      board_play_move(board, moves.moves[i], undo);
      if (board.total_count == 4) check(board);
      board_take_back(board, undo, moves.moves[i]);
    }
  }
  EXPECT_GT(checked, 10000);
}

TEST(KbnkSolved, AgreesWithTheTable) {
  if (!syzygy_built()) GTEST_SKIP() << "built without the probing library";
  solved_table();
  // The captures of a piece lead into the two three-man tables.
  ASSERT_EQ(syzygy_load(TEST_DATA_DIR "/syzygy-kbnk", nullptr).wdl_tables, 3);
  std::mt19937 random(7);
  int won = 0, drawn = 0;
  for (int tries = 0; tries < 3000; tries++) {
    const std::string fen = random_placement(random);
    if (fen.empty()) continue;
    const Board board = board_of(fen);
    int wdl;
    ASSERT_TRUE(syzygy_probe_wdl(board, wdl)) << fen;
    const bool lost = kbnk_table_distance(board) >= 0;
    EXPECT_EQ(lost, wdl == SYZYGY_LOSS) << fen;
    (lost ? won : drawn)++;
  }
  syzygy_load("<empty>", nullptr);
  EXPECT_GT(won, 1000);
  EXPECT_GT(drawn, 10);
}

int solved_eval(const Board& board) { return eval_position(0, board, -SCORE_MATE, SCORE_MATE); }

// The search needs only to follow the score: it is counted from the root, so each move of a
// shortest way keeps it, and a longer way loses it, for the strong side and the lone king alike.
TEST(KbnkSolved, EvaluationFollowsTheDistance) {
  solved_table();
  for (const std::string& fen : twins_of("7k/4N3/6K1/6B1/8/8/8/8 w - - 0 1")) {
    Board board = board_of(fen);
    kbnk_table_request(board);  // the root
    const int root = solved_eval(board);
    EXPECT_EQ(root, KBNK_SOLVED_SCORE - DECIDED_LOSS_PER_PLY) << fen;
    MoveList moves;
    movegen_legal(board, moves);
    int kept = 0;
    for (int i = 0; i < moves.count; i++) {
      UndoRecord undo;
      board_play_move(board, moves.moves[i], undo);
      const int child = -solved_eval(board);
      board_take_back(board, undo, moves.moves[i]);
      EXPECT_LE(child, root) << fen;
      kept += child == root;
    }
    EXPECT_GE(kept, 1) << fen;  // the mate
  }
  for (const std::string& fen : twins_of("1N5K/5k2/8/6B1/8/8/8/8 b - - 0 1")) {
    const Board board = board_of(fen);
    kbnk_table_request(board);
    EXPECT_EQ(solved_eval(board), -(KBNK_SOLVED_SCORE - 66 * DECIDED_LOSS_PER_PLY)) << fen;
  }
  // A piece that falls leaves the ordinary evaluation.
  const Board falls = board_of("8/8/8/8/8/8/1kBN4/4K3 b - - 0 1");
  kbnk_table_request(falls);
  EXPECT_LT(std::abs(solved_eval(falls)), SCORE_DECIDED);
}

}  // namespace
