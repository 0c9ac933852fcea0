// POSIX implementation of the operating-system layer (Linux and friends).
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

const char PLATFORM_EGBB_LIBRARY_NAME[] = "egbbdll.so";
const char* const PLATFORM_OPTION_NOTE = nullptr;

void platform_exit(int code) { std::_Exit(code); }

int platform_processor_count() {
  // The affinity mask is what this process may really use (containers, taskset).
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

uint32_t platform_tick_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

double platform_cpu_seconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// ---- Large tables ----------------------------------------------------------------------

namespace {

constexpr size_t HUGE_PAGE_BYTES = size_t{2} << 20;

size_t huge_page_round_up(size_t bytes) { return (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1); }

}  // namespace

void* platform_large_alloc(size_t bytes) {
  const size_t size = huge_page_round_up(bytes == 0 ? 1 : bytes);
  // Map one huge page more than needed and unmap the ends around an aligned middle.
  void* mapped =
      mmap(nullptr, size + HUGE_PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + HUGE_PAGE_BYTES - 1) & ~(uintptr_t{HUGE_PAGE_BYTES} - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const size_t tail = start + HUGE_PAGE_BYTES - aligned;
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
  // Only advice: without transparent huge pages the table works on small pages.
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void platform_large_free(void* memory, size_t bytes) {
  if (memory != nullptr) munmap(memory, huge_page_round_up(bytes == 0 ? 1 : bytes));
}

bool platform_memory(uint64_t& total, uint64_t& available) {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return false;
  total = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
  const long free_pages = sysconf(_SC_AVPHYS_PAGES);
  available = free_pages > 0 ? static_cast<uint64_t>(free_pages) * static_cast<uint64_t>(page) : total;
  // Linux counts the page cache it can drop as available too; free pages alone would refuse
  // tables on any machine that has read files for a while.
  if (FILE* info = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kilobytes = 0;
    while (std::fgets(line, sizeof line, info) != nullptr) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) {
        available = static_cast<uint64_t>(kilobytes) << 10;
        break;
      }
    }
    std::fclose(info);
  }
  return true;
}

// ---- Standard input ------------------------------------------------------------------
// Bytes read from fd 0 but not yet handed out live in [input_start, input_end).
// The buffer holds one longest line plus a full read, so a fill always has room.
namespace {

constexpr size_t INPUT_READ_SIZE = 65536;
constexpr size_t INPUT_BUFFER_SIZE = PLATFORM_LINE_MAX + 1 + INPUT_READ_SIZE;

char input_buffer[INPUT_BUFFER_SIZE];
size_t input_start = 0;
size_t input_end = 0;
bool input_ended = false;  // read returned 0
int input_error = 0;       // read failed with this errno

size_t input_pending() { return input_end - input_start; }

bool input_has_line() {
  size_t pending = input_pending();
  if (pending >= PLATFORM_LINE_MAX) return true;
  return std::memchr(input_buffer + input_start, '\n', pending) != nullptr;
}

// One read(2) into the free space; blocks when nothing is waiting.
void input_fill() {
  if (input_start > 0) {
    std::memmove(input_buffer, input_buffer + input_start, input_pending());
    input_end -= input_start;
    input_start = 0;
  }
  for (;;) {
    ssize_t got = read(0, input_buffer + input_end, INPUT_BUFFER_SIZE - input_end);
    if (got > 0) {
      input_end += static_cast<size_t>(got);
      return;
    }
    if (got == 0) {
      input_ended = true;
      return;
    }
    if (errno == EINTR) continue;
    input_error = errno;
    return;
  }
}

}  // namespace

bool platform_read_line(char* buffer, size_t size) {
  if (size == 0) return false;
  size_t limit = size - 1 < PLATFORM_LINE_MAX ? size - 1 : PLATFORM_LINE_MAX;
  for (;;) {
    size_t pending = input_pending();
    const char* start = input_buffer + input_start;
    const char* feed = static_cast<const char*>(std::memchr(start, '\n', pending));
    size_t length = 0;
    size_t consumed = 0;
    if (feed != nullptr && static_cast<size_t>(feed - start) <= limit) {
      length = static_cast<size_t>(feed - start);
      consumed = length + 1;
    } else if (pending >= limit) {
      length = consumed = limit;  // an over-long line is handed out in pieces
    } else if (input_error != 0 || input_ended) {
      if (input_error != 0 || pending == 0) return false;
      length = consumed = pending;  // last line without a line feed
    } else {
      input_fill();
      continue;
    }
    // A carriage return is only ever part of a line ending (Windows interfaces).
    bool ended = consumed > length || input_ended;
    if (ended && length > 0 && start[length - 1] == '\r') length--;
    std::memcpy(buffer, start, length);
    buffer[length] = '\0';
    input_start += consumed;
    return true;
  }
}

int platform_read_error() { return input_error; }

bool stdin_has_input() {
  if (input_has_line() || input_ended || input_error != 0) return true;
  pollfd query = {0, POLLIN, 0};
  int ready = poll(&query, 1, 0);
  if (ready < 0) return false;
  if (ready == 0) return false;
  // Readable, hung up or failed: the read below does not block and tells which.
  input_fill();
  return input_has_line() || input_ended || input_error != 0;
}

void platform_write_stdout(const char* text, size_t length) {
  while (length > 0) {
    ssize_t written = write(1, text, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // the reader has gone; nothing useful is left to do with the text
    }
    text += written;
    length -= static_cast<size_t>(written);
  }
}

std::FILE* platform_stdout_set_aside() {
  std::fflush(stdout);
  const int kept = dup(1);
  if (kept < 0) return nullptr;
  std::FILE* stream = fdopen(kept, "wb");
  if (stream == nullptr) {
    close(kept);
    return nullptr;
  }
  if (dup2(2, 1) < 0) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

// ---- Run-time libraries ---------------------------------------------------------------
void* platform_library_open(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void* platform_library_symbol(void* library, const char* name) { return dlsym(library, name); }

void platform_library_close(void* library) {
  if (library != nullptr) dlclose(library);
}
