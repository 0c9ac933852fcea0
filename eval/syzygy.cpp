// Syzygy tablebases: the checks made before the probing library sees a folder, and the
// conversions between the Board and the library's bitboards and moves.
#include "eval/syzygy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "platform/platform.h"

int syzygy_score(int wdl, int height, bool rule50) {
  switch (wdl) {
    case SYZYGY_WIN:
      return SYZYGY_WIN_SCORE - DECIDED_LOSS_PER_PLY * height;
    case SYZYGY_LOSS:
      return -SYZYGY_WIN_SCORE + DECIDED_LOSS_PER_PLY * height;
    case SYZYGY_CURSED_WIN:
      return rule50 ? 0 : SYZYGY_CURSED_SCORE;
    case SYZYGY_BLESSED_LOSS:
      return rule50 ? 0 : -SYZYGY_CURSED_SCORE;
    default:
      return 0;
  }
}

// Ranks: 1000 for a win within the fifty-move count, lower as the count runs out and 0 for
// a draw; the mirror image for losses. With that rule the inner part is a draw.
int syzygy_rank_wdl(int rank, bool rule50) {
  const int bound = rule50 ? 900 : 1;
  return rank >= bound   ? SYZYGY_WIN
         : rank > 0      ? SYZYGY_CURSED_WIN
         : rank == 0     ? SYZYGY_DRAW
         : rank > -bound ? SYZYGY_BLESSED_LOSS
                         : SYZYGY_LOSS;
}

