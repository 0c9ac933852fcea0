// POSIX threads with a chosen stack size (std::thread cannot set one), and the idle priority.
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
  // glibc would give each thread that allocates its own arena, 64 MB of address space taken
  // some time after the start; the threads allocate next to nothing, so they share one.
  // A start then costs its stack alone, and fails at once when that cannot be had.
  static const bool arenas_capped = mallopt(M_ARENA_MAX, 1) == 1;
  (void)arenas_capped;
#endif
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

bool platform_thread_set_idle() {
#if defined(SCHED_IDLE)
  sched_param idle = {};
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle) == 0) return true;
#endif
#if defined(__linux__)
  // Without SCHED_IDLE (a seccomp filter, an old kernel): the weakest nice value, which
  // Linux gives a thread of its own.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19) == 0;
#else
  int policy;
  sched_param param;
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return false;
  param.sched_priority = sched_get_priority_min(policy);
  return pthread_setschedparam(pthread_self(), policy, &param) == 0;
#endif
}
