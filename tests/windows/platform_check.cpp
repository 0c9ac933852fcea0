// Drives the Windows platform layer from a test script through pipes. Reads command
// lines with platform_read_line and answers each with one line:
//   poll MS     polls stdin_has_input for up to MS ms: "poll input" or "poll none CALLS"
//   stack       deep recursion on a worker thread and on the main thread: "stack ok"
//   refuse      a thread whose stack no address space holds: "refuse ok" when the start
//               reports the failure
//   clocks      300 ms of busy work: "clocks TICK_MS CPU_MS"
//   idle        a thread put at idle priority: "idle SET PRIORITY" (1 when the call said it
//               took, and the priority the thread then has)
//   exit        ends the process at once, the input reader still waiting
//   (other)     "line LENGTH [TEXT]"
// At the end of input: "end ERROR" and exit code 0.
#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr size_t WORKER_STACK_BYTES = size_t{64} << 20;
constexpr int RECURSION_FRAMES = 40000;  // about 40 MB of frames

char line[PLATFORM_LINE_MAX + 1];

void say(const char* format, ...) {
  char text[PLATFORM_LINE_MAX + 64];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text - 1, format, args);
  va_end(args);
  text[length] = '\n';
  platform_write_stdout(text, static_cast<size_t>(length) + 1);
}

// Each frame keeps a kilobyte live so the compiler cannot fold the recursion.
// Returns the number of frames whose kilobyte survived the deeper calls.
int recurse(int depth) {
  volatile char frame[1000];
  frame[0] = static_cast<char>(depth);
  frame[999] = static_cast<char>(depth >> 8);
  int deeper = depth == 0 ? 0 : recurse(depth - 1);
  return deeper + (frame[0] == static_cast<char>(depth) && frame[999] == static_cast<char>(depth >> 8));
}

std::atomic<int> worker_result{-1};

void worker(void*) { worker_result.store(recurse(RECURSION_FRAMES) == RECURSION_FRAMES + 1 ? 1 : 0); }

std::atomic<int> idle_set{-1}, idle_priority{0};

void idle_worker(void*) {
  const bool set = platform_thread_set_idle();
  idle_priority.store(GetThreadPriority(GetCurrentThread()));
  idle_set.store(set ? 1 : 0);
}

void command_idle() {
  if (!platform_thread_start(idle_worker, nullptr, WORKER_STACK_BYTES)) {
    say("idle no-thread");
    return;
  }
  while (idle_set.load() < 0) Sleep(1);
  say("idle %d %d", idle_set.load(), idle_priority.load());
}

void command_poll(int ms) {
  uint32_t start = platform_tick_ms();
  long calls = 0;
  while (platform_tick_ms() - start < static_cast<uint32_t>(ms)) {
    calls++;
    if (stdin_has_input()) {
      say("poll input");
      return;
    }
  }
  say("poll none %ld", calls);
}

void command_stack() {
  if (!platform_thread_start(worker, nullptr, WORKER_STACK_BYTES)) {
    say("stack no-thread");
    return;
  }
  while (worker_result.load() < 0) Sleep(1);
  bool main_ok = recurse(RECURSION_FRAMES) == RECURSION_FRAMES + 1;
  say(worker_result.load() == 1 && main_ok ? "stack ok" : "stack failed");
}

void command_refuse() {
  std::atomic<bool> ran{false};
  const bool started = platform_thread_start(
      [](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &ran, SIZE_MAX / 2);
  say(started ? "refuse started" : "refuse ok");
}

void command_clocks() {
  uint32_t tick_start = platform_tick_ms();
  double cpu_start = platform_cpu_seconds();
  volatile uint64_t sink = 0;
  while (platform_tick_ms() - tick_start < 300) sink = sink + 1;
  say("clocks %u %.0f", platform_tick_ms() - tick_start, (platform_cpu_seconds() - cpu_start) * 1000);
}

}  // namespace

int main() {
  say("ready processors %d library %s", platform_processor_count(), PLATFORM_EGBB_LIBRARY_NAME);
  while (platform_read_line(line, sizeof line)) {
    if (std::strncmp(line, "poll ", 5) == 0) {
      command_poll(std::atoi(line + 5));
    } else if (std::strcmp(line, "stack") == 0) {
      command_stack();
    } else if (std::strcmp(line, "refuse") == 0) {
      command_refuse();
    } else if (std::strcmp(line, "clocks") == 0) {
      command_clocks();
    } else if (std::strcmp(line, "idle") == 0) {
      command_idle();
    } else if (std::strcmp(line, "exit") == 0) {
      std::_Exit(0);
    } else {
      say("line %zu [%s]", std::strlen(line), line);
    }
  }
  say("end %d", platform_read_error());
  return 0;
}
