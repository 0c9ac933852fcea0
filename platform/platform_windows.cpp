// Windows services: processors, clocks, standard input through a reader thread, DLL loading.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

const char PLATFORM_EGBB_LIBRARY_NAME[] = "egbbdll.dll";
const char* const PLATFORM_OPTION_NOTE = nullptr;

void platform_exit(int code) { std::_Exit(code); }

int platform_processor_count() {
  // The affinity mask is what this process may really use (start /affinity, a job object),
  // as on POSIX; it covers the process's own group of at most 64 processors.
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) {
    int count = 0;
    for (; process_mask != 0; process_mask &= process_mask - 1) ++count;
    if (count > 0) return count;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

// GetTickCount moves in steps of 10 to 16 ms (under wine too), too coarse for a clock with
// a few milliseconds left: the performance counter gives the same tick at 1 ms.
uint32_t platform_tick_ms() {
  static const int64_t frequency = [] {
    LARGE_INTEGER value;
    return QueryPerformanceFrequency(&value) && value.QuadPart > 0 ? value.QuadPart : 0;
  }();
  LARGE_INTEGER now;
  if (frequency == 0 || !QueryPerformanceCounter(&now)) return GetTickCount();
  const int64_t seconds = now.QuadPart / frequency, rest = now.QuadPart % frequency;
  return static_cast<uint32_t>(seconds * 1000 + rest * 1000 / frequency);
}

// The C library's clock() is wall time on Windows, so ask the kernel for the
// processor time of all the process's threads. Every searching thread asks every thousand
// nodes; under wine each question is a round trip to the wine server, which cost a third
// of the search's speed. So one answer serves every thread for CPU_TIME_REUSE_MS: the
// load figures it feeds are shown once a second. A reader may pair a new tick with an old
// answer: the answer is then a little older still, which is harmless.
namespace {

constexpr uint32_t CPU_TIME_REUSE_MS = 16;
std::atomic<uint32_t> cpu_time_tick{0};
std::atomic<uint64_t> cpu_time_units{0};  // 100 ns units; 0 until the first answer

}  // namespace

double platform_cpu_seconds() {
  const uint32_t now = GetTickCount();
  if (cpu_time_units.load(std::memory_order_relaxed) == 0 ||
      now - cpu_time_tick.load(std::memory_order_relaxed) >= CPU_TIME_REUSE_MS) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
    auto ticks = [](const FILETIME& time) {
      return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    cpu_time_units.store(ticks(kernel) + ticks(user), std::memory_order_relaxed);
    cpu_time_tick.store(now, std::memory_order_relaxed);
  }
  return static_cast<double>(cpu_time_units.load(std::memory_order_relaxed)) * 1e-7;
}

// ---- Standard input ------------------------------------------------------------------
// A peek at a pipe is unreliable: under wine PeekNamedPipe fails on a Unix pipe
// whether or not bytes are waiting, and a failed peek must be read as the end
// of input, which would block the search in a read. So one thread does all the
// reading and the availability test only looks at what it has queued. The reader uses ReadFile on the raw
// handle, never the C library's stream, so no stream lock is held while it
// waits and the process can exit past it.
//
// Queued bytes not yet handed out live in [input.start, input.end). The buffer
// holds one longest line plus a full read, so a full buffer always holds a
// line or a piece the line reader hands out, and the two threads cannot stall.

namespace {

constexpr DWORD INPUT_READ_SIZE = 65536;
constexpr DWORD INPUT_CONSOLE_READ_SIZE = 4096;
constexpr size_t INPUT_BUFFER_SIZE = PLATFORM_LINE_MAX + 1 + INPUT_READ_SIZE;
constexpr SIZE_T INPUT_READER_STACK_BYTES = 256 << 10;  // the executable's default is sized for the search

struct InputQueue {
  CRITICAL_SECTION lock;
  CONDITION_VARIABLE data_arrived;  // the reader queued bytes or met the end of input
  CONDITION_VARIABLE space_freed;   // the line reader took bytes out
  HANDLE handle;
  DWORD read_size;  // consoles refuse very large reads
  size_t start;
  size_t end;
  bool ended;  // end of input, or a read error when error != 0
  int error;   // the read failure as an errno value
  bool started;
  char buffer[INPUT_BUFFER_SIZE];
};

InputQueue input;
char reader_chunk[INPUT_READ_SIZE];

int input_error_number(DWORD code) {
  switch (code) {
    case ERROR_BROKEN_PIPE:  // the writing end has closed: the normal end of a pipe
    case ERROR_HANDLE_EOF:
      return 0;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}

// Called with the lock held; waits while there is no room at all.
void input_queue_bytes(const char* bytes, size_t count) {
  while (count > 0) {
    if (input.start > 0) {
      std::memmove(input.buffer, input.buffer + input.start, input.end - input.start);
      input.end -= input.start;
      input.start = 0;
    }
    size_t room = INPUT_BUFFER_SIZE - input.end;
    if (room == 0) {
      SleepConditionVariableCS(&input.space_freed, &input.lock, INFINITE);
      continue;
    }
    size_t part = count < room ? count : room;
    std::memcpy(input.buffer + input.end, bytes, part);
    input.end += part;
    bytes += part;
    count -= part;
    WakeConditionVariable(&input.data_arrived);
  }
}

DWORD WINAPI input_reader_main(void*) {
  int error = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(input.handle, reader_chunk, input.read_size, &got, nullptr)) {
      error = input_error_number(GetLastError());
      break;
    }
    if (got == 0) break;
    EnterCriticalSection(&input.lock);
    input_queue_bytes(reader_chunk, got);
    LeaveCriticalSection(&input.lock);
  }
  EnterCriticalSection(&input.lock);
  input.error = error;
  input.ended = true;
  WakeConditionVariable(&input.data_arrived);
  LeaveCriticalSection(&input.lock);
  // The end of input ends the process next; a thread ending at the same moment
  // races that exit (under wine the process is then sometimes killed), so wait for it.
  for (;;) Sleep(INFINITE);
}

// Only the main thread reads input, so the first call needs no guard.
void input_begin() {
  if (input.started) return;
  input.started = true;
  InitializeCriticalSection(&input.lock);
  InitializeConditionVariable(&input.data_arrived);
  InitializeConditionVariable(&input.space_freed);
  input.handle = GetStdHandle(STD_INPUT_HANDLE);
  input.read_size = INPUT_READ_SIZE;
  DWORD mode = 0;
  if (input.handle != nullptr && input.handle != INVALID_HANDLE_VALUE &&
      GetConsoleMode(input.handle, &mode)) {
    // Window-size and mouse events are of no use to a line reader.
    SetConsoleMode(input.handle, mode & ~static_cast<DWORD>(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
    FlushConsoleInputBuffer(input.handle);
    input.read_size = INPUT_CONSOLE_READ_SIZE;
  }
  HANDLE reader = CreateThread(nullptr, INPUT_READER_STACK_BYTES, input_reader_main, nullptr,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (reader == nullptr) {
    input.error = EIO;
    input.ended = true;
    return;
  }
  CloseHandle(reader);
}

size_t input_pending() { return input.end - input.start; }

bool input_ready_locked() {
  size_t pending = input_pending();
  if (input.ended || pending >= PLATFORM_LINE_MAX) return true;
  return std::memchr(input.buffer + input.start, '\n', pending) != nullptr;
}

}  // namespace

bool platform_read_line(char* buffer, size_t size) {
  if (size == 0) return false;
  input_begin();
  size_t limit = size - 1 < PLATFORM_LINE_MAX ? size - 1 : PLATFORM_LINE_MAX;
  EnterCriticalSection(&input.lock);
  for (;;) {
    size_t pending = input_pending();
    const char* start = input.buffer + input.start;
    const char* feed = static_cast<const char*>(std::memchr(start, '\n', pending));
    size_t length = 0;
    size_t consumed = 0;
    if (feed != nullptr && static_cast<size_t>(feed - start) <= limit) {
      length = static_cast<size_t>(feed - start);
      consumed = length + 1;
    } else if (pending >= limit) {
      length = consumed = limit;  // an over-long line is handed out in pieces
    } else if (input.ended) {
      if (input.error != 0 || pending == 0) {
        LeaveCriticalSection(&input.lock);
        return false;
      }
      length = consumed = pending;  // last line without a line feed
    } else {
      SleepConditionVariableCS(&input.data_arrived, &input.lock, INFINITE);
      continue;
    }
    // A carriage return is only ever part of a line ending.
    bool line_complete = consumed > length || input.ended;
    if (line_complete && length > 0 && start[length - 1] == '\r') length--;
    std::memcpy(buffer, start, length);
    buffer[length] = '\0';
    input.start += consumed;
    WakeConditionVariable(&input.space_freed);
    LeaveCriticalSection(&input.lock);
    return true;
  }
}

int platform_read_error() {
  if (!input.started) return 0;
  EnterCriticalSection(&input.lock);
  int error = input.error;
  LeaveCriticalSection(&input.lock);
  return error;
}

bool stdin_has_input() {
  input_begin();
  EnterCriticalSection(&input.lock);
  bool ready = input_ready_locked();
  LeaveCriticalSection(&input.lock);
  return ready;
}

// ---- Standard output ------------------------------------------------------------------

void platform_write_stdout(const char* text, size_t length) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (length > 0) {
    DWORD part = length > 1u << 30 ? 1u << 30 : static_cast<DWORD>(length);
    DWORD written = 0;
    // A failed write means the reader has gone; nothing useful is left to do with the text.
    if (!WriteFile(output, text, part, &written, nullptr) || written == 0) return;
    text += written;
    length -= written;
  }
}

std::FILE* platform_stdout_set_aside() {
  std::fflush(stdout);
  const int kept = _dup(_fileno(stdout));
  if (kept < 0) return nullptr;
  std::FILE* stream = _fdopen(kept, "wb");
  if (stream == nullptr) {
    _close(kept);
    return nullptr;
  }
  // The C library's descriptor and the handle that platform_write_stdout writes to, both.
  if (_dup2(_fileno(stderr), _fileno(stdout)) < 0) {
    std::fclose(stream);
    return nullptr;
  }
  SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
  return stream;
}

// ---- Large tables -------------------------------------------------------------------------
// Large pages on Windows need a privilege a user rarely has: plain committed memory.

void* platform_large_alloc(size_t bytes) {
  return VirtualAlloc(nullptr, bytes == 0 ? 1 : bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void platform_large_free(void* memory, size_t) {
  if (memory != nullptr) VirtualFree(memory, 0, MEM_RELEASE);
}

bool platform_memory(uint64_t& total, uint64_t& available) {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return false;
  total = status.ullTotalPhys;
  available = status.ullAvailPhys < status.ullAvailVirtual ? status.ullAvailPhys : status.ullAvailVirtual;
  return true;
}

// ---- Run-time libraries -------------------------------------------------------------------

void* platform_library_open(const char* path) {
  // LoadLibrary wants backslashes; the engine's paths use either.
  char native[MAX_PATH];
  size_t length = std::strlen(path);
  if (length >= sizeof native) return nullptr;
  for (size_t i = 0; i <= length; i++) native[i] = path[i] == '/' ? '\\' : path[i];
  // A missing library must not stop the engine with a system dialog box.
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE library = LoadLibraryA(native);
  SetErrorMode(previous);
  return reinterpret_cast<void*>(library);
}

void* platform_library_symbol(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  FARPROC symbol = GetProcAddress(static_cast<HMODULE>(library), name);
  return reinterpret_cast<void*>(symbol);
}

void platform_library_close(void* library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}
