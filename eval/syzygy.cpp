// Syzygy tablebases: the checks made before the probing library sees a folder, and the
// conversions between the Board and the library's bitboards and moves.
#include "eval/syzygy.h"

#include <algorithm>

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

#ifdef SORRELWICK_SYZYGY

#include <tbprobe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Beyond this length a folder is handed to the library through a short folder of links.
constexpr size_t SYZYGY_DIRECT_FOLDER_LIMIT = 200;
constexpr int SYZYGY_MAX_MEN = 7;
constexpr int SYZYGY_MAX_FILES = 1024;
constexpr int SYZYGY_MAX_FOLDERS = 64;  // 7-man sets have about 1000 tables of each kind
constexpr size_t SYZYGY_ABSOLUTE_LIMIT = 4096;
// Published tables end in a 16-byte checksum after data padded to 64 bytes.
constexpr long long SYZYGY_SIZE_MODULUS = 64, SYZYGY_SIZE_REMAINDER = 16;
constexpr unsigned char WDL_MAGIC[4] = {0x71, 0xE8, 0x23, 0x5D};
constexpr unsigned char DTZ_MAGIC[4] = {0xD7, 0x66, 0x0C, 0xA5};

// One table file that passed the checks.
struct TableFile {
  char name[24];  // e.g. "KRBvKR.rtbw"
  char folder_index;
};

struct LoaderState {
  TableFile files[SYZYGY_MAX_FILES];
  int file_count;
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

bool table_known(const char* name) {
  for (int i = 0; i < loader.file_count; i++)
    if (std::strcmp(loader.files[i].name, name) == 0) return true;
  return false;
}

struct FolderScan {
  const char* folder;
  int folder_index;
  void (*note)(const char*);
  int& skipped;
};

bool folder_scan_entry(const char* name, void* context) {
  FolderScan& scan = *static_cast<FolderScan*>(context);
  bool wdl;
  if (!table_name_kind(name, wdl) || table_known(name)) return true;
  char file[SYZYGY_FOLDER_LIMIT + 32];
  std::snprintf(file, sizeof(file), "%s/%s", scan.folder, name);
  if (!table_file_sound(file, wdl)) {
    note_text(scan.note, "Syzygy: skipped %s (not a readable table)", name);
    ++scan.skipped;
    return true;
  }
  if (loader.file_count == SYZYGY_MAX_FILES) return false;
  TableFile& table = loader.files[loader.file_count++];
  std::snprintf(table.name, sizeof(table.name), "%s", name);
  table.folder_index = static_cast<char>(scan.folder_index);
  return true;
}

// Scans one folder; false when it cannot be read. Sets skipped for each table left out.
bool folder_scan(const char* folder, int folder_index, void (*note)(const char*), int& skipped) {
  FolderScan scan{folder, folder_index, note, skipped};
  return platform_folder_list(folder, folder_scan_entry, &scan);
}

void link_folder_remove() {
  if (loader.link_folder[0] == '\0') return;
  char link[sizeof(loader.link_folder) + 32];
  for (int i = 0; i < loader.file_count; i++) {
    std::snprintf(link, sizeof(link), "%s/%s", loader.link_folder, loader.files[i].name);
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
  for (int i = 0; i < loader.file_count; i++) {
    const TableFile& table = loader.files[i];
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

}  // namespace

bool syzygy_built() { return true; }

int syzygy_largest() { return loaded_largest; }

void syzygy_release() {
  link_folder_remove();
  loader.file_count = 0;
}

SyzygyLoad syzygy_load(const char* path, void (*note)(const char* text)) {
  // The library's tb_free cannot be called safely; tb_init replaces what it had. Its maps
  // of the old tables go first: Windows removes no file that is still mapped.
  loaded_largest = 0;
  if (loader.link_folder[0] != '\0') tb_init("");
  syzygy_release();
  SyzygyLoad result{0, 0, 0, 0};
  if (path[0] == '\0' || std::strcmp(path, "<empty>") == 0) {
    tb_init("");
    return result;
  }
  if (std::strlen(path) > SYZYGY_PATH_LIMIT) {
    note_text(note, "Syzygy: path of more than 16384 characters ignored (%s)", path);
    ++result.skipped;
    tb_init("");
    return result;
  }
  static char folders[SYZYGY_MAX_FOLDERS][SYZYGY_FOLDER_LIMIT + 1];
  int folder_count = 0;
  bool direct = true;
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
  for (int i = 0; i < loader.file_count; i++) {
    if (std::strstr(loader.files[i].name, ".rtbw") != nullptr)
      ++result.wdl_tables;
    else
      ++result.dtz_tables;
  }
  if (loader.file_count == 0) {
    tb_init("");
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
    result.wdl_tables = result.dtz_tables = 0;
    loader.file_count = 0;
    tb_init("");
    return result;
  }
  if (!tb_init(joined)) {
    result.wdl_tables = result.dtz_tables = 0;
    syzygy_release();
    tb_init("");
    return result;
  }
  loaded_largest = static_cast<int>(TB_LARGEST);
  result.largest = loaded_largest;
  return result;
}

// The system's probing library is not safe for probes from several threads at once: on four
// threads it crashed within a few games, and setting every table up first did not prevent it.
// Every probe takes this lock.
std::mutex probe_lock;

bool syzygy_probe_wdl(const Board& board, int& wdl) {
  const TableBoard t = table_board(board);
  std::lock_guard<std::mutex> guard(probe_lock);
  const unsigned answer = tb_probe_wdl(t.colours[WHITE], t.colours[BLACK], t.kings, t.queens, t.rooks,
                                       t.bishops, t.knights, t.pawns, 0, 0, t.ep, t.white_to_move);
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
  std::unique_lock<std::mutex> guard(probe_lock);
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
bool syzygy_probe_wdl(const Board&, int&) { return false; }
bool syzygy_rank_root(const Board&, bool, const Move*, int, int*) { return false; }

#endif
