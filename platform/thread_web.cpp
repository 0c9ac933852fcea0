// Threads of the single-threaded WebAssembly build, which has none: the routine runs at once
// on the calling thread. Only the endgame solvers start one there (the search asks for no
// workers with one thread), and they are content to have their table before they return.
#include "platform/platform.h"

bool platform_thread_start(void (*routine)(void*), void* argument, size_t) {
  routine(argument);
  return true;
}

// The one thread is the engine's own: it keeps the priority the page gave it.
bool platform_thread_set_idle() { return false; }
