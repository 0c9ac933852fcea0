// Search entry points used by the shell.
#pragma once

#include <cstdint>

// Transposition table lifecycle.
void ttable_startup();
void ttable_create();
void ttable_destroy();
void ttable_wipe();

// Worker threads: creates the workers 1..count-1 that do not exist yet (parked).
void workers_create(int count);
// Sets workers_quit and wakes every parked worker so that it ends.
void workers_release_for_quit();

// One search on the current position; returns when every thread has stopped.
void driver_clear_search_state();
void driver_run_search();
// The "stop" and "ponderhit" commands acting on a running search.
void driver_stop_all();
void driver_clear_open_ended();

// The "bench" command: fixed positions, fixed depth, one thread, fresh 16 MB table.
void bench_run();
