// Operating-system layer: processors, clocks, line input, output, run-time libraries.
// Each system has its own implementation file (platform_posix.cpp, platform_windows.cpp)
// behind this one interface; nothing else in the engine talks to the system directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// False in a build for a system without threads (the single-threaded WebAssembly engine),
// which then lists and runs one thread.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool PLATFORM_HAS_THREADS = false;
#else
constexpr bool PLATFORM_HAS_THREADS = true;
#endif
// What the uci listing adds before "uciok" where some options cannot work on this system
// (an "info string" line); null where every option works.
extern const char* const PLATFORM_OPTION_NOTE;

// Processors usable by this process (at least 1).
int platform_processor_count();
uint32_t platform_tick_ms();    // monotonic millisecond tick, wraps at 2^32
double platform_cpu_seconds();  // processor time of the whole process (Windows: up to 16 ms old)

// ---- Standard input ----------------------------------------------------------------
// The engine reads standard input only through this reader, which keeps its own
// buffer; stdin_has_input() looks into that buffer first, so input already read from
// the system can never be hidden from the availability test.
//
// Reads one line into buffer (at most size - 1 characters and a terminating zero).
// The line feed is dropped, and so is a carriage return just before it. A line longer
// than size - 1 characters comes back in pieces, one per call. Returns false at end
// of input or on a read error; platform_read_error() then tells which.
constexpr size_t PLATFORM_LINE_MAX = 65535;  // longest line the reader hands out whole
bool platform_read_line(char* buffer, size_t size);
int platform_read_error();  // 0 after a clean end of input, else the system's error number

// True when platform_read_line would not block: a complete line (or a piece of
// PLATFORM_LINE_MAX characters), the end of input or a read error is waiting. A line
// that has only partly arrived does not count. Never blocks.
bool stdin_has_input();

// Writes the bytes to standard output at once (one system write where possible).
void platform_write_stdout(const char* text, size_t length);
// For a command whose own output is standard output: from now on whatever else the engine
// writes there (its info lines, the board's notices) goes to standard error, and the stream
// returned writes to the standard output the process had. Null when the system refuses.
std::FILE* platform_stdout_set_aside();

// Ends the program at once, without static destructors or atexit work. The single-threaded
// WebAssembly engine ends without leaving the host: it reports the code to its runtime and
// then waits forever, so that a page or a Node program that holds it goes on.
[[noreturn]] void platform_exit(int code);

// ---- Large tables ----------------------------------------------------------------------
// Zeroed memory for a large table that is probed at random (the transposition table): on
// Linux aligned to 2 MB and marked for transparent huge pages, which spare the processor
// most of its page-table walks; elsewhere plain memory. Null when the system refuses.
// Freed only with platform_large_free and the same size.
void* platform_large_alloc(size_t bytes);
void platform_large_free(void* memory, size_t bytes);
// The machine's physical memory and what of it is free for a new table now (free pages and
// caches the system can drop; on 32-bit Windows no more than the free address space). False
// when the system does not say.
bool platform_memory(uint64_t& total, uint64_t& available);

// ---- Run-time libraries ----------------------------------------------------------------
// File name of the bitbase library on this system ("egbbdll.so", "egbbdll.dll").
extern const char PLATFORM_EGBB_LIBRARY_NAME[];
void* platform_library_open(const char* path);                   // null when it cannot be loaded
void* platform_library_symbol(void* library, const char* name);  // null when missing
void platform_library_close(void* library);

// ---- Threads (thread_posix.cpp) ----------------------------------------------------------
// Starts a detached thread that runs routine(argument) on a stack of stack_bytes (address
// space reserved; pages become resident only when touched). False when the system refuses.
bool platform_thread_start(void (*routine)(void*), void* argument, size_t stack_bytes);
// Puts the calling thread at idle priority, so that it runs only on a processor nothing else
// wants (Linux SCHED_IDLE, Windows THREAD_PRIORITY_IDLE in background mode; elsewhere the
// lowest priority the system grants). False when the system keeps the thread as it was.
bool platform_thread_set_idle();

// ---- Files and folders (files_posix.cpp, files_windows.cpp) ------------------------------
// What the table loader needs to list the folders of tables before the library opens them.
//
// Separates the folders of a list in an option: ':' on POSIX, ';' on Windows, whose folder
// names hold a ':' after the drive letter.
extern const char PLATFORM_PATH_LIST_SEPARATOR;
// Calls visit(name, context) for each entry of the folder ("." and ".." left out) until it
// returns false. False when the folder cannot be read.
bool platform_folder_list(const char* folder, bool (*visit)(const char* name, void* context), void* context);
// Asks the system to start reading the first bytes of a file, without waiting; nothing where
// the system has no such request.
void platform_file_prefetch(const char* path, long long bytes);
