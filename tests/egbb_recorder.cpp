// Test-only stand-in for the bitbase library: records the arguments of every call.
// Built twice: as a complete library and, with EGBB_RECORDER_NO_PROBE, as one that
// lacks the probe export.
#include <cstring>

namespace {
char recorded_directory[512];
int recorded_load[2];  // cache size in bytes, load options
int recorded_probe[9];
int load_calls = 0;
int probe_calls = 0;
int probe_answer = 0;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void load_egbb_5men(char* directory, int cache_bytes,
                                                           int load_options) {
  std::strncpy(recorded_directory, directory, sizeof(recorded_directory) - 1);
  recorded_load[0] = cache_bytes;
  recorded_load[1] = load_options;
  load_calls++;
}

#ifndef EGBB_RECORDER_NO_PROBE
__attribute__((visibility("default"))) int probe_egbb_5men(int side, int white_king, int black_king,
                                                           int piece1, int square1, int piece2, int square2,
                                                           int piece3, int square3) {
  int args[9] = {side, white_king, black_king, piece1, square1, piece2, square2, piece3, square3};
  std::memcpy(recorded_probe, args, sizeof(args));
  probe_calls++;
  return probe_answer;
}
#endif

// Read back by the tests through the same loaded library.
__attribute__((visibility("default"))) const char* recorder_directory() { return recorded_directory; }
__attribute__((visibility("default"))) const int* recorder_load_args() { return recorded_load; }
__attribute__((visibility("default"))) const int* recorder_probe_args() { return recorded_probe; }
__attribute__((visibility("default"))) int recorder_load_calls() { return load_calls; }
__attribute__((visibility("default"))) int recorder_probe_calls() { return probe_calls; }
__attribute__((visibility("default"))) void recorder_set_answer(int answer) { probe_answer = answer; }
}
