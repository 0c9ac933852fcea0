// Output lines, the fatal-error exit, checked allocation and the line reader.
#include "shell/io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {
constexpr size_t UCI_LINE_BUFFER_SIZE = 4096;
}

void uci_write_line(const char* format, ...) {
  char text[UCI_LINE_BUFFER_SIZE + 1];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, UCI_LINE_BUFFER_SIZE, format, args);
  va_end(args);
  if (length < 0) length = 0;
  if (length > static_cast<int>(UCI_LINE_BUFFER_SIZE) - 1) length = UCI_LINE_BUFFER_SIZE - 1;
  // Text and line feed leave in one write, so lines of different threads never interleave.
  text[length] = '\n';
  platform_write_stdout(text, static_cast<size_t>(length) + 1);
}

void shell_fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  shell_exit(1);
}

void shell_exit(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Worker threads may still be running: skip static destructors and atexit work.
  platform_exit(code);
}

void* my_malloc(size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr)
    shell_fatal("my_malloc(): malloc(): %s\n", std::strerror(errno == 0 ? ENOMEM : errno));
  return memory;
}

bool my_file_read_line(char* buffer, size_t size) {
  if (platform_read_line(buffer, size)) return true;
  int error = platform_read_error();
  if (error != 0) shell_fatal("my_file_read_line(): fgets(): %s\n", std::strerror(error));
  return false;
}
