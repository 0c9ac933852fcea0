// The bench command: a fixed set of positions searched to a fixed depth on one thread.
// Its node total is the build's signature: nothing in it depends on time or machine.
#include <cinttypes>
#include <cstdio>

#include "board/board.h"
#include "platform/platform.h"
#include "search/records.h"
#include "search/search.h"
#include "search/ttable.h"
#include "shell/io.h"

namespace {

// Searches each listed position from a wiped table and cleared search state, adds up the node
// counts and prints a line per position, then a total with its speed. The user's transposition
// table is swapped for one of a fixed size during the run and recreated afterwards at its old
// size, without its contents. The search state is shared with normal play, so it is cleared again
// at the end.
constexpr int BENCH_DEPTH = 9;
// Table size decides which entries survive and so how many nodes are searched; the user's own
// setting would change the total.
constexpr int BENCH_HASH_MEGABYTES = 16;

// Adding, dropping or editing a position changes the total, as does another depth.
const char* const BENCH_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4",
    "rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR w KQkq - 0 5",
    "r1bq1rk1/ppp1ppbp/2np1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQ1RK1 w - - 5 8",
    "r2q1rk1/pp1bbppp/2nppn2/8/3NP3/2N1B3/PPPQBPPP/R3K2R w KQ - 4 9",
    "r1bqr1k1/pp3pbp/2pp1np1/4p3/2PPP3/2N1BP2/PP1Q2PP/R3KBNR w KQ - 0 10",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2rq1rk1/1b2ppbp/p1np1np1/1p6/4P1PP/1NN1BP2/PPPQB3/2KR2R1 w - - 0 15",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPPQ2PP/R4R1K b - - 3 13",
    "2r2rk1/pp1bqppp/2n1pn2/3p4/2PP4/P1NBPN2/1PQ2PPP/R4RK1 w - - 1 13",
    "r2qr1k1/1p1nbppp/p2pbn2/4p3/4P3/1NN1BP2/PPPQB1PP/R4RK1 w - - 6 12",
    "3r1rk1/p4ppp/1qn1p3/2b5/8/1P3NP1/PB2QPBP/R4RK1 b - - 2 17",
    "r4rk1/pp2qppp/2n2n2/3p4/3P4/2PB1N2/P4PPP/R2Q1RK1 w - - 0 14",
    "2kr3r/ppq2ppp/2n1pn2/2bp4/8/2P1PN2/PPBN1PPP/R2Q1RK1 w - - 4 12",
    "6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1",
    "8/5pk1/6p1/7p/P6P/6P1/5PK1/8 w - - 0 40",
    "8/8/3k4/8/3PK3/8/8/8 w - - 0 1",
    "r5k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 30",
    "8/8/1p2k3/p3p3/P3P3/1P2K3/8/8 w - - 0 50",
    "4r1k1/5ppp/8/8/8/2B5/5PPP/4R1K1 b - - 0 35",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/pp3ppp/4p3/8/2Pr4/1P4P1/P4P1P/3R2K1 w - - 0 28",
    "5rk1/5ppp/p7/1p1q4/3P4/P5Q1/1P3PPP/2R3K1 b - - 1 26",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 1 7",
    "8/3k4/8/2KP4/8/8/8/8 w - - 0 1",
};

}  // namespace

uint64_t bench_search_position(const char* fen, int depth, bool bitbases) {
  Board root;
  board_from_fen(root, fen);
  ttable_wipe();
  driver_clear_search_state();
  // Must follow the clear, which resets the cap. The clear also leaves the clock and node limits
  // off, so depth ends the search.
  search_limits.depth_capped = true;
  search_limits.depth_cap = depth;
  driver_run_search(root, SearchSettings{1, 1, false, bitbases, true, 0});
  // With one thread, slot 0 holds the whole count, and the clear above started it from zero.
  return thread_search[0].nodes.load();
}

void bench_run(bool bitbases) {
  const int saved_megabytes = ttable_megabytes();
  ttable_create(BENCH_HASH_MEGABYTES);

  uint32_t start = platform_tick_ms();
  uint64_t total = 0;
  int number = 0;
  for (const char* fen : BENCH_POSITIONS) {
    uint64_t nodes = bench_search_position(fen, BENCH_DEPTH, bitbases);
    total += nodes;
    uci_write_line("info string bench position %d nodes %" PRIu64, ++number, nodes);
  }
  // Unsigned subtraction stays right if the tick counter wraps once: from 4294967290 to 10 gives
  // 16 ms.
  uint32_t elapsed_ms = platform_tick_ms() - start;

  // Zero means there was no table before, so none is left behind.
  if (saved_megabytes > 0)
    ttable_create(saved_megabytes);
  else
    ttable_destroy();
  // Otherwise the last position's depth cap and node count would linger.
  driver_clear_search_state();

  // Multiplying first keeps precision: 3000000 nodes in 1500 ms give 2000000. A run under one tick
  // reports 0 instead of dividing by zero.
  uint64_t nps = elapsed_ms == 0 ? 0 : total * 1000 / elapsed_ms;
  uci_write_line("%" PRIu64 " nodes %" PRIu64 " nps", total, nps);
}
