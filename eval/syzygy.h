// Syzygy tablebases through the probing library (the system's, or built in on Windows):
// loading a path, the search's WDL probe and the root's ranking of moves. Without the library
// the engine builds with stubs.
//
// Threads: the library (Debian builds it without its mutex) sets a table up on the first probe
// that reaches it, unguarded. The loader therefore probes every WDL table once, on the main
// thread, before any search; after that a WDL probe only reads, from any number of threads.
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
// "<empty>": none), releasing earlier ones; main thread, no search running. Each folder and
// table is checked first; what fails is left out and reported through note (one text per
// problem, may be null).
SyzygyLoad syzygy_load(const char* path, void (*note)(const char* text));
// What syzygy_load would hand to the library, counted and noted the same way, without
// loading it; leaves no tables loaded.
SyzygyLoad syzygy_scan(const char* path, void (*note)(const char* text));
// The most men of a loaded table (0 when none are loaded).
int syzygy_largest();
// Removes anything the loader left on disk (called at exit).
void syzygy_release();

// A position of a table's material (a name such as "KRBvKR", White's men first) with White to
// move, no capture for White, no en passant and neither king in check: its probe reaches that
// table alone. False for a name that is not a material of two kings and at most seven men.
bool syzygy_warmup_board(const char* material, Board& board);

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
