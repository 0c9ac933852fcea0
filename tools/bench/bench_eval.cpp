// Evaluations per second on a fixed position set: a few set positions plus positions
// from seeded random playouts, each evaluated after every legal move. Usage: bench_eval [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/pst.h"
#include "shell/shell.h"

namespace {

const char* const BENCH_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "2rq1rk1/1b2ppbp/p1np1np1/1p6/4P1PP/1NN1BP2/PPPQB3/2KR2R1 w - - 0 1",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/5pk1/6p1/3P4/2P5/6P1/5PK1/8 w - - 0 1",
    "4r1k1/1p3ppp/p1p5/3n4/3P4/1B3N2/PP3PPP/4R1K1 b - - 0 20",
};

void tables_init() {
  shell_tables_init();
  pawn_rank_factor_init();
  eval_caches_init(1);
  pst_build();
  piece_tables_init();
}

std::vector<Board> bench_positions() {
  std::vector<Board> boards;
  std::mt19937 rng(20240601);
  for (const char* fen : BENCH_FENS) {
    Board start;
    board_from_fen(start, fen);
    boards.push_back(start);
    for (int game = 0; game < 16; game++) {
      Board board = start;
      for (int ply = 0; ply < 60; ply++) {
        MoveList list;
        movegen_legal(board, list);
        if (list.count == 0) break;
        UndoRecord undo;
        board_play_move(board, list.moves[rng() % list.count], undo);
        if (ply % 4 == 3) boards.push_back(board);
      }
    }
  }
  return boards;
}

// Leaf-like work as the search does it: every legal move of every position is played,
// optionally evaluated, and taken back on one board that stays in the processor cache.
double run(const std::vector<Board>& boards, int rounds, int thread, int alpha, int beta, bool evaluate,
           long long& count, long long& sum) {
  static Board work;
  count = sum = 0;
  double seconds = 0;
  for (const Board& board : boards) {
    work = board;
    MoveList list;
    movegen_legal(work, list);
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
      for (int i = 0; i < list.count; i++) {
        UndoRecord undo;
        board_play_move(work, list.moves[i], undo);
        if (evaluate) sum += eval_position(thread, work, alpha, beta);
        board_take_back(work, undo, list.moves[i]);
        count++;
      }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return seconds;
}

// Evaluations per second with the make/take-back time taken out.
double measure(const std::vector<Board>& boards, int rounds, int thread, int alpha, int beta,
               long long& sum) {
  long long count = 0, unused = 0;
  const double moves_only = run(boards, rounds, thread, alpha, beta, false, count, unused);
  const double with_eval = run(boards, rounds, thread, alpha, beta, true, count, sum);
  return static_cast<double>(count) / (with_eval - moves_only);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  tables_init();
  const std::vector<Board> boards = bench_positions();
  std::printf("positions %zu, rounds %d, every legal move evaluated\n", boards.size(), rounds);
  long long sum = 0;
  measure(boards, 1, 0, -32768, 32768, sum);  // warm the caches
  double rate = measure(boards, rounds, 0, -32768, 32768, sum);
  std::printf("full evaluation, warm caches: %.0f evals/s (checksum %lld)\n", rate, sum);
  rate = measure(boards, rounds, 0, 32768, -32768, sum);
  std::printf("lazy window, warm caches:     %.0f evals/s (checksum %lld)\n", rate, sum);
  // Thread slot 1 has no caches: every call computes material and pawns afresh.
  rate = measure(boards, rounds / 4 + 1, 1, -32768, 32768, sum);
  std::printf("full evaluation, no caches:   %.0f evals/s (checksum %lld)\n", rate, sum);
  return 0;
}
