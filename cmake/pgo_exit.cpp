// Instrumented build only: the engine ends with _Exit (on MinGW an inline call of _exit),
// which skips the profile dump.
#include <cstdlib>

extern "C" {
#if defined(__clang__)
int __llvm_profile_write_file();
#define PGO_DUMP() __llvm_profile_write_file()
#else
void __gcov_dump();
#define PGO_DUMP() __gcov_dump()
#endif

#if defined(_WIN32)
[[noreturn]] void __real__exit(int code);

[[noreturn]] void __wrap__exit(int code) {
  PGO_DUMP();
  __real__exit(code);
}
#else
[[noreturn]] void __real__Exit(int code);

[[noreturn]] void __wrap__Exit(int code) {
  PGO_DUMP();
  __real__Exit(code);
}
#endif
}
