// Fuzz target: the Syzygy loader and probes on arbitrary table files.
//
// The first byte picks a material of the test tables and a kind (WDL or DTZ); the rest of the
// input becomes that table's file, alone in a folder (a DTZ file beside the test set's WDL
// table of its material, which the library needs to read it). The folder is loaded, then the
// material is probed from positions of both sides and its root moves ranked. Whatever the
// bytes, the load must not end the process and every answer must be an outcome.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "eval/syzygy.h"
#include "fuzz_support.h"

namespace {

const char* const MATERIALS[] = {"KBvK",  "KNvK",   "KPvK", "KPvKP", "KQvK",
                                 "KRBvK", "KRBvKR", "KRvK", "KRvKB", "KRvKR"};
constexpr int MATERIAL_COUNT = sizeof(MATERIALS) / sizeof(MATERIALS[0]);
constexpr int PROBES = 64;

std::string folder;
Board board;

void file_write(const std::string& file, const uint8_t* data, size_t size) {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr || (size > 0 && std::fwrite(data, 1, size, out) != size) || std::fclose(out) != 0)
    fuzz_fail("cannot write %s\n", file.c_str());
}

void load_and_probe(const char* material) {
  const SyzygyLoad load = syzygy_load(folder.c_str(), nullptr);
  if (load.wdl_tables > 1 || load.dtz_tables > 1) fuzz_fail("one table counted as %d\n", load.wdl_tables);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  MoveList legal;
  int ranks[MOVE_LIST_CAPACITY];
  for (int i = 0; i < PROBES; i++) {
    if (!syzygy_sample_board(material, i % 2 == 0 ? WHITE : BLACK, state, false, board)) return;
    int wdl = -1;
    if (syzygy_probe_wdl(board, wdl) && (wdl < SYZYGY_LOSS || wdl > SYZYGY_WIN))
      fuzz_fail("%s answers %d\n", material, wdl);
    if (i % 16 == 0) {
      movegen_legal(board, legal);
      syzygy_rank_root(board, true, legal.moves, legal.count, ranks);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_engine_startup(1);
  const char* directory = std::getenv("TMPDIR");
  std::string pattern = std::string(directory != nullptr && directory[0] != '\0' ? directory : "/tmp") +
                        "/sorrelwick-fuzz-syzygy-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) fuzz_fail("cannot create a temporary folder\n");
  folder = pattern;
  std::atexit([] {
    syzygy_load("<empty>", nullptr);
    for (const char* material : MATERIALS)
      for (const char* suffix : {".rtbw", ".rtbz"}) unlink((folder + "/" + material + suffix).c_str());
    rmdir(folder.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* material = MATERIALS[data[0] % MATERIAL_COUNT];
  const bool dtz = (data[0] / MATERIAL_COUNT) % 2 == 1;
  for (const char* each : MATERIALS)
    for (const char* suffix : {".rtbw", ".rtbz"}) unlink((folder + "/" + each + suffix).c_str());
  file_write(folder + "/" + material + (dtz ? ".rtbz" : ".rtbw"), data + 1, size - 1);
  if (dtz) {
    const std::string wdl = std::string(FUZZ_TABLE_DIR "/") + material + ".rtbw";
    if (symlink(wdl.c_str(), (folder + "/" + material + ".rtbw").c_str()) != 0)
      fuzz_fail("cannot link %s\n", wdl.c_str());
  }
  auto run = [&] { load_and_probe(material); };
  const int code = fuzz_catch_exit(run);
  if (code != FUZZ_NO_EXIT) fuzz_fail("a table of %s ends the process (code %d)\n", material, code);
  return 0;
}
