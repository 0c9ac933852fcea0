// WebAssembly implementation of the operating-system layer (Emscripten: a Web Worker or Node).
// The page's lines reach the engine through a queue on the JavaScript side (pre_web.js):
// Module.sorrelwickPush adds a line there and bumps input_arrivals. Two variants share this file:
// - threaded (__EMSCRIPTEN_PTHREADS__): the engine runs on a thread of its own, blocks on
//   input_arrivals as on a futex and takes lines from the queue, which lives on the runtime's
//   main thread, through a call proxied there;
// - single-threaded: the engine runs on the worker's own thread, where no JavaScript runs
//   until it yields. Waiting for a line and the search's input poll yield through Asyncify,
//   which unwinds the stack to the event loop and rewinds it when the wait is over.
#include <emscripten.h>
#include <emscripten/heap.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef __EMSCRIPTEN_PTHREADS__
#include <emscripten/threading.h>
#endif

#include "platform/platform.h"

const char PLATFORM_EGBB_LIBRARY_NAME[] = "egbbdll.so";
const char* const PLATFORM_OPTION_NOTE =
    "this WebAssembly build loads no native library: Bitbases Path finds no bitbase library and "
    "Syzygy tables are not built in; BookFile is read from the engine's own file system, where "
    "the page may write a book";

namespace {

// The lines pushed so far; the engine compares it with the count it has seen.
std::atomic<int32_t> input_arrivals{0};

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int32_t* sorrelwick_input_arrivals() {
  return reinterpret_cast<int32_t*>(&input_arrivals);
}

#ifdef __EMSCRIPTEN_PTHREADS__
void platform_exit(int code) { std::_Exit(code); }
#else
// The JavaScript halves are in pre_web.js: here each only calls its function.
// Never resolves: the engine's stack unwinds to the event loop and stays there.
EM_ASYNC_JS(void, web_wait_forever, (), { await Module.sorrelwickWaitForever(); });
// Resolves once a line is queued or the input has ended.
EM_ASYNC_JS(void, web_input_wait, (), { await Module.sorrelwickWait(); });
// One turn of the event loop, so that the lines the page has sent are queued.
EM_ASYNC_JS(void, web_yield, (), { await Module.sorrelwickYield(); });

void platform_exit(int code) {
  EM_ASM({ Module.sorrelwickExit($0); }, code);
  for (;;) web_wait_forever();
}
#endif

int platform_processor_count() {
#ifdef __EMSCRIPTEN_PTHREADS__
  const int cores = emscripten_num_logical_cores();
  return cores > 0 ? cores : 1;
#else
  return 1;
#endif
}

uint32_t platform_tick_ms() { return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now())); }

// No processor clock in a browser: the wall clock stands in.
double platform_cpu_seconds() { return emscripten_get_now() / 1000.0; }

// ---- Large tables ----------------------------------------------------------------------
// The heap grows on demand up to the browser's limit; calloc gives zeroed pages.
void* platform_large_alloc(size_t bytes) { return std::calloc(1, bytes == 0 ? 1 : bytes); }

void platform_large_free(void* memory, size_t) { std::free(memory); }

bool platform_memory(uint64_t& total, uint64_t& available) {
  total = emscripten_get_heap_max();
  const uint64_t used = emscripten_get_heap_size();
  available = total > used ? total - used : 0;
  return true;
}

