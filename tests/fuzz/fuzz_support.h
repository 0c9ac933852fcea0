// Shared by the fuzz targets: the engine's process exits caught and turned into a
// return, the engine's start-up, and standard input and output served in memory.
//
// Everything here exists only in the fuzz build. The engine keeps its fatal exits;
// the fuzz link redirects exit, _Exit, read, poll and write (-Wl,--wrap) to the
// definitions in fuzz_support.cpp, which act only while a target has armed them and
// pass every other call (libFuzzer's own, the sanitizers') through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int FUZZ_NO_EXIT = -1;

// Runs body(context). When the engine ends the process inside it (exit or _Exit on
// this thread, outside any signal handler), the call is abandoned by a non-local jump
// and the exit code is returned; FUZZ_NO_EXIT when body returns normally.
int fuzz_run_catching_exit(void (*body)(void*), void* context);

template <typename Body>
int fuzz_catch_exit(Body& body) {
  return fuzz_run_catching_exit([](void* context) { (*static_cast<Body*>(context))(); }, &body);
}

// The fixed tables, the options and the evaluation tables, in the order of the
// program's own start-up, for thread_count threads. Never reads input.
void fuzz_engine_startup(int threads);

// Standard input served from bytes in memory, through the engine's own line reader.
// A read that would block gets `chunk` bytes, a read after the availability test at
// least half of the rest; after the last byte the reader sees the end of input. Begin
// resets the reader's buffered state.
void fuzz_stdin_begin(const uint8_t* data, size_t size, size_t chunk);
void fuzz_stdin_end();

// Standard output taken over while capturing: nothing reaches fd 1, every complete
// line (without its line feed) goes to on_line, on the thread that wrote it.
using FuzzLineHandler = void (*)(const std::string& line);
void fuzz_stdout_begin(FuzzLineHandler on_line);
void fuzz_stdout_end();

// Stops the run with a message on standard error; libFuzzer records the input.
[[noreturn]] void fuzz_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
