// Output lines, fatal errors, checked allocation and the line reader.
#pragma once

#include <cstddef>

// Formats into a 4096-byte buffer and writes text plus line feed in one write.
void uci_write_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void shell_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the process at once, without running static destructors (workers may be running).
[[noreturn]] void shell_exit(int code);
void* my_malloc(size_t size);
bool my_file_read_line(char* buffer, size_t size);  // false at end of input; fatal on error
