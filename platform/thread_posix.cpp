// POSIX threads with a chosen stack size (std::thread cannot set one).
#include <pthread.h>

#include <cstdlib>

#include "platform/platform.h"

namespace {

struct ThreadStart {
  void (*routine)(void*);
  void* argument;
};

void* thread_entry(void* raw) {
  const ThreadStart start = *static_cast<ThreadStart*>(raw);
  std::free(raw);  // a thread may end before the process does
  start.routine(start.argument);
  return nullptr;
}

}  // namespace

bool platform_thread_start(void (*routine)(void*), void* argument, size_t stack_bytes) {
  // The thread frees the record once it has read it.
  ThreadStart* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
  if (start == nullptr) return false;
  start->routine = routine;
  start->argument = argument;
#ifdef __EMSCRIPTEN__
  // A WebAssembly thread's stack is heap memory taken at once, not reserved address space:
  // the engine's main thread searches in 4 MB, and so can the others.
  constexpr size_t WEB_STACK_BYTES = size_t{4} << 20;
  if (stack_bytes > WEB_STACK_BYTES) stack_bytes = WEB_STACK_BYTES;
#endif
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    std::free(start);
    return false;
  }
  bool ok = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
            pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
  pthread_t handle;
  if (ok) ok = pthread_create(&handle, &attributes, thread_entry, start) == 0;
  pthread_attr_destroy(&attributes);
  if (!ok) std::free(start);
  return ok;
}
