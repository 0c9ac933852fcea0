// POSIX threads with a chosen stack size (std::thread cannot set one).
#include <pthread.h>

#include "platform/platform.h"

namespace {

struct ThreadStart {
  void (*routine)(void*);
  void* argument;
};

// At most a handful of threads are ever started; their start records live for the process.
constexpr int START_RECORDS = 64;
ThreadStart start_records[START_RECORDS];
int start_records_used = 0;

void* thread_entry(void* raw) {
  ThreadStart* start = static_cast<ThreadStart*>(raw);
  start->routine(start->argument);
  return nullptr;
}

}  // namespace

bool platform_thread_start(void (*routine)(void*), void* argument, size_t stack_bytes) {
  if (start_records_used >= START_RECORDS) return false;
  ThreadStart* start = &start_records[start_records_used];
  start->routine = routine;
  start->argument = argument;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  bool ok = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
            pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
  pthread_t handle;
  if (ok) ok = pthread_create(&handle, &attributes, thread_entry, start) == 0;
  pthread_attr_destroy(&attributes);
  if (ok) start_records_used++;
  return ok;
}
