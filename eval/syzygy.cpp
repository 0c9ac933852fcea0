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

bool warmup_board_quiet(Board& board) {
  MoveList legal;
  movegen_legal(board, legal);
  for (int i = 0; i < legal.count; i++)
    if (move_victim(board, legal.moves[i]) != EMPTY) return false;
  return true;
}

}  // namespace

bool syzygy_sample_board(const char* material, int side_to_move, uint64_t& state, bool quiet, Board& board) {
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
  for (int attempt = 0; attempt < WARMUP_ATTEMPTS; attempt++) {
    char cells[64];
    std::memset(cells, '.', sizeof(cells));
    for (int m = 0; m < count; m++) {
      const bool pawn = men[m] == 'P' || men[m] == 'p';
      int index;
      do {
        index = static_cast<int>(warmup_random(state) % 64);
      } while (cells[index] != '.' || (pawn && (index < 8 || index >= 56)));
      cells[index] = men[m];
    }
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
    std::snprintf(fen + length, sizeof(fen) - length, " %c - - 0 1", side_to_move == WHITE ? 'w' : 'b');
    // The board refuses a placement whose side not to move is in check; one whose side to
    // move is in check is not wanted either.
    BoardVerdict verdict;
    CheckSet check_set;
    if (!board_read_fen(board, fen, false, verdict) || find_checkers(board, check_set) != 0) continue;
    if (!quiet || warmup_board_quiet(board)) return true;
  }
  return false;
}

bool syzygy_warmup_board(const char* material, int side_to_move, Board& board) {
  // Fixed seed: every load builds the same positions.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  return syzygy_sample_board(material, side_to_move, state, true, board);
}

#ifdef SORRELWICK_SYZYGY

#include <tbprobe.h>

#include <mutex>
#include <vector>

// The checked library's own calls (tools/tablebases/fathom-checks.c): set a table up now, or
// refuse it and drop it from the library with a reason; the whole check of a table.
extern "C" bool tb_checked_setup(const char* material, bool dtz, char* reason, size_t reason_size);
extern "C" bool tb_checked_walk(const char* material, bool dtz, char* reason, size_t reason_size);
extern "C" bool tb_checked_retry(const char* material);

