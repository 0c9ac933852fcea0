// Instrumented build only: the engine ends with _Exit, which skips the profile dump.
#include <cstdlib>

extern "C" {
#if defined(__clang__)
int __llvm_profile_write_file();
#else
void __gcov_dump();
#endif
[[noreturn]] void __real__Exit(int code);

[[noreturn]] void __wrap__Exit(int code) {
#if defined(__clang__)
  __llvm_profile_write_file();
#else
  __gcov_dump();
#endif
  __real__Exit(code);
}
}
