// The engine's run-time bitbase library: answers positions of up to five men from Gaviota tablebases.
//
// Exports (C linkage, the only visible symbols):
//   void load_egbb_5men(char* directory, int cache_bytes, int load_options)
//       (Re)initialises the tables found in `directory` with a cache of `cache_bytes`; a directory
//       without tables loads too, and its probes have no answer.
//   int probe_egbb_5men(side, white_king, black_king, piece1, square1, piece2, square2, piece3, square3)
//       Side to move 0 White / 1 Black; squares a1 = 0 .. h8 = 63; pieces White Q 2, R 3, B 4, N 5, P 6,
//       Black Q 8, R 9, B 10, N 11, P 12; an unused pair has piece 0. Answers from the side to move's view:
//       30000 - plies to mate for a win, its negation for a loss, 0 for a draw, 99999 for no answer.
#include <dlfcn.h>
#include <gtb-probe.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#define EGBB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int NO_ANSWER = 99999;
constexpr int MATE_BASE = 30000;
// Longest mate the engine still reads as a mate score (30000 - 255 > 29744); longer ones are capped.
constexpr unsigned MAX_MATE_PLIES = 255;
// Only distance-to-mate probes are made, so no cache memory goes to win/draw/loss data.
constexpr int WDL_CACHE_FRACTION = 0;
constexpr int MAX_SIDE_MEN = 5;  // a king and at most three pieces, plus the list terminator

constexpr int SCHEME_COUNT = 5;  // tb_UNCOMPRESSED, tb_CP1 .. tb_CP4
// File name endings of each compression scheme, indexed by scheme.
constexpr const char* SCHEME_SUFFIX[SCHEME_COUNT] = {".gtb", ".gtb.cp1", ".gtb.cp2", ".gtb.cp3", ".gtb.cp4"};

// Library state, changed only by load_egbb_5men (never while probes run). The library is linked
// with -z nodelete, so this survives the engine releasing and reopening it.
char table_directory[tb_MAXPATHLEN];
const char** table_paths = nullptr;
std::atomic<bool> tables_ready{false};
// Probes from several threads at once get wrong distances out of the probing library (its own
// locks do not make it safe), so every probe takes this lock.
std::mutex probe_lock;

// The engine may be linked with another tablebase library that exports a tb_init of its own,
// and a library loaded at run time binds to the process's symbols first: Gaviota's tb_init is
// taken from the probing library's own handle.
using TbInitFunction = char* (*)(int, int, const char**);

TbInitFunction gaviota_tb_init() {
  static TbInitFunction found = nullptr;
  if (found != nullptr) return found;
  Dl_info info;
  void* handle = nullptr;
  if (dladdr(reinterpret_cast<void*>(&tb_is_initialized), &info) != 0 && info.dli_fname != nullptr)
    handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) found = reinterpret_cast<TbInitFunction>(dlsym(handle, "tb_init"));
  if (found == nullptr) found = &tb_init;
  return found;
}

void egbbdll_release() {
  tables_ready.store(false, std::memory_order_release);
  // Asks the probing library itself, which may have been set up by an earlier copy of this file.
  if (tbcache_is_on()) tbcache_done();
  if (tb_is_initialized()) tb_done();
  if (table_paths != nullptr) table_paths = tbpaths_done(table_paths);
}

// The probing library reads one compression scheme at a time: take the one most files use,
// the recommended cp4 on a tie or in a directory without tables.
int egbbdll_choose_scheme(const char* directory) {
  int files[SCHEME_COUNT] = {};
  std::error_code error;
  std::filesystem::directory_iterator entry(directory, error), end;
  for (; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    for (int scheme = 0; scheme < SCHEME_COUNT; scheme++)
      if (name.ends_with(SCHEME_SUFFIX[scheme])) files[scheme]++;
  }
  int best = tb_CP4;
  for (int scheme = SCHEME_COUNT - 1; scheme >= 0; scheme--)
    if (files[scheme] > files[best]) best = scheme;
  return best;
}

