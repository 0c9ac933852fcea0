// Instrumented build only: the engine ends with _Exit, which skips the profile dump.
#include <cstdlib>

extern "C" {
void __gcov_dump();
[[noreturn]] void __real__Exit(int code);

[[noreturn]] void __wrap__Exit(int code) {
  __gcov_dump();
  __real__Exit(code);
}
}
