// Test-only stand-in for egbbdll.dll: records the arguments of every call, and the
// last load call and the first probe after it also in "<directory>egbb_record.txt",
// so a test driving the engine executable can read them back. Built twice: complete, and with
// EGBB_RECORDER_NO_PROBE as a library that lacks the probe export.
#include <atomic>
#include <cstdio>
#include <cstring>

#define RECORDER_EXPORT extern "C" __declspec(dllexport)

namespace {
char recorded_directory[512];
int recorded_load[2];  // cache size in bytes, load options
int recorded_probe[9];
int load_calls = 0;
int probe_calls = 0;
int probe_answer = 0;
char record_path[600];
std::atomic<bool> probe_written{false};  // several search threads may probe at once

void recorder_write_load(const char* directory) {
  std::snprintf(record_path, sizeof record_path, "%segbb_record.txt", directory);
  FILE* file = std::fopen(record_path, "w");
  if (file == nullptr) return;
  std::fprintf(file, "load %s %d %d\n", directory, recorded_load[0], recorded_load[1]);
  std::fclose(file);
  probe_written = false;
}
}  // namespace

RECORDER_EXPORT void load_egbb_5men(char* directory, int cache_bytes, int load_options) {
  std::strncpy(recorded_directory, directory, sizeof(recorded_directory) - 1);
  recorded_load[0] = cache_bytes;
  recorded_load[1] = load_options;
  load_calls++;
  recorder_write_load(directory);
}

#ifndef EGBB_RECORDER_NO_PROBE
namespace {
void recorder_write_probe(const int* args) {
  if (probe_written.exchange(true)) return;
  FILE* file = std::fopen(record_path, "a");
  if (file == nullptr) return;
  std::fprintf(file, "probe");
  for (int i = 0; i < 9; i++) std::fprintf(file, " %d", args[i]);
  std::fprintf(file, "\n");
  std::fclose(file);
}
}  // namespace

RECORDER_EXPORT int probe_egbb_5men(int side, int white_king, int black_king, int piece1, int square1,
                                    int piece2, int square2, int piece3, int square3) {
  int args[9] = {side, white_king, black_king, piece1, square1, piece2, square2, piece3, square3};
  std::memcpy(recorded_probe, args, sizeof(args));
  probe_calls++;
  recorder_write_probe(args);
  return probe_answer;
}
#endif

// Read back by the loader check through the same loaded library.
RECORDER_EXPORT const char* recorder_directory() { return recorded_directory; }
RECORDER_EXPORT const int* recorder_load_args() { return recorded_load; }
RECORDER_EXPORT const int* recorder_probe_args() { return recorded_probe; }
RECORDER_EXPORT int recorder_load_calls() { return load_calls; }
RECORDER_EXPORT int recorder_probe_calls() { return probe_calls; }
RECORDER_EXPORT void recorder_set_answer(int answer) { probe_answer = answer; }
