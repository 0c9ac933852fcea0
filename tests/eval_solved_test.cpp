// The endings solved at run time, bishop and knight against the king and queen against rook:
// distances that follow from the moves, results that agree with the Syzygy tables, an
// evaluation that follows the distance, and a build that runs beside the evaluation.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#if defined(__linux__)
#include <dirent.h>
#include <sched.h>
#endif

#include "eval/solver.h"
#include "eval/syzygy.h"
#include "search/records.h"
#include "tests/eval_test_support.h"

namespace {

std::vector<std::string> twins_of(const std::string& fen) {
  return {fen, fen_flip_colours(fen), fen_mirror_files(fen), fen_flip_colours(fen_mirror_files(fen))};
}

struct Ending {
  const char* name;
  const char* men;  // White's two men and Black's one, kings aside: White is the strong side
  int (*distance)(const Board&);
  Solution* solution;
};

const Ending KBNK = {"KBNvK", "BN", kbnk_table_distance, &kbnk_solution};
const Ending KQKR = {"KQvKR", "Q r", kqkr_table_distance, &kqkr_solution};

void solved(const Ending& ending) {
  eval_test_init();
  solution_start(*ending.solution, true);
  ASSERT_TRUE(solution_ready(*ending.solution)) << ending.name;
}

// The FEN of the kings and the men on these squares, Black to move; empty when men collide,
// the kings touch or Black's rook gives check (a position the board refuses).
std::string placement_fen(const Ending& ending, const int squares[4]) {
  std::string men = "Kk";
  for (const char* c = ending.men; *c; c++)
    if (*c != ' ') men += *c;
  char cells[64];
  std::fill(cells, cells + 64, ' ');
  for (size_t i = 0; i < men.size(); i++) {
    if (cells[squares[i]] != ' ') return "";
    cells[squares[i]] = men[i];
  }
  if (std::abs(squares[0] % 8 - squares[1] % 8) <= 1 && std::abs(squares[0] / 8 - squares[1] / 8) <= 1)
    return "";
  uint64_t occupied = 0;
  for (size_t i = 0; i < men.size(); i++) occupied |= solver_bit(squares[i]);
  for (size_t i = 2; i < men.size(); i++)
    if (men[i] == 'r' && solver_slides(squares[i], squares[0], solver_lines[squares[i]], occupied)) return "";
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

std::string random_placement(const Ending& ending, std::mt19937& random) {
  int squares[4] = {};
  for (int& square : squares) square = int(random() % 64);
  return placement_fen(ending, squares);
}

// What a capture leaves, for the strong side: 0 for queen against the lone king that is
// neither stalemate nor the queen's loss, -1 for anything else.
int after_capture(Board& board) {
  if (board.total_count != 3 || board.side != BLACK || board.piece_count[WHITE] != 2) return -1;
  MoveList moves;
  movegen_legal(board, moves);
  if ((board.cells[board.piece_list[WHITE][1]] & ~3) != QUEEN_FLAGS) return -1;
  for (int i = 0; i < moves.count; i++)
    if (move_victim(board, moves.moves[i]) != EMPTY) return -1;
  CheckSet checks;
  return moves.count > 0 || find_checkers(board, checks) > 0 ? 0 : -1;
}

struct DistanceCase {
  const Ending* ending;
  const char* fen;
  int plies;  // -1: no win
};

const DistanceCase DISTANCE_CASES[] = {
    {&KBNK, "7k/4N3/5BK1/8/8/8/8/8 b - - 0 1", 0},    // mated in the bishop's corner
    {&KBNK, "7k/4N3/6K1/6B1/8/8/8/8 w - - 0 1", 1},   // Bf6 mates
    {&KBNK, "1N5K/5k2/8/6B1/8/8/8/8 b - - 0 1", 66},  // the longest: 33 moves
    {&KBNK, "8/8/8/8/8/8/1kBN4/4K3 b - - 0 1", -1},   // the bishop falls
    {&KBNK, "8/8/8/8/8/8/1kNB4/4K3 b - - 0 1", -1},   // the knight falls
    {&KBNK, "7k/5K2/5N2/8/8/8/8/2B5 b - - 0 1", -1},  // stalemate
    {&KQKR, "8/5K1k/8/8/8/7Q/2r5/8 b - - 0 1", 0},    // mated
    {&KQKR, "8/8/8/8/3k4/8/3r4/3QK3 w - - 0 1", 1},   // the rook taken
    {&KQKR, "Q4k1K/8/8/5r2/8/8/8/8 b - - 0 1", 60},   // among the longest
    {&KQKR, "8/8/8/8/3k4/8/8/r2QK3 b - - 0 1", -1},   // the queen falls
};

TEST(SolvedEndings, KnownDistancesInEveryOrientation) {
  solved(KBNK);
  solved(KQKR);
  for (const DistanceCase& c : DISTANCE_CASES)
    for (const std::string& fen : twins_of(c.fen))
      EXPECT_EQ(c.ending->distance(board_of(fen)), c.plies) << c.ending->name << " " << fen;
  // Other material is not these endings.
  EXPECT_EQ(kbnk_table_distance(board_of("7k/4N3/5BK1/8/8/8/P7/8 b - - 0 1")), -1);
  EXPECT_EQ(kbnk_table_distance(board_of("7k/4B3/5BK1/8/8/8/8/8 b - - 0 1")), -1);
  EXPECT_EQ(kqkr_table_distance(board_of("8/8/8/8/3k4/8/3r4/3RK3 w - - 0 1")), -1);
  EXPECT_EQ(kqkr_table_distance(board_of("8/8/8/8/3k4/8/P2r4/3QK3 w - - 0 1")), -1);
}

// Every distance is what the moves give: a win in d has a move to a loss in d - 1 (or, in d =
// 1, a capture that wins on knowledge alone) and none shorter; a loss in d has no move out of
// the loss and one to a win in d - 1.
void check_distances(const Ending& ending) {
  solved(ending);
  std::mt19937 random(20261231);
  int checked = 0, won = 0;
  auto check = [&](Board& board) {
    const int own = ending.distance(board);
    MoveList moves;
    movegen_legal(board, moves);
    int shortest = -1, longest = -1;
    bool escape = false;  // a move to a position the strong side does not win
    for (int i = 0; i < moves.count; i++) {
      UndoRecord undo;
      board_play_move(board, moves.moves[i], undo);
      const int child = board.total_count == 4 ? ending.distance(board) : after_capture(board);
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
    won += own >= 0;
  };
  for (int tries = 0; tries < 4000; tries++) {
    const std::string fen = random_placement(ending, random);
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
  // Every placement on one long diagonal, where the symmetries meet and a position can be its
  // own mirror image.
  for (const int step : {9, 7})
    for (int placed = 0; placed < 8 * 8 * 8 * 8; placed++) {
      int squares[4];
      for (int i = 0, rest = placed; i < 4; i++, rest /= 8)
        squares[i] = (step == 7 ? 7 : 0) + step * (rest % 8);
      const std::string fen = placement_fen(ending, squares);
      if (fen.empty()) continue;
      Board board = board_of(fen);
      check(board);
    }
  EXPECT_GT(checked, 10000) << ending.name;
  EXPECT_GT(won, checked / 4) << ending.name;
}

TEST(SolvedEndings, BishopKnightDistancesFollowFromTheMoves) { check_distances(KBNK); }
TEST(SolvedEndings, QueenRookDistancesFollowFromTheMoves) { check_distances(KQKR); }

TEST(SolvedEndings, AgreeWithTheTables) {
  if (!syzygy_built()) GTEST_SKIP() << "built without the probing library";
  solved(KBNK);
  solved(KQKR);
  // The captures lead into the three-man tables.
  ASSERT_EQ(syzygy_load(TEST_DATA_DIR "/syzygy-solved", nullptr).wdl_tables, 6);
  std::mt19937 random(7);
  for (const Ending* ending : {&KBNK, &KQKR}) {
    int won = 0, other = 0;
    for (int tries = 0; tries < 3000; tries++) {
      const std::string fen = random_placement(*ending, random);
      if (fen.empty()) continue;
      const Board board = board_of(fen);
      int wdl;
      ASSERT_TRUE(syzygy_probe_wdl(board, wdl)) << fen;
      const bool lost = ending->distance(board) >= 0;
      // The tables call a mated side's position a loss as well.
      EXPECT_EQ(lost, wdl == SYZYGY_LOSS) << ending->name << " " << fen;
      (lost ? won : other)++;
    }
    EXPECT_GT(won, 500) << ending->name;
    EXPECT_GT(other, 10) << ending->name;
  }
  syzygy_load("<empty>", nullptr);
}

int solved_eval(const Board& board) { return eval_position(0, board, -SCORE_MATE, SCORE_MATE); }

// The search needs only to follow the score: each move of a shortest way gains `gain` (none
// for the decided score, which the search counts from its root) and a longer way less, for the
// strong side and against it.
void check_root_score(const char* fen_text, int root_score, int gain) {
  for (const std::string& fen : twins_of(fen_text)) {
    Board board = board_of(fen);
    const int root = solved_eval(board);
    EXPECT_EQ(root, root_score) << fen;
    MoveList moves;
    movegen_legal(board, moves);
    int kept = 0;
    for (int i = 0; i < moves.count; i++) {
      UndoRecord undo;
      board_play_move(board, moves.moves[i], undo);
      const int child = -search_eval(0, board, 1, -SCORE_MATE, SCORE_MATE);
      const bool taken = board.total_count < 4;
      board_take_back(board, undo, moves.moves[i]);
      if (!taken) {
        EXPECT_LE(child, root + gain) << fen;
      }
      kept += child >= root + gain;
    }
    EXPECT_GE(kept, 1) << fen;
  }
}

TEST(SolvedEndings, EvaluationFollowsTheDistance) {
  solved(KBNK);
  solved(KQKR);
  check_root_score("7k/4N3/6K1/6B1/8/8/8/8 w - - 0 1", KBNK_SOLVED_SCORE - DECIDED_LOSS_PER_PLY, 0);
  check_root_score("Q4k1K/8/8/5r2/8/8/8/8 b - - 0 1", -(KQKR_SOLVED_SCORE - 60 * KQKR_SOLVED_PER_PLY),
                   -KQKR_SOLVED_PER_PLY);
  check_root_score("8/8/8/8/3k4/8/3r4/3QK3 w - - 0 1", KQKR_SOLVED_SCORE - KQKR_SOLVED_PER_PLY,
                   KQKR_SOLVED_PER_PLY);
  // Taking the rook scores more than any position with the rook on the board.
  const Board taken = board_of("8/8/8/8/3k4/8/3Q4/4K3 b - - 0 1");
  EXPECT_LT(solved_eval(taken), -KQKR_SOLVED_SCORE);
  // A piece that falls leaves the ordinary evaluation.
  const Board falls = board_of("8/8/8/8/8/8/1kBN4/4K3 b - - 0 1");
  EXPECT_LT(std::abs(solved_eval(falls)), SCORE_DECIDED);
}

#if defined(__linux__)
// Whether a thread of this process runs at idle priority.
bool idle_thread_seen() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  bool seen = false;
  while (const dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.' && sched_getscheduler(pid_t(std::atoi(entry->d_name))) == SCHED_IDLE)
      seen = true;
  closedir(tasks);
  return seen;
}
#endif

// Requests the solution and evaluates its longest position until it is ready; ends the
// process with 0 when every evaluation was right, the first came before the solution was
// ready, and (on Linux) the solving thread ran at idle priority.
[[noreturn]] void evaluate_while_built() {
  eval_test_init();
  const Board board = board_of("1N5K/5k2/8/6B1/8/8/8/8 b - - 0 1");
  solved_endings_request(board);
  const auto start = std::chrono::steady_clock::now();
  int before_ready = 0;
  bool idle = false;
  for (;;) {
    const int score = solved_eval(board);
    if (kbnk_table_distance(board) >= 0) break;  // the score may be either
    if (std::abs(score) >= SCORE_DECIDED) std::_Exit(1);
    before_ready++;
#if defined(__linux__)
    idle = idle || idle_thread_seen();
#else
    idle = true;
#endif
    if (std::chrono::steady_clock::now() - start > std::chrono::minutes(5)) std::_Exit(2);
    // The solver takes only a processor nothing else wants: this thread leaves it one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (before_ready == 0) std::_Exit(3);
  if (!idle) std::_Exit(4);
  if (kbnk_table_distance(board) != 66) std::_Exit(5);
  if (solved_eval(board) != -(KBNK_SOLVED_SCORE - 66 * DECIDED_LOSS_PER_PLY)) std::_Exit(6);
  std::_Exit(0);
}

// The solution is built on a thread of its own, at idle priority, while the evaluation reads
// it: before it is ready the drive answers, after it the distance. In a process of its own,
// since one that built the solution already finds it ready at once (run under the thread
// sanitizer in CI).
TEST(SolvedEndings, BuiltWhileTheEvaluationRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(evaluate_while_built(), testing::ExitedWithCode(0), "");
}

}  // namespace