namespace {

constexpr int SYZYGY_MAX_MEN = 7;
constexpr int SYZYGY_MAX_FOLDERS = 64;
// What a load reads first of each file: a WDL table's header and the first of its index and
// data (all of a small table), a DTZ table's header.
constexpr long long SYZYGY_PREFETCH_WDL = 64 * 1024, SYZYGY_PREFETCH_DTZ = 4096;

// One table file of the folders.
struct TableFile {
  char name[24];  // e.g. "KRBvKR.rtbw"
  bool refused;   // the library could not set the table up
};

int loaded_largest = 0;  // TB_LARGEST of the last load that found tables

void note_text(void (*note)(const char*), const char* format, const char* detail, const char* more = "") {
  if (note == nullptr) return;
  char text[320];
  // A folder named by thousands of characters is shown by its start.
  char shown[72];
  const size_t length = std::strlen(detail);
  if (length > 60) {
    std::memcpy(shown, detail, 60);
    std::memcpy(shown + 60, "...", 4);
  } else {
    std::memcpy(shown, detail, length + 1);
  }
  std::snprintf(text, sizeof(text), format, shown, more);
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

bool table_is_wdl(const TableFile& table) { return std::strstr(table.name, ".rtbw") != nullptr; }

// "KRvK" of "KRvK.rtbw".
void table_material(const TableFile& table, char (&material)[24]) {
  std::snprintf(material, sizeof(material), "%s", table.name);
  material[std::strlen(material) - 5] = '\0';
}

TableFile* table_find(std::vector<TableFile>& files, const char* name) {
  for (TableFile& table : files)
    if (std::strcmp(table.name, name) == 0) return &table;
  return nullptr;
}

struct FolderScan {
  std::vector<TableFile>& files;
  size_t first;  // the folder's own files start here
};

bool folder_scan_entry(const char* name, void* context) {
  FolderScan& scan = *static_cast<FolderScan*>(context);
  bool wdl;
  if (!table_name_kind(name, wdl) || table_find(scan.files, name) != nullptr) return true;
  TableFile table{};
  std::snprintf(table.name, sizeof(table.name), "%s", name);
  scan.files.push_back(table);
  return true;
}

// Lists the tables of one folder (a name already listed keeps its first folder); false when
// the folder cannot be read. The start of every table file is asked for ahead of the set-up:
// the requests of a whole folder are queued at once, which a disk serves in its own order
// instead of one seek after another.
bool folder_scan(const char* folder, std::vector<TableFile>& files) {
  FolderScan scan{files, files.size()};
  if (!platform_folder_list(folder, folder_scan_entry, &scan)) return false;
  char file[SYZYGY_FOLDER_LIMIT + 32];
  for (size_t i = scan.first; i < files.size(); i++) {
    std::snprintf(file, sizeof(file), "%s/%s", folder, files[i].name);
    platform_file_prefetch(file, table_is_wdl(files[i]) ? SYZYGY_PREFETCH_WDL : SYZYGY_PREFETCH_DTZ);
  }
  return true;
}

// The readable folders of a path list, joined again for the library, and their tables.
// Folders that cannot be read, have names too long or come after the 64th are left out and
// noted; the others are kept whatever is wrong with the rest.
struct PathScan {
  char joined[SYZYGY_PATH_LIMIT + 1];
  // As many as the folders hold (a full 3-7-man set: 1511 of each kind).
  std::vector<TableFile> files;
};

bool path_scan(const char* path, void (*note)(const char*), SyzygyLoad& result, PathScan& scan) {
  scan.joined[0] = '\0';
  scan.files.clear();
  if (path[0] == '\0' || std::strcmp(path, "<empty>") == 0) return false;
  if (std::strlen(path) > SYZYGY_PATH_LIMIT) {
    note_text(note, "Syzygy: path of more than 16384 characters ignored (%s)", path);
    ++result.skipped;
    return false;
  }
  int folder_count = 0;
  size_t joined_length = 0;
  for (const char* start = path; *start != '\0';) {
    const char* end = std::strchr(start, PLATFORM_PATH_LIST_SEPARATOR);
    const size_t length = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
    char folder[SYZYGY_FOLDER_LIMIT + 1];
    if (length > SYZYGY_FOLDER_LIMIT) {
      std::memcpy(folder, start, 60);
      folder[60] = '\0';
      note_text(note, "Syzygy: skipped folder %s (name too long)", folder);
      ++result.skipped;
    } else if (length > 0) {
      std::memcpy(folder, start, length);
      folder[length] = '\0';
      if (folder_count == SYZYGY_MAX_FOLDERS) {
        note_text(note, "Syzygy: skipped folder %s (more than 64 folders)", folder);
        ++result.skipped;
      } else if (!folder_scan(folder, scan.files)) {
        note_text(note, "Syzygy: skipped folder %s (cannot be read)", folder);
        ++result.skipped;
      } else {
        if (folder_count++ > 0) scan.joined[joined_length++] = PLATFORM_PATH_LIST_SEPARATOR;
        std::memcpy(scan.joined + joined_length, folder, length + 1);
        joined_length += length;
      }
    }
    if (end == nullptr) break;
    start = end + 1;
  }
  return !scan.files.empty();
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

unsigned table_probe_wdl(const TableBoard& t) {
  return tb_probe_wdl(t.colours[WHITE], t.colours[BLACK], t.kings, t.queens, t.rooks, t.bishops, t.knights,
                      t.pawns, 0, 0, t.ep, t.white_to_move);
}

// Every table set up now, on the main thread, before any search: Debian's build of the
// library sets a table up on its first probe, and two threads meeting a new table together
// have crashed the engine; the checked library does it here under its lock, and refuses a
// table whose header, sizes or index do not hold together. A WDL table is then probed once
// for each side to move, from a position without captures (a probe tries the captures first
// and may never reach the position's own table): a table that fails there is set up again
// from the next folder that holds it, or dropped. A DTZ table is read only beside a WDL table of the same
// material. Returns the most men of a table kept. Whether a table answers a probe of a position of its own
// for each side to move.
bool warmup_answers(const char* material, Board& board) {
  for (int side = WHITE; side <= BLACK; side++)
    if (syzygy_warmup_board(material, side, board) && table_probe_wdl(table_board(board)) == TB_RESULT_FAILED)
      return false;
  return true;
}

int tables_set_up(std::vector<TableFile>& files, void (*note)(const char*), int& skipped) {
  static Board board;
  int largest = 0;
  char material[24], reason[160];
  for (int pass = 0; pass < 2; pass++) {
    for (TableFile& table : files) {
      if (table_is_wdl(table) != (pass == 0)) continue;
      table_material(table, material);
      if (pass == 1) {
        char wdl[sizeof(table.name)];
        std::snprintf(wdl, sizeof(wdl), "%s.rtbw", material);
        const TableFile* beside = table_find(files, wdl);
        if (beside == nullptr || beside->refused) {
          note_text(note, "Syzygy: skipped %s (no WDL table of that material)", table.name);
          ++skipped;
          table.refused = true;
          continue;
        }
      }
      bool ok = tb_checked_setup(material, pass == 1, reason, sizeof(reason));
      // A WDL table whose probe fails is set up again from the next folder holding it.
      while (ok && pass == 0 && !warmup_answers(material, board)) {
        ok = tb_checked_retry(material);
        std::snprintf(reason, sizeof(reason), "%s", "a probe of it fails");
      }
      if (ok && pass == 0) largest = std::max(largest, static_cast<int>(std::strlen(material)) - 1);
      if (ok) continue;
      note_text(note, "Syzygy: skipped %s (%s)", table.name, reason);
      ++skipped;
      table.refused = true;
    }
  }
  return largest;
}

void tables_count(const std::vector<TableFile>& files, SyzygyLoad& result) {
  for (const TableFile& table : files) {
    if (table.refused) continue;
    if (table_is_wdl(table))
      ++result.wdl_tables;
    else
      ++result.dtz_tables;
  }
}

}  // namespace

bool syzygy_built() { return true; }

int syzygy_largest() { return loaded_largest; }

SyzygyLoad syzygy_load(const char* path, void (*note)(const char* text)) {
  // tb_init releases what the library had and lists the tables of the new folders.
  loaded_largest = 0;
  SyzygyLoad result{0, 0, 0, 0};
  static PathScan scan;
  if (!path_scan(path, note, result, scan) || !tb_init(scan.joined)) {
    tb_init("");
    return result;
  }
  int largest = tables_set_up(scan.files, note, result.skipped);
  tables_count(scan.files, result);
  if (result.wdl_tables == 0) largest = 0;
  loaded_largest = std::min(largest, static_cast<int>(TB_LARGEST));
  result.largest = loaded_largest;
  return result;
}

int syzygy_check(const char* path, void (*line)(const char* text)) {
  SyzygyLoad result{0, 0, 0, 0};
  static PathScan scan;
  int bad = 0;
  if (!path_scan(path, line, result, scan) || !tb_init(scan.joined)) {
    tb_init("");
    return result.skipped;
  }
  bad += result.skipped;
  std::sort(scan.files.begin(), scan.files.end(),
            [](const TableFile& a, const TableFile& b) { return std::strcmp(a.name, b.name) < 0; });
  char material[24], reason[160], text[320];
  for (const TableFile& table : scan.files) {
    table_material(table, material);
    const bool ok = tb_checked_walk(material, !table_is_wdl(table), reason, sizeof(reason));
    std::snprintf(text, sizeof(text), "%s: %s", table.name, ok ? "OK" : reason);
    if (line != nullptr) line(text);
    bad += ok ? 0 : 1;
  }
  syzygy_load("<empty>", nullptr);
  return bad;
}

// Root probes are serialised among themselves, and the search makes them before its other
// threads start.
std::mutex root_probe_lock;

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
SyzygyLoad syzygy_load(const char*, void (*)(const char*)) { return SyzygyLoad{0, 0, 0, 0}; }
int syzygy_check(const char*, void (*)(const char*)) { return 0; }
bool syzygy_probe_wdl(const Board&, int&) { return false; }
bool syzygy_rank_root(const Board&, bool, const Move*, int, int*) { return false; }

#endif
