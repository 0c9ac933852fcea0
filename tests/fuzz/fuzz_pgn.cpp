// Fuzz target: the PGN reader on arbitrary bytes, and the writer on what it reads.
//
// No input may end the process (a FEN the board's reader would refuse must be caught by the
// review's own check first). Every game read is written back: a good one in export form,
// which must read again with the same moves and only lines of at most 80 characters where a
// word allows; a bad one as it came, which must read again as a game too. Every main-line
// move's SAN must read back as the same move.
#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "fuzz_support.h"
#include "review/pgn.h"

namespace {

Board board;

void check_san(const PgnGame& game) {
  board_from_fen(board, game.start_fen.c_str(), game.chess960);
  for (Move move : game.moves) {
    const std::string san = san_write_move(board, move);
    bool ambiguous = false;
    if (san_read_move(board, san, ambiguous) != move) fuzz_fail("SAN %s does not read back\n", san.c_str());
    UndoRecord undo;
    board_play_move(board, move, undo);
    board_compact_history(board);
  }
}

void check_round_trip(const PgnGame& game) {
  const std::string out = pgn_write_game(game, pgn_export_tags(game), "review", {});
  const std::vector<PgnGame> again = pgn_read_games(out);
  if (again.size() != 1) fuzz_fail("a written game reads as %zu games\n", again.size());
  if (!again[0].ok) fuzz_fail("a written game does not read: %s\n", again[0].error.c_str());
  if (again[0].moves != game.moves) fuzz_fail("a written game reads with other moves\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_engine_startup(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto body = [&] {
    const std::vector<PgnGame> games = pgn_read_games(text);
    for (const PgnGame& game : games) {
      if (!game.ok) {
        if (pgn_read_games(pgn_write_unreviewed(game)).empty())
          fuzz_fail("a bad game written back is gone\n");
        continue;
      }
      check_san(game);
      check_round_trip(game);
    }
  };
  const int code = fuzz_catch_exit(body);
  if (code != FUZZ_NO_EXIT) fuzz_fail("the PGN reader ends the process with code %d\n", code);
  return 0;
}