namespace {

// Random placements tried before a material is given up: far more than the crowded
// seven-man ones need.
constexpr int WARMUP_ATTEMPTS = 1000000;

uint64_t warmup_random(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// Whether a man of the side given by upper (White) or lower case attacks the cell: the FEN
// reader refuses a position whose side not to move is in check, so this comes first.
bool warmup_cell_attacked(const char* cells, int target, bool by_white) {
  const int file = target % 8, rank = target / 8;
  auto man_at = [&](int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8 ? cells[r * 8 + f] : '#'; };
  auto is = [&](char man, char upper) {
    return man == (by_white ? upper : static_cast<char>(upper - 'A' + 'a'));
  };
  static constexpr int KNIGHT[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                       {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  for (const auto& jump : KNIGHT)
    if (is(man_at(file + jump[0], rank + jump[1]), 'N')) return true;
  const int pawn_rank = rank + (by_white ? -1 : 1);
  if (is(man_at(file - 1, pawn_rank), 'P') || is(man_at(file + 1, pawn_rank), 'P')) return true;
  for (int df = -1; df <= 1; df++) {
    for (int dr = -1; dr <= 1; dr++) {
      if (df == 0 && dr == 0) continue;
      if (is(man_at(file + df, rank + dr), 'K')) return true;
      const char slider = df != 0 && dr != 0 ? 'B' : 'R';
      for (int f = file + df, r = rank + dr;; f += df, r += dr) {
        const char man = man_at(f, r);
        if (man == '.') continue;
        if (is(man, slider) || is(man, 'Q')) return true;
        break;
      }
    }
  }
  return false;
}

bool warmup_board_quiet(Board& board) {
  MoveList legal;
  movegen_legal(board, legal);
  for (int i = 0; i < legal.count; i++)
    if (move_victim(board, legal.moves[i]) != EMPTY) return false;
  return true;
}

}  // namespace

bool syzygy_warmup_board(const char* material, Board& board) {
  // [man] FEN letter, White's in upper case.
  char men[8];
  int count = 0, side = WHITE, kings[2] = {0, 0};
  for (const char* c = material; *c != '\0' && *c != '.'; c++) {
    if (*c == 'v' && side == WHITE) {
      side = BLACK;
      continue;
    }
    if (std::strchr("KQRBNP", *c) == nullptr || count == 7) return false;
    if (*c == 'K') ++kings[side];
    men[count++] = side == WHITE ? *c : static_cast<char>(*c - 'A' + 'a');
  }
  if (side != BLACK || kings[WHITE] != 1 || kings[BLACK] != 1) return false;
  // Fixed seed: every load builds the same positions.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int attempt = 0; attempt < WARMUP_ATTEMPTS; attempt++) {
    char cells[64];
    std::memset(cells, '.', sizeof(cells));
    int king_cells[2] = {0, 0};
    for (int m = 0; m < count; m++) {
      const bool pawn = men[m] == 'P' || men[m] == 'p';
      int index;
      do {
        index = static_cast<int>(warmup_random(state) % 64);
      } while (cells[index] != '.' || (pawn && (index < 8 || index >= 56)));
      cells[index] = men[m];
      if (men[m] == 'K') king_cells[WHITE] = index;
      if (men[m] == 'k') king_cells[BLACK] = index;
    }
    if (warmup_cell_attacked(cells, king_cells[WHITE], false) ||
        warmup_cell_attacked(cells, king_cells[BLACK], true))
      continue;
    char fen[100];
    int length = 0;
    for (int rank = 7; rank >= 0; rank--) {
      int empty = 0;
      for (int file = 0; file < 8; file++) {
        const char man = cells[rank * 8 + file];
        if (man == '.') {
          ++empty;
          continue;
        }
        if (empty > 0) fen[length++] = static_cast<char>('0' + empty);
        empty = 0;
        fen[length++] = man;
      }
      if (empty > 0) fen[length++] = static_cast<char>('0' + empty);
      if (rank > 0) fen[length++] = '/';
    }
    std::snprintf(fen + length, sizeof(fen) - length, " w - - 0 1");
    board_from_fen(board, fen);
    if (warmup_board_quiet(board)) return true;
  }
  return false;
}

#ifdef SORRELWICK_SYZYGY

#include <tbprobe.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Beyond this length a folder is handed to the library through a short folder of links.
constexpr size_t SYZYGY_DIRECT_FOLDER_LIMIT = 200;
constexpr int SYZYGY_MAX_MEN = 7;
constexpr int SYZYGY_MAX_FOLDERS = 64;
constexpr size_t SYZYGY_ABSOLUTE_LIMIT = 4096;
// Published tables end in a 16-byte checksum after data padded to 64 bytes.
constexpr long long SYZYGY_SIZE_MODULUS = 64, SYZYGY_SIZE_REMAINDER = 16;
// What a load reads first of each file: a WDL table's header and the first of its index and
// data (all of a small table), a DTZ table's magic bytes.
constexpr long long SYZYGY_PREFETCH_WDL = 64 * 1024, SYZYGY_PREFETCH_DTZ = 4096;
constexpr unsigned char WDL_MAGIC[4] = {0x71, 0xE8, 0x23, 0x5D};
constexpr unsigned char DTZ_MAGIC[4] = {0xD7, 0x66, 0x0C, 0xA5};

// One table file that passed the checks.
struct TableFile {
  char name[24];  // e.g. "KRBvKR.rtbw"
  char folder_index;
  bool refused;  // the library could not set the table up
};

struct LoaderState {
  // As many as the folders hold (a full 3-7-man set: 1511 of each kind); filled while no
  // search runs.
  std::vector<TableFile> files;
  char link_folder[320];  // a folder of links made by the loader, empty when none
};

LoaderState loader;
int loaded_largest = 0;  // TB_LARGEST of the last load that found tables

void note_text(void (*note)(const char*), const char* format, const char* detail) {
  if (note == nullptr) return;
  char text[256];
  // A folder named by thousands of characters is shown by its start.
  char shown[72];
  const size_t length = std::strlen(detail);
  if (length > 60) {
    std::memcpy(shown, detail, 60);
    std::memcpy(shown + 60, "...", 4);
  } else {
    std::memcpy(shown, detail, length + 1);
  }
  std::snprintf(text, sizeof(text), format, shown);
  note(text);
}

// "KQvKR" and the like: a king on each side, at most seven men, and a known suffix.
bool table_name_kind(const char* name, bool& wdl) {
  const size_t length = std::strlen(name);
  if (length < 8 || length >= sizeof(TableFile{}.name)) return false;
  const char* suffix = name + length - 5;
  if (std::strcmp(suffix, ".rtbw") == 0) {
    wdl = true;
  } else if (std::strcmp(suffix, ".rtbz") == 0) {
    wdl = false;
  } else {
    return false;
  }
  int men = 0, kings = 0, separators = 0;
  for (const char* c = name; c < suffix; c++) {
    if (*c == 'v') {
      if (++separators > 1 || kings != 1) return false;
      continue;
    }
    if (std::strchr("KQRBNP", *c) == nullptr) return false;
    if (*c == 'K') {
      if (c != name && c[-1] != 'v') return false;
      ++kings;
    }
    ++men;
  }
  return separators == 1 && kings == 2 && men <= SYZYGY_MAX_MEN;
}

// Length, magic bytes and the checksum's alignment: what can be told without decoding.
bool table_file_sound(const char* file, bool wdl) {
  unsigned char head[4];
  long long size = 0;
  return platform_file_head(file, head, sizeof(head), size) &&
         size >= SYZYGY_SIZE_MODULUS + SYZYGY_SIZE_REMAINDER &&
         size % SYZYGY_SIZE_MODULUS == SYZYGY_SIZE_REMAINDER &&
         std::memcmp(head, wdl ? WDL_MAGIC : DTZ_MAGIC, sizeof(head)) == 0;
}

bool table_is_wdl(const TableFile& table) { return std::strstr(table.name, ".rtbw") != nullptr; }

TableFile* table_find(const char* name) {
  for (TableFile& table : loader.files)
    if (std::strcmp(table.name, name) == 0) return &table;
  return nullptr;
}

struct FolderScan {
  int folder_index;
  std::vector<TableFile>& found;
};

bool folder_scan_entry(const char* name, void* context) {
  FolderScan& scan = *static_cast<FolderScan*>(context);
  bool wdl;
  if (!table_name_kind(name, wdl) || table_find(name) != nullptr) return true;
  TableFile table{};
  std::snprintf(table.name, sizeof(table.name), "%s", name);
  table.folder_index = static_cast<char>(scan.folder_index);
  scan.found.push_back(table);
  return true;
}

// Scans one folder; false when it cannot be read. Sets skipped for each table left out.
// The start of every table file is asked for ahead of the checks and the set-up: the
// requests of a whole folder are queued at once, which a disk serves in its own order
// instead of one seek after another.
bool folder_scan(const char* folder, int folder_index, void (*note)(const char*), int& skipped) {
  std::vector<TableFile> found;
  FolderScan scan{folder_index, found};
  if (!platform_folder_list(folder, folder_scan_entry, &scan)) return false;
  char file[SYZYGY_FOLDER_LIMIT + 32];
  for (const TableFile& table : found) {
    std::snprintf(file, sizeof(file), "%s/%s", folder, table.name);
    platform_file_prefetch(file, table_is_wdl(table) ? SYZYGY_PREFETCH_WDL : SYZYGY_PREFETCH_DTZ);
  }
  for (const TableFile& table : found) {
    std::snprintf(file, sizeof(file), "%s/%s", folder, table.name);
    if (!table_file_sound(file, table_is_wdl(table))) {
      note_text(note, "Syzygy: skipped %s (not a readable table)", table.name);
      ++skipped;
      continue;
    }
    loader.files.push_back(table);
  }
  return true;
}

void link_folder_remove() {
  if (loader.link_folder[0] == '\0') return;
  char link[sizeof(loader.link_folder) + 32];
  for (const TableFile& table : loader.files) {
    std::snprintf(link, sizeof(link), "%s/%s", loader.link_folder, table.name);
    platform_file_remove(link);
  }
  platform_folder_remove(loader.link_folder);
  loader.link_folder[0] = '\0';
}

// A short folder of links to the tables that passed, for the library to read instead.
bool link_folder_make(const char (*folders)[SYZYGY_FOLDER_LIMIT + 1], int folder_count) {
  if (!platform_temp_folder_make("sorrelwick-syzygy-", loader.link_folder, sizeof(loader.link_folder))) {
    loader.link_folder[0] = '\0';
    return false;
  }
  // The links name their tables by absolute paths: a folder given relative to the working
  // folder would mean another place from inside the link folder.
  static char real_folders[SYZYGY_MAX_FOLDERS][SYZYGY_ABSOLUTE_LIMIT];
  for (int f = 0; f < folder_count; f++)
    if (!platform_path_absolute(folders[f], real_folders[f], sizeof(real_folders[f])))
      real_folders[f][0] = '\0';
  char target[SYZYGY_ABSOLUTE_LIMIT + 32], link[sizeof(loader.link_folder) + 32];
  for (const TableFile& table : loader.files) {
    const char* folder = real_folders[static_cast<int>(table.folder_index)];
    if (folder[0] == '\0') continue;
    std::snprintf(target, sizeof(target), "%s/%s", folder, table.name);
    std::snprintf(link, sizeof(link), "%s/%s", loader.link_folder, table.name);
    if (!platform_file_link(target, link)) {
      link_folder_remove();
      return false;
    }
  }
  return true;
}

uint64_t square_bit(Square sq) { return uint64_t{1} << index_of_square[sq]; }

// The position as the library's bitboards.
struct TableBoard {
  uint64_t colours[2];
  uint64_t kings, queens, rooks, bishops, knights, pawns;
  unsigned ep;
  bool white_to_move;
};

TableBoard table_board(const Board& board) {
  TableBoard out{};
  for (int side = WHITE; side <= BLACK; side++) {
    for (const uint8_t* list = board.piece_list[side]; *list != 0; list++) {
      const uint64_t bit = square_bit(*list);
      const int piece = board.cells[*list];
      out.colours[side] |= bit;
      if (piece_is_king(piece)) {
        out.kings |= bit;
      } else if ((piece & QUEEN_FLAGS) == QUEEN_FLAGS) {
        out.queens |= bit;
      } else if (piece & ROOK_FLAG) {
        out.rooks |= bit;
      } else if (piece & BISHOP_FLAG) {
        out.bishops |= bit;
      } else {
        out.knights |= bit;
      }
    }
    for (const uint8_t* list = board.pawn_list[side]; *list != 0; list++) {
      out.colours[side] |= square_bit(*list);
      out.pawns |= square_bit(*list);
    }
  }
  out.ep = board.ep_target != 0 ? static_cast<unsigned>(index_of_square[board.ep_target]) : 0;
  out.white_to_move = board.side == WHITE;
  return out;
}

// A repetition since the last capture or pawn move: the library then ranks a win that
// could be thrown away by one more repetition below a clean one.
bool root_has_repeated(const Board& board) {
  const int reach = std::min(board.halfmove_clock, board.key_top);
  for (int back = 0; back <= reach; back++) {
    const uint64_t key = back == 0 ? board.key_full : board.key_history[board.key_top - back];
    for (int earlier = back + 4; earlier <= reach; earlier += 2)
      if (board.key_history[board.key_top - earlier] == key) return true;
  }
  return false;
}

Move table_move_of(unsigned from, unsigned to, unsigned promotes, const Move* moves, int count) {
  for (int i = 0; i < count; i++) {
    const Move m = moves[i];
    if (static_cast<unsigned>(move_from_index(m)) != from || static_cast<unsigned>(move_to_index(m)) != to)
      continue;
    unsigned kind = TB_PROMOTES_NONE;
    if (move_is_promotion(m)) {
      // Bits 12-13: 0 knight, 1 bishop, 2 rook, 3 queen.
      static constexpr unsigned PROMOTES[4] = {TB_PROMOTES_KNIGHT, TB_PROMOTES_BISHOP, TB_PROMOTES_ROOK,
                                               TB_PROMOTES_QUEEN};
      kind = PROMOTES[(m >> 12) & 3];
    }
    if (kind == promotes) return m;
  }
  return MOVE_NONE;
}

// The library prints "munmap: ..." for every table it releases (it reports success as a
// failure), a line per table set up on each reload: standard error is closed meanwhile.
bool library_init(const char* path) {
  const int saved = platform_stderr_mute();
  const bool ok = tb_init(path);
  platform_stderr_restore(saved);
  return ok;
}

unsigned table_probe_wdl(const TableBoard& t) {
  return tb_probe_wdl(t.colours[WHITE], t.colours[BLACK], t.kings, t.queens, t.rooks, t.bishops, t.knights,
                      t.pawns, 0, 0, t.ep, t.white_to_move);
}

// The library sets a WDL table up on the first probe that reaches it, and Debian's build
// does that without a lock: two threads meeting a new table together have crashed the
// engine. A probe tries the side to move's captures first and may never reach the position's
// own table, so each table gets a position without captures. Harmless where the library
// locks. Returns the most men of a table set up; a table refused is marked, with its DTZ.
int tables_warm_up(void (*note)(const char*), int& skipped) {
  static Board board;
  int largest = 0;
  for (TableFile& table : loader.files) {
    if (!table_is_wdl(table)) continue;
    if (syzygy_warmup_board(table.name, board) && table_probe_wdl(table_board(board)) != TB_RESULT_FAILED) {
      largest = std::max(largest, board.total_count);
      continue;
    }
    note_text(note, "Syzygy: skipped %s (refused by the probing library)", table.name);
    ++skipped;
    table.refused = true;
  }
  return largest;
}

// The library reads a DTZ table only beside a WDL table of the same material.
void tables_pair_dtz(void (*note)(const char*), int& skipped) {
  for (TableFile& table : loader.files) {
    if (table_is_wdl(table)) continue;
    char wdl[sizeof(table.name)];
    std::snprintf(wdl, sizeof(wdl), "%s", table.name);
    wdl[std::strlen(wdl) - 1] = 'w';
    const TableFile* beside = table_find(wdl);
    if (beside != nullptr && !beside->refused) continue;
    note_text(note, "Syzygy: skipped %s (no WDL table of that material)", table.name);
    ++skipped;
    table.refused = true;
  }
}

void tables_count(SyzygyLoad& result) {
  for (const TableFile& table : loader.files) {
    if (table.refused) continue;
    if (table_is_wdl(table))
      ++result.wdl_tables;
    else
      ++result.dtz_tables;
  }
}

// Checks each folder of the path and its tables; false when there is nothing to load.
bool path_scan(const char* path, void (*note)(const char*), SyzygyLoad& result,
               char (*folders)[SYZYGY_FOLDER_LIMIT + 1], int& folder_count, bool& direct) {
  folder_count = 0;
  direct = true;
  if (path[0] == '\0' || std::strcmp(path, "<empty>") == 0) return false;
  if (std::strlen(path) > SYZYGY_PATH_LIMIT) {
    note_text(note, "Syzygy: path of more than 16384 characters ignored (%s)", path);
    ++result.skipped;
    return false;
  }
  for (const char* start = path; *start != '\0';) {
    const char* end = std::strchr(start, PLATFORM_PATH_LIST_SEPARATOR);
    const size_t length = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
    char folder[SYZYGY_FOLDER_LIMIT + 1];
    if (length > SYZYGY_FOLDER_LIMIT) {
      std::memcpy(folder, start, 60);
      folder[60] = '\0';
      note_text(note, "Syzygy: skipped folder %s (name too long)", folder);
      ++result.skipped;
      direct = false;
    } else if (length > 0) {
      std::memcpy(folder, start, length);
      folder[length] = '\0';
      const int skipped_before = result.skipped;
      if (folder_count == SYZYGY_MAX_FOLDERS) {
        note_text(note, "Syzygy: skipped folder %s (more than 64 folders)", folder);
        ++result.skipped;
        direct = false;
      } else if (!folder_scan(folder, folder_count, note, result.skipped)) {
        note_text(note, "Syzygy: skipped folder %s (cannot be read)", folder);
        ++result.skipped;
        direct = false;
      } else {
        std::memcpy(folders[folder_count++], folder, length + 1);
        if (result.skipped != skipped_before || length > SYZYGY_DIRECT_FOLDER_LIMIT) direct = false;
      }
    }
    if (end == nullptr) break;
    start = end + 1;
  }
  return !loader.files.empty();
}

}  // namespace

bool syzygy_built() { return true; }

int syzygy_largest() { return loaded_largest; }

void syzygy_release() {
  link_folder_remove();
  loader.files.clear();
}

SyzygyLoad syzygy_load(const char* path, void (*note)(const char* text)) {
  // The library's tb_free cannot be called safely; tb_init replaces what it had. Its maps
  // of the old tables go first: Windows removes no file that is still mapped.
  loaded_largest = 0;
  if (loader.link_folder[0] != '\0') library_init("");
  syzygy_release();
  SyzygyLoad result{0, 0, 0, 0};
  static char folders[SYZYGY_MAX_FOLDERS][SYZYGY_FOLDER_LIMIT + 1];
  int folder_count;
  bool direct;
  if (!path_scan(path, note, result, folders, folder_count, direct)) {
    library_init("");
    return result;
  }
  static char joined[SYZYGY_PATH_LIMIT + 1];
  if (direct) {
    joined[0] = '\0';
    for (int i = 0; i < folder_count; i++) {
      if (i > 0) std::strncat(joined, &PLATFORM_PATH_LIST_SEPARATOR, 1);
      std::strcat(joined, folders[i]);
    }
  } else if (link_folder_make(folders, folder_count)) {
    std::snprintf(joined, sizeof(joined), "%s", loader.link_folder);
  } else {
    note_text(note, "Syzygy: %s", "no folder for the checked tables could be made");
    syzygy_release();
    library_init("");
    return result;
  }
  if (!library_init(joined)) {
    syzygy_release();
    library_init("");
    return result;
  }
  const int largest = tables_warm_up(note, result.skipped);
  tables_pair_dtz(note, result.skipped);
  tables_count(result);
  loaded_largest = std::min(largest, static_cast<int>(TB_LARGEST));
  result.largest = loaded_largest;
  return result;
}

// Root probes set DTZ tables up on first use; they are serialised among themselves, and the
// search makes them before its other threads start.
std::mutex root_probe_lock;

SyzygyLoad syzygy_scan(const char* path, void (*note)(const char* text)) {
  syzygy_load("<empty>", nullptr);
  SyzygyLoad result{0, 0, 0, 0};
  static char folders[SYZYGY_MAX_FOLDERS][SYZYGY_FOLDER_LIMIT + 1];
  int folder_count;
  bool direct;
  path_scan(path, note, result, folders, folder_count, direct);
  tables_pair_dtz(note, result.skipped);
  tables_count(result);
  syzygy_release();
  return result;
}

bool syzygy_probe_wdl(const Board& board, int& wdl) {
  // No lock: the loader's warm-up has set up every WDL table, so this only reads.
  const unsigned answer = table_probe_wdl(table_board(board));
  if (answer == TB_RESULT_FAILED) return false;
  wdl = static_cast<int>(answer);
  return true;
}

bool syzygy_rank_root(const Board& board, bool rule50, const Move* moves, int count, int* ranks) {
  if (board.castle_rights != 0 || board.total_count > syzygy_largest()) return false;
  const TableBoard t = table_board(board);
  // Large (about 100 KB): kept off the stack of the main thread.
  static TbRootMoves ranked;
  const unsigned clock = static_cast<unsigned>(std::min(board.halfmove_clock, 100));
  std::unique_lock<std::mutex> guard(root_probe_lock);
  int ok =
      tb_probe_root_dtz(t.colours[WHITE], t.colours[BLACK], t.kings, t.queens, t.rooks, t.bishops, t.knights,
                        t.pawns, clock, 0, t.ep, t.white_to_move, root_has_repeated(board), rule50, &ranked);
  if (!ok)
    ok = tb_probe_root_wdl(t.colours[WHITE], t.colours[BLACK], t.kings, t.queens, t.rooks, t.bishops,
                           t.knights, t.pawns, clock, 0, t.ep, t.white_to_move, rule50, &ranked);
  guard.unlock();
  if (!ok || ranked.size == 0) return false;
  for (int i = 0; i < count; i++) ranks[i] = INT32_MIN;
  for (unsigned r = 0; r < ranked.size; r++) {
    const TbRootMove& entry = ranked.moves[r];
    const Move m = table_move_of(TB_MOVE_FROM(entry.move), TB_MOVE_TO(entry.move),
                                 TB_MOVE_PROMOTES(entry.move), moves, count);
    // A move the library names that the engine does not know: trust neither side.
    if (m == MOVE_NONE) return false;
    for (int i = 0; i < count; i++)
      if (moves[i] == m) ranks[i] = entry.tbRank;
  }
  for (int i = 0; i < count; i++)
    if (ranks[i] == INT32_MIN) return false;
  return true;
}

#else

bool syzygy_built() { return false; }
int syzygy_largest() { return 0; }
void syzygy_release() {}
SyzygyLoad syzygy_load(const char*, void (*)(const char*)) { return SyzygyLoad{0, 0, 0, 0}; }
SyzygyLoad syzygy_scan(const char*, void (*)(const char*)) { return SyzygyLoad{0, 0, 0, 0}; }
bool syzygy_probe_wdl(const Board&, int&) { return false; }
bool syzygy_rank_root(const Board&, bool, const Move*, int, int*) { return false; }

#endif
