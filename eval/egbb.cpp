// Endgame bitbases: loading the outside library at run time and probing it.
#include "eval/egbb.h"

#include <cstring>

#include "board/board.h"
#include "platform/platform.h"

namespace {

using EgbbLoadFunction = void (*)(char* directory, int cache_bytes, int load_options);
// (side, white king, black king, piece1, square1, piece2, square2, piece3, square3)
using EgbbProbeFunction = int (*)(int, int, int, int, int, int, int, int, int);

constexpr size_t EGBB_PATH_LIMIT = 255;
constexpr int EGBB_LOAD_OPTIONS = 1;
constexpr int EGBB_PAIR_COUNT = 3;

void* egbb_library = nullptr;
EgbbProbeFunction egbb_probe_function = nullptr;

// The library's piece numbering; White queen 2 .. pawn 6, Black the same plus 6.
int egbb_piece_code(int piece) {
  int code = 0;
  if (piece_is_pawn(piece)) {
    code = 6;
  } else if ((piece & QUEEN_FLAGS) == QUEEN_FLAGS) {
    code = 2;
  } else if (piece & ROOK_FLAG) {
    code = 3;
  } else if (piece & BISHOP_FLAG) {
    code = 4;
  } else if (piece & KNIGHT_FLAG) {
    code = 5;
  }
  return piece_colour(piece) == BLACK ? code + 6 : code;
}

}  // namespace

bool egbb_load(const char* directory, uint32_t cache_bytes) {
  if (egbb_library != nullptr) {
    egbb_probe_function = nullptr;
    platform_library_close(egbb_library);
    egbb_library = nullptr;
  }
  size_t directory_length = std::strlen(directory);
  size_t name_length = std::strlen(PLATFORM_EGBB_LIBRARY_NAME);
  // A longer path would not fit the name buffer; such a library is simply not loaded.
  if (directory_length + name_length > EGBB_PATH_LIMIT) return false;
  char path[EGBB_PATH_LIMIT + 1];
  std::memcpy(path, directory, directory_length);
  std::memcpy(path + directory_length, PLATFORM_EGBB_LIBRARY_NAME, name_length + 1);

  void* library = platform_library_open(path);
  if (library == nullptr) return false;
  auto load_function = reinterpret_cast<EgbbLoadFunction>(platform_library_symbol(library, "load_egbb_5men"));
  auto probe_function =
      reinterpret_cast<EgbbProbeFunction>(platform_library_symbol(library, "probe_egbb_5men"));
  if (load_function == nullptr || probe_function == nullptr) {
    platform_library_close(library);
    return false;
  }
  // The library takes a writable pointer; hand it a copy so the option text stays ours.
  char directory_copy[EGBB_PATH_LIMIT + 1];
  std::memcpy(directory_copy, directory, directory_length + 1);
  load_function(directory_copy, static_cast<int>(cache_bytes), EGBB_LOAD_OPTIONS);
  egbb_library = library;
  egbb_probe_function = probe_function;
  return true;
}

bool egbb_probe(const Board& board, int& score) {
  if (egbb_probe_function == nullptr) return false;
  int pieces[EGBB_PAIR_COUNT] = {0, 0, 0};
  int squares[EGBB_PAIR_COUNT] = {0, 0, 0};
  int pairs = 0;
  for (int side = WHITE; side <= BLACK; side++) {
    const uint8_t* lists[2] = {board.piece_list[side] + 1, board.pawn_list[side]};
    for (const uint8_t* list : lists) {
      for (; *list != 0; list++) {
        // More than five men: the library has no answer for the position.
        if (pairs == EGBB_PAIR_COUNT) return false;
        pieces[pairs] = egbb_piece_code(board.cells[*list]);
        squares[pairs] = index_of_square[*list];
        pairs++;
      }
    }
  }
  int answer = egbb_probe_function(board.side, index_of_square[board.piece_list[WHITE][0]],
                                   index_of_square[board.piece_list[BLACK][0]], pieces[0], squares[0],
                                   pieces[1], squares[1], pieces[2], squares[2]);
  if (answer == EGBB_NO_ANSWER) return false;
  score = answer;
  return true;
}
