// Fuzz-build support: caught process exits, the engine's start-up, and standard input
// and output in memory. The --wrap definitions below act only while armed, on the
// thread that armed them, and never inside a signal handler, so libFuzzer's own exits
// (timeouts, crashes, an interrupt) still end the process as they should.
#include "fuzz_support.h"

#include <poll.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/pst.h"
#include "search/search.h"
#include "shell/shell.h"

extern "C" {
[[noreturn]] void __real_exit(int code);
[[noreturn]] void __real__Exit(int code);
ssize_t __real_read(int fd, void* buffer, size_t count);
ssize_t __real_write(int fd, const void* buffer, size_t count);
int __real_poll(pollfd* fds, nfds_t count, int timeout);
}

namespace {

// ---- Caught exits -------------------------------------------------------------------------
jmp_buf* exit_target = nullptr;
pthread_t exit_thread;
int exit_code = 0;

// libFuzzer's handlers run with their signal blocked (no SA_NODEFER); the engine never
// blocks signals, so a blocked one means the exit comes from a handler.
bool inside_signal_handler() {
  sigset_t mask;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0) return true;
  for (int signal_number :
       {SIGINT, SIGTERM, SIGALRM, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGUSR1, SIGUSR2}) {
    if (sigismember(&mask, signal_number)) return true;
  }
  return false;
}

// The engine ends with 0 (quit, end of input) or 1 (fatal); libFuzzer's codes differ.
bool exit_is_caught(int code) {
  return exit_target != nullptr && (code == 0 || code == 1) && pthread_equal(pthread_self(), exit_thread) &&
         !inside_signal_handler();
}

[[noreturn]] void exit_jump(int code) {
  exit_code = code;
  longjmp(*exit_target, 1);
}

// ---- Standard input ----------------------------------------------------------------------------
struct InputFeed {
  bool active;
  const uint8_t* data;
  size_t size;
  size_t next;
  size_t chunk;
  bool polled;  // the availability test has asked since the last read
};
InputFeed stdin_feed = {};

// ---- Standard output ---------------------------------------------------------------------------
std::mutex output_mutex;
FuzzLineHandler output_handler = nullptr;  // null: not capturing
std::string output_pending;                // the start of a line still without its feed

}  // namespace

extern "C" {

[[noreturn]] void __wrap_exit(int code) {
  if (exit_is_caught(code)) exit_jump(code);
  __real_exit(code);
}

[[noreturn]] void __wrap__Exit(int code) {
  if (exit_is_caught(code)) exit_jump(code);
  __real__Exit(code);
}

// A read that blocks gets one piece; a read after the availability test (the search's
// periodic check) gets at least half of what is left, so that a search that waits for
// "stop" finds it within a few checks while lines still arrive split at times.
ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  if (fd != 0 || !stdin_feed.active) return __real_read(fd, buffer, count);
  size_t left = stdin_feed.size - stdin_feed.next;
  size_t length = stdin_feed.chunk;
  if (stdin_feed.polled && length < left / 2 + 1) length = left / 2 + 1;
  stdin_feed.polled = false;
  if (length > count) length = count;
  if (length > left) length = left;
  if (length > 0) std::memcpy(buffer, stdin_feed.data + stdin_feed.next, length);
  stdin_feed.next += length;
  return static_cast<ssize_t>(length);
}

// Bytes or the end of input are always waiting: the fed input never blocks.
int __wrap_poll(pollfd* fds, nfds_t count, int timeout) {
  if (!stdin_feed.active || count != 1 || fds[0].fd != 0) return __real_poll(fds, count, timeout);
  fds[0].revents = POLLIN;
  stdin_feed.polled = true;
  return 1;
}

ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
  if (fd == 1) {
    std::lock_guard<std::mutex> guard(output_mutex);
    if (output_handler != nullptr) {
      output_pending.append(static_cast<const char*>(buffer), count);
      size_t start = 0;
      for (size_t feed_at; (feed_at = output_pending.find('\n', start)) != std::string::npos;
           start = feed_at + 1)
        output_handler(output_pending.substr(start, feed_at - start));
      output_pending.erase(0, start);
      return static_cast<ssize_t>(count);
    }
  }
  return __real_write(fd, buffer, count);
}

}  // extern "C"

int fuzz_run_catching_exit(void (*body)(void*), void* context) {
  jmp_buf here;
  jmp_buf* outer = exit_target;
  pthread_t outer_thread = exit_thread;
  if (setjmp(here) != 0) {
    exit_target = outer;
    exit_thread = outer_thread;
    return exit_code;
  }
  exit_target = &here;
  exit_thread = pthread_self();
  body(context);
  exit_target = outer;
  exit_thread = outer_thread;
  return FUZZ_NO_EXIT;
}

void fuzz_engine_startup(int threads) {
  thread_count = threads;
  option_table_reset();
  shell_tables_init();
  pawn_rank_factor_init();
  eval_caches_init(threads);
  pst_build();
  piece_tables_init();
}

void fuzz_stdout_begin(FuzzLineHandler on_line) {
  std::lock_guard<std::mutex> guard(output_mutex);
  output_pending.clear();
  output_handler = on_line;
}

void fuzz_stdout_end() {
  std::lock_guard<std::mutex> guard(output_mutex);
  output_handler = nullptr;
}

void fuzz_fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::abort();
}

// The engine's own POSIX layer, compiled here rather than in the fuzz library, so
// that the harness can empty the line reader's buffer between inputs: the real
// process meets the end of input once, the fuzzer once per input.
#include "platform/platform_posix.cpp"

void fuzz_stdin_begin(const uint8_t* data, size_t size, size_t chunk) {
  input_start = 0;
  input_end = 0;
  input_ended = false;
  input_error = 0;
  stdin_feed = InputFeed{true, data, size, 0, chunk == 0 ? 1 : chunk, false};
}

void fuzz_stdin_end() { stdin_feed.active = false; }
