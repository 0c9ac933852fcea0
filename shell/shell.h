// Engine shell: process-wide state, output and fatal-error helpers, options, dispatcher.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/types.h"

// ---- Process-wide shell state (written by the main thread only) --------------------
extern std::atomic<int> thread_count;  // 1..16, the main thread included
extern std::atomic<bool> engine_initialised;
extern std::atomic<bool> search_running;
extern std::atomic<bool> hold_requested;
extern std::atomic<bool> result_held;
extern std::atomic<bool> startup_search_running;  // the search started by a command-line argument
extern std::atomic<bool> workers_quit;
extern std::atomic<bool> egbb_available;
// The table, caches and workers exist. Unlike engine_initialised, the command loop
// never clears it, so a second first-use pass after the start-up search reuses them.
extern std::atomic<bool> shell_resources_built;
extern Board current_board;

constexpr int MAX_THREADS = 16;
constexpr size_t COMMAND_BUFFER_SIZE = 65536;
constexpr int HASH_MEGABYTES_MAX = 1024;
constexpr int MULTIPV_MAX = 10;
constexpr int EGBB_CACHE_MEGABYTES_MIN = 16;
constexpr int EGBB_CACHE_MEGABYTES_MAX = 1024;

// ---- Output and failures ---------------------------------------------------------------
// Formats into a 4096-byte buffer and writes text plus line feed in one write.
void uci_write_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void shell_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the process at once, without running static destructors (workers may be running).
[[noreturn]] void shell_exit(int code);
void* my_malloc(size_t size);

// ---- Options ------------------------------------------------------------------------------
void option_table_reset();
bool option_assign(const char* name, const char* text);
const char* option_get(const char* name);
bool option_flag(const char* name);
int option_number(const char* name);
// Clamped readers for the options whose values size structures. Out-of-range text is
// stored as sent (the listing shows it) and brought into range here, where it is used.
int option_hash_megabytes();        // below 0 or above 1024 reads as 1024; 0..1024 as stored
int option_multipv();               // 1..10
int option_egbb_cache_megabytes();  // 16..1024
void option_print_all();
bool text_equal_nocase(const char* a, const char* b);
void shell_setoption(const char* line);
void threads_configure();
// Loads the bitbase library from the current options, sets egbb_available and
// prints "EgbbProbe not Loaded!" when that fails.
void shell_load_bitbases();

// ---- Command loop ---------------------------------------------------------------------------
bool my_file_read_line(char* buffer, size_t size);  // false at end of input; fatal on error
void shell_read_command(char* buffer);              // exits with code 0 at end of input
void shell_dispatch_line();
// The fixed tables of the board, evaluation and table layers, in start-up order.
void shell_tables_init();
void shell_first_use_init();
void shell_startup_search();
[[noreturn]] void shell_command_loop();
int shell_main(int argc, char** argv);
// Idle: no search served by go, no result held, no start-up search running.
bool shell_is_idle();

// ---- Go, final result (built with the search) ----------------------------------------------
void parse_go(const char* line);
void report_final_result();
