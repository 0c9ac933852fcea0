// Syzygy tablebases through the checked probing library (built from Debian's source):
// loading a path, the search's WDL probe and the root's ranking of moves. Without the library
// the engine builds with stubs.
//
// Threads: the loader sets every table up on the main thread before any search; after that a
// probe only reads, from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"

// Outcomes for the side to move, in the library's order.
constexpr int SYZYGY_LOSS = 0, SYZYGY_BLESSED_LOSS = 1, SYZYGY_DRAW = 2, SYZYGY_CURSED_WIN = 3,
              SYZYGY_WIN = 4;

// A table win sits in the decided band (which loses DECIDED_LOSS_PER_PLY per ply of height)
// and stays above it at any height the search reaches: 29000 - 40 * 255 is still far above
// 3000, and the mate scores all lie beyond 29744.
constexpr int SYZYGY_WIN_SCORE = 29000;
// A win or loss that the fifty-move rule turns into a draw, scored when that rule is
// ignored: a small edge, so the search still prefers it to a true draw without ever taking
// it for a win that converts.
constexpr int SYZYGY_CURSED_SCORE = 50;

// Longest folder name and whole path the loader takes; longer ones are refused.
constexpr size_t SYZYGY_FOLDER_LIMIT = 1024;
constexpr size_t SYZYGY_PATH_LIMIT = 16384;

struct SyzygyLoad {
  int wdl_tables;  // WDL tables the library took and set up
  int dtz_tables;  // DTZ files beside them
  int largest;     // the most men of any of those tables, 0 when none
  int skipped;     // files or folders left out as unreadable or refused by the library
};

// Whether the probing library is built in; without it there are no Syzygy options.
bool syzygy_built();
// Loads the tables of a folder list (PLATFORM_PATH_LIST_SEPARATOR between folders; empty or
// "<empty>": none), releasing earlier ones; main thread, no search running. A folder that
// cannot be read is left out; every table is set up by the checked probing library now, and
// one it refuses (damaged, cut short, of another material, not a file, not mappable) is out
// of its reach. Each problem is reported through note (one text each, may be null); the
// counts are of the tables that will answer.
SyzygyLoad syzygy_load(const char* path, void (*note)(const char* text));
// Checks every table of a folder list whole (header, sizes, index, every block), handing
// line one "NAME: OK" or "NAME: what is wrong" per file, and a line per folder left out;
// returns the number of files and folders that failed. Replaces the loaded tables with none.
int syzygy_check(const char* path, void (*line)(const char* text));
// The most men of a loaded table (0 when none are loaded).
int syzygy_largest();

// A position of a table's material (a name such as "KRBvKR", White's men first) with this
// side to move, no capture for it, no en passant and neither king in check: its probe
// reaches that table alone. False for a name that is not a material of two kings and at most
// seven men.
bool syzygy_warmup_board(const char* material, int side_to_move, Board& board);
// A random position of a material with this side to move and neither king in check (without
// a capture for the side to move when quiet), drawn from state; false as above.
bool syzygy_sample_board(const char* material, int side_to_move, uint64_t& state, bool quiet, Board& board);

// WDL of the position for the side to move, one of SYZYGY_LOSS..SYZYGY_WIN; false when the
// tables do not answer. Safe from every thread at once once loaded, without a lock. The
// caller checks castling rights and the half-move clock.
bool syzygy_probe_wdl(const Board& board, int& wdl);

// Ranks the legal moves of the root with DTZ (WDL where DTZ is missing): moves[i] gets
// ranks[i], higher better; moves of equal rank keep the same outcome within the fifty-move
// rule. False when the tables do not answer. Main thread only, before the other threads
// search: the DTZ tables are set up on their first probe, unguarded.
bool syzygy_rank_root(const Board& board, bool rule50, const Move* moves, int count, int* ranks);
// The outcome that a root move of this rank keeps.
int syzygy_rank_wdl(int rank, bool rule50);

// The score of an outcome at this height (draws and, with the fifty-move rule, cursed
// results as 0).
int syzygy_score(int wdl, int height, bool rule50);