// ---- Standard input ------------------------------------------------------------------
namespace {

constexpr size_t INPUT_BUFFER_SIZE = PLATFORM_LINE_MAX + 1 + 65536;

char input_buffer[INPUT_BUFFER_SIZE];
size_t input_start = 0;
size_t input_end = 0;
bool input_ended = false;
int32_t input_seen = 0;  // input_arrivals when the queue was last emptied

#ifndef __EMSCRIPTEN_PTHREADS__
// The single-threaded search yields at most this often: each yield costs a turn of the
// event loop, and a person does not notice a stop heard 20 ms late.
constexpr uint32_t YIELD_INTERVAL_MS = 20;
uint32_t input_yielded = 0;  // tick of the last yield
#endif

size_t input_pending() { return input_end - input_start; }

bool input_has_line() {
  const size_t pending = input_pending();
  return pending >= PLATFORM_LINE_MAX || std::memchr(input_buffer + input_start, '\n', pending) != nullptr;
}

// Moves what the queue holds into the buffer, as much as fits; never waits.
void input_take() {
  if (input_start > 0) {
    std::memmove(input_buffer, input_buffer + input_start, input_pending());
    input_end -= input_start;
    input_start = 0;
  }
  const int32_t arrivals = input_arrivals.load(std::memory_order_acquire);
  char* free_space = input_buffer + input_end;
  const int room = static_cast<int>(INPUT_BUFFER_SIZE - input_end);
  // Queued text (each line with its line feed) copied into the room (pre_web.js); -1 when
  // the input has ended and nothing is left.
  const int got = MAIN_THREAD_EM_ASM_INT({ return Module.sorrelwickTake($0, $1); }, free_space, room);
  if (got < 0)
    input_ended = true;
  else
    input_end += static_cast<size_t>(got);
  if (input_end < INPUT_BUFFER_SIZE) input_seen = arrivals;
}

void input_wait() {
#ifdef __EMSCRIPTEN_PTHREADS__
  // Woken by the push, which adds to input_arrivals and notifies; the timeout only guards
  // against a notification lost between the load and the wait.
  emscripten_futex_wait(&input_arrivals, static_cast<uint32_t>(input_seen), 1000.0);
#else
  web_input_wait();
#endif
}

}  // namespace

bool platform_read_line(char* buffer, size_t size) {
  if (size == 0) return false;
  const size_t limit = size - 1 < PLATFORM_LINE_MAX ? size - 1 : PLATFORM_LINE_MAX;
  for (;;) {
    const size_t pending = input_pending();
    const char* start = input_buffer + input_start;
    const char* feed = static_cast<const char*>(std::memchr(start, '\n', pending));
    size_t length = 0, consumed = 0;
    if (feed != nullptr && static_cast<size_t>(feed - start) <= limit) {
      length = static_cast<size_t>(feed - start);
      consumed = length + 1;
    } else if (pending >= limit) {
      length = consumed = limit;
    } else if (input_ended) {
      if (pending == 0) return false;
      length = consumed = pending;
    } else {
      input_take();
      if (!input_has_line() && !input_ended) input_wait();
      continue;
    }
    if (length > 0 && start[length - 1] == '\r') length--;
    std::memcpy(buffer, start, length);
    buffer[length] = '\0';
    input_start += consumed;
    return true;
  }
}

int platform_read_error() { return 0; }

bool stdin_has_input() {
  if (input_has_line() || input_ended) return true;
#ifndef __EMSCRIPTEN_PTHREADS__
  const uint32_t now = platform_tick_ms();
  if (now - input_yielded >= YIELD_INTERVAL_MS) {
    web_yield();
    input_yielded = platform_tick_ms();
  }
#endif
  if (input_arrivals.load(std::memory_order_acquire) == input_seen) return false;
  input_take();
  return input_has_line() || input_ended;
}

// Text goes to file descriptor 1, which the runtime hands to the page line by line (from any
// thread: the threaded variant proxies the write to the main thread).
void platform_write_stdout(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = write(1, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

// The runtime's descriptors cannot be redirected: standard output stays as it is, and the
// caller writes to it directly.
std::FILE* platform_stdout_set_aside() { return nullptr; }

// ---- Run-time libraries ---------------------------------------------------------------
// A browser loads no native library: the bitbase library is never found.
void* platform_library_open(const char*) { return nullptr; }

void* platform_library_symbol(void*, const char*) { return nullptr; }

void platform_library_close(void*) {}
