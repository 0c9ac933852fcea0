// Search output and the periodic check: the shell's entry points that the search calls.
#pragma once

#include <cstdint>

#include "search/records.h"
#include "shell/wdl.h"

// One row of the reported lines.
struct OutputLine {
  int32_t mate_moves;
  int32_t depth;
  int32_t sel_depth;
  int32_t score;
  int32_t bound;  // TT_UPPER, TT_LOWER or TT_EXACT
  double time_ms;
  uint64_t nodes;
  uint64_t table_hits;
  Move move;
  Move ponder;      // MOVE_NONE when the line has no second move
  WinDrawLoss wdl;  // filled only when the search shows it
  char pv_text[512];
};

// ---- Thread clocks and figures ---------------------------------------------------------
void clock_restart(ThreadClock& clock);
double clock_cpu_load(const ThreadClock& clock);
void thread_stats_update(int thread);

// ---- Reported lines ----------------------------------------------------------------------
int score_to_mate_moves(int score);
void lines_clear();
void lines_publish(int thread);
// Whether a line-0 report of (depth, score) replaces the shared row 0 of (shared_depth, shared_score).
bool lines_admitted(int shared_depth, int shared_score, int depth, int score);
// The rows of a block of up to `wanted` lines: the found lines, best first, then the rows of
// done whose moves those do not show. Returns the number of rows.
int lines_block_rows(const OutputLine* found, int found_count, const OutputLine* done, int done_count,
                     int wanted, OutputLine* rows);
// With several lines: the move of the workers' deepest line 0 when it reached depth, or MOVE_NONE.
Move lines_helper_move(int depth);
// Whether the search has a move to play: with one line a row of any thread, with several a
// line of the main thread's (the rows are the main thread's alone).
bool lines_have_result();

// ---- Progress lines and the final result --------------------------------------------------
void report_current_move(int thread);
// The table's fill in per mille from a count of filled entries, at most 1000.
int report_hashfull_permille(uint64_t filled, uint64_t count);
void report_hashfull();
void report_progress(int thread);
void report_iteration_start(int depth);
void report_iteration_end(int depth);
// The row whose move is played: row 1 of the last block shown (reprinting the last
// complete block when the search ended inside one); null when the root has no move.
const OutputLine* report_result_row();
// A limited search plays one of the rows of the last block: the row given, or another one,
// which is then printed as row 1 with its own score.
const OutputLine* report_strength_row(const OutputLine* row);
void report_final_result();

// ---- The periodic check (shell/poll.cpp) ----------------------------------------------------
// Every search thread runs it once per poll interval of its nodes; it may throw SearchAbort.
void search_poll(int thread);
