// Search entry points used by the shell, and what a search takes from it.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int MAX_LINES = 10;  // MultiPV rows

// What one search takes from the shell's options and state, handed in when it starts.
struct SearchSettings {
  int32_t threads;  // 1..MAX_THREADS, the main thread included
  int32_t lines;    // 1..MAX_LINES
  bool own_book;
  bool bitbases;          // the bitbase library is loaded
  bool unattended;        // no interface: no search lines, no input read (bench, tests)
  int32_t strength_elo;   // UCI_Elo of a strength-limited search, 0 for full strength
  bool show_wdl = false;  // score lines carry win/draw/loss rates
  // Syzygy: probed up to syzygy_men men (0: no tables); with as many men as the largest
  // table only from syzygy_depth on.
  int32_t syzygy_men = 0;
  int32_t syzygy_largest = 0;
  int32_t syzygy_depth = 1;
  bool syzygy_rule50 = true;
};

// Worker threads: creates the workers 1..count-1 that do not exist yet (parked), with
// their per-thread records. Only while no search runs. Returns the threads there are, the
// main thread included: fewer than count when the system will not start more (or has no
// memory for their records), which leaves the engine as it was with those.
int workers_create(int count);
// Sets the quit flag and wakes every parked worker so that it ends.
void workers_release_for_quit();

// One search of the root position; returns when every thread has stopped.
void driver_clear_search_state();
void driver_run_search(const Board& root, const SearchSettings& settings);
// The "stop" and "ponderhit" commands acting on a running search.
void driver_stop_all();
void driver_clear_open_ended();

// The "bench" command: fixed positions, fixed depth, one thread, fresh 16 MB table; the
// table is rebuilt at its previous size afterwards.
void bench_run(bool bitbases);
