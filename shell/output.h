// Search output and the periodic check: the shell's entry points that the search calls.
#pragma once

#include <cstdint>

#include "search/records.h"

// One row of the reported lines.
struct OutputLine {
  int32_t mate_moves;
  int32_t depth;
  int32_t sel_depth;
  int32_t score;
  double time_ms;
  uint64_t nodes;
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
// Stores a report of line line_index into the rows: line 0 overwrites row 0; a later
// line goes above the first earlier row with a lower score.
void lines_store_row(OutputLine* rows, int line_index, const OutputLine& row);

// ---- Progress lines and the final result --------------------------------------------------
void report_current_move(int thread);
void report_hashfull();
void report_progress(int thread);
void report_iteration_start(int depth);
void report_iteration_end(int depth);
// The thread whose line 0 is deepest (then best scored, then lowest numbered).
int report_choose_thread();
void report_final_result();

// ---- The periodic check (shell/poll.cpp) ----------------------------------------------------
// Every search thread runs it once per poll interval of its nodes; it may throw SearchAbort.
void search_poll(int thread);
