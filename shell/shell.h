// Engine shell: process-wide state, options, the dispatcher and first-use set-up.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/types.h"
#include "search/search.h"
#include "shell/io.h"

// ---- Process-wide shell state (written by the main thread only) --------------------
extern std::atomic<int> thread_count;  // 1..MAX_THREADS, the main thread included
extern std::atomic<bool> engine_initialised;
extern std::atomic<bool> search_running;
extern std::atomic<bool> hold_requested;
extern std::atomic<bool> result_held;
extern std::atomic<bool> startup_search_running;  // the search started by a command-line argument
extern std::atomic<bool> egbb_available;
// The table, caches and workers exist. Unlike engine_initialised, the command loop
// never clears it, so a second first-use pass after the start-up search reuses them.
extern std::atomic<bool> shell_resources_built;
extern Board current_board;

constexpr size_t COMMAND_BUFFER_SIZE = 65536;
// 64-bit builds list the usual 2^25 MB; 32-bit ones the 1024 MB their address space holds.
constexpr int HASH_MEGABYTES_MAX = WIDE_BUILD ? 33554432 : 1024;
constexpr int HASH_MEGABYTES_MIN = 4;
constexpr int HASH_MEGABYTES_DEFAULT = 16;  // also what a value below the minimum sizes at first use
constexpr int MOVE_OVERHEAD_MS_MIN = 0;
constexpr int MOVE_OVERHEAD_MS_MAX = 5000;
constexpr int EGBB_CACHE_MEGABYTES_MIN = 16;
constexpr int EGBB_CACHE_MEGABYTES_MAX = 1024;
constexpr int SYZYGY_LIMIT_MAX = 7;
constexpr int SYZYGY_PROBE_DEPTH_MAX = 100;

// ---- Options ------------------------------------------------------------------------------
void option_table_reset();
bool option_assign(const char* name, const char* text);
const char* option_get(const char* name);
bool option_flag(const char* name);
int option_number(const char* name);
// Clamped readers for the options whose values size structures. A setoption stores a spin
// option's number in its listed range; these also bring text assigned directly into range.
int option_hash_megabytes();        // 4..HASH_MEGABYTES_MAX; below 4, negative included, reads as 16
int option_multipv();               // 1..MAX_LINES
int option_move_overhead_ms();      // 0..5000
int option_egbb_cache_megabytes();  // 16..1024
int option_syzygy_probe_limit();    // 0..7
int option_syzygy_probe_depth();    // 1..100
int option_strength_elo();          // UCI_Elo in its range with UCI_LimitStrength on, else 0
void option_print_all();
bool text_equal_nocase(const char* a, const char* b);
void shell_setoption(const char* line);
// Sets thread_count from Max threads (capped by the processors and at 16) or, given_count
// set, from Threads, which 64-bit builds take as given up to MAX_THREADS.
void threads_configure(bool given_count = false);
// Shows thread_count in both thread options, each brought into its listed range.
void threads_show();
// Starts the caches and workers thread_count needs. What the system will not start is
// refused in an info string, as a table too large is: thread_count and the options then
// hold the threads that run, and the searches go on with them.
void shell_start_workers();
// Builds the table of the Hash option, cleared on the thread_count threads. One that cannot
// be built is reported in an info string and the table there is stays; with no table yet,
// the default size is built instead. True when the wanted table was built.
bool shell_build_table();
// Loads the bitbase library from the current options, sets egbb_available and
// prints "EgbbProbe not Loaded!" when that fails.
void shell_load_bitbases();
// Loads the tables SyzygyPath names and reports them in info strings.
void shell_load_syzygy();

// ---- Command loop ---------------------------------------------------------------------------
void shell_read_command(char* buffer);  // exits with code 0 at end of input
void shell_dispatch_line();
// The fixed tables of the board, evaluation and table layers, in start-up order.
void shell_tables_init();
void shell_first_use_init();
void shell_startup_search();
[[noreturn]] void shell_command_loop();
int shell_main(int argc, char** argv);
// Idle: no search served by go, no result held, no start-up search running.
bool shell_is_idle();

// Opens the book the options name, or closes it when OwnBook is off.
void shell_open_book();