// Adds one man to a side's lists; false when the code or square is not a legal placement.
bool egbbdll_add_man(int piece, int square, uint64_t& occupied, unsigned* white_squares,
                     unsigned char* white_pieces, int& white_count, unsigned* black_squares,
                     unsigned char* black_pieces, int& black_count) {
  if (square < 0 || square > 63 || (occupied >> square & 1) != 0) return false;
  // White codes 2..6 and Black codes 8..12 run queen, rook, bishop, knight, pawn.
  static constexpr unsigned char KIND[5] = {tb_QUEEN, tb_ROOK, tb_BISHOP, tb_KNIGHT, tb_PAWN};
  bool white = piece >= 2 && piece <= 6;
  bool black = piece >= 8 && piece <= 12;
  if (!white && !black) return false;
  unsigned char kind = KIND[white ? piece - 2 : piece - 8];
  int rank = square / 8;
  if (kind == tb_PAWN && (rank == 0 || rank == 7)) return false;
  occupied |= uint64_t{1} << square;
  if (white) {
    white_squares[white_count] = unsigned(square);
    white_pieces[white_count++] = kind;
  } else {
    black_squares[black_count] = unsigned(square);
    black_pieces[black_count++] = kind;
  }
  return true;
}

}  // namespace

EGBB_EXPORT void load_egbb_5men(char* directory, int cache_bytes, int /*load_options*/) {
  egbbdll_release();
  if (directory == nullptr || std::strlen(directory) >= sizeof table_directory) return;
  std::strcpy(table_directory, directory[0] != '\0' ? directory : ".");

  table_paths = tbpaths_add(tbpaths_init(), table_directory);
  if (table_paths == nullptr) return;
  // Verbosity 0: the engine's standard output is the UCI channel.
  gaviota_tb_init()(0, egbbdll_choose_scheme(table_directory), table_paths);
  // A size of 0 makes the library use its smallest cache.
  size_t cache = cache_bytes > 0 ? size_t(cache_bytes) : 0;
  if (!tb_is_initialized() || !tbcache_init(cache, WDL_CACHE_FRACTION)) {
    egbbdll_release();
    return;
  }
  tables_ready.store(true, std::memory_order_release);
}

EGBB_EXPORT int probe_egbb_5men(int side, int white_king, int black_king, int piece1, int square1, int piece2,
                                int square2, int piece3, int square3) {
  if (!tables_ready.load(std::memory_order_acquire)) return NO_ANSWER;
  if (side != 0 && side != 1) return NO_ANSWER;
  if (white_king < 0 || white_king > 63 || black_king < 0 || black_king > 63 || white_king == black_king)
    return NO_ANSWER;

  unsigned white_squares[MAX_SIDE_MEN], black_squares[MAX_SIDE_MEN];
  unsigned char white_pieces[MAX_SIDE_MEN], black_pieces[MAX_SIDE_MEN];
  white_squares[0] = unsigned(white_king);
  white_pieces[0] = tb_KING;
  black_squares[0] = unsigned(black_king);
  black_pieces[0] = tb_KING;
  int white_count = 1, black_count = 1;
  uint64_t occupied = uint64_t{1} << white_king | uint64_t{1} << black_king;

  const int pairs[3][2] = {{piece1, square1}, {piece2, square2}, {piece3, square3}};
  for (const auto& pair : pairs) {
    if (pair[0] == 0) continue;
    if (!egbbdll_add_man(pair[0], pair[1], occupied, white_squares, white_pieces, white_count, black_squares,
                         black_pieces, black_count))
      return NO_ANSWER;
  }
  white_squares[white_count] = tb_NOSQUARE;
  white_pieces[white_count] = tb_NOPIECE;
  black_squares[black_count] = tb_NOSQUARE;
  black_pieces[black_count] = tb_NOPIECE;

  unsigned info = tb_UNKNOWN, plies = 0;
  bool found;
  {
    std::lock_guard<std::mutex> hold(probe_lock);
    found = tb_probe_hard(unsigned(side), tb_NOSQUARE, tb_NOCASTLE, white_squares, black_squares,
                          white_pieces, black_pieces, &info, &plies);
  }
  if (!found) return NO_ANSWER;
  if (info == tb_DRAW) return 0;
  if (info != tb_WMATE && info != tb_BMATE) return NO_ANSWER;  // an illegal position or an unknown result
  int mate = MATE_BASE - int(plies < MAX_MATE_PLIES ? plies : MAX_MATE_PLIES);
  bool side_wins = (info == tb_WMATE) == (side == 0);
  return side_wins ? mate : -mate;
}
