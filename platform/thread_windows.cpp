// Windows threads with a chosen stack size, and the idle priority.
#include <windows.h>

#include <cstdlib>

#include "platform/platform.h"

namespace {

struct ThreadStart {
  void (*routine)(void*);
  void* argument;
};

// The workers' routines return only when the process is ending ("quit" releases them
// just before the exit). A thread that ended then would race the process exit, and
// under wine that race sometimes gets the process killed, its exit code lost; so a
// thread whose routine returns (a solver's returns when it is done) waits to be ended
// with the process.
DWORD WINAPI thread_entry(void* raw) {
  const ThreadStart start = *static_cast<ThreadStart*>(raw);
  std::free(raw);
  start.routine(start.argument);
  for (;;) Sleep(INFINITE);
}

}  // namespace

bool platform_thread_start(void (*routine)(void*), void* argument, size_t stack_bytes) {
  // The thread frees the record once it has read it.
  ThreadStart* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
  if (start == nullptr) return false;
  start->routine = routine;
  start->argument = argument;
  // Without the reservation flag the size would be committed memory, not address space.
  HANDLE handle =
      CreateThread(nullptr, stack_bytes, thread_entry, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == nullptr) {
    std::free(start);
    return false;
  }
  CloseHandle(handle);  // detached: nobody waits for it
  return true;
}

bool platform_thread_set_idle() {
  // Background mode lowers the thread's disk and memory priority as well.
  SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE) != 0;
}
