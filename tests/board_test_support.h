// Shared helpers of the board tests: table set-up, boards from FEN, move lists as text.
#pragma once

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/pst.h"
#include "shell/shell.h"

// Prepares the global tables once per test program and gives the board tests their common tools:
// heap boards from FEN, moves and lists as text, board comparison, and the reader of perft
// positions. board_from runs the set-up itself, so only tests that read tables without a board
// need to call board_test_init. Text forms let a test compare a whole move list, order included,
// with one string.
inline void board_test_init() {
  static bool done = false;
  if (done) return;
  done = true;
  shell_tables_init();
  pst_build();
}

// Boards are 33 KB; tests keep them on the heap.
inline std::unique_ptr<Board> board_from(const char* fen) {
  board_test_init();
  auto board = std::make_unique<Board>();
  board_from_fen(*board, fen);
  return board;
}

inline std::string move_text(Move move) {
  // The longest move text is a promotion such as e7e8q, five characters and the terminator, so 8
  // bytes are enough.
  char text[8];
  move_write_text(move, text, sizeof text);
  return text;
}

// Keeps the generator's order and gives an empty string for an empty list, which tests use to
// expect no moves.
inline std::string list_text(const MoveList& list) {
  std::string text;
  for (int i = 0; i < list.count; ++i) {
    if (i > 0) text += ' ';
    text += move_text(list.moves[i]);
  }
  return text;
}

// Sorts a copy, for comparisons where order does not matter. Duplicates stay, so a move generated
// twice still shows up as a difference.
inline std::vector<Move> list_sorted(const MoveList& list) {
  std::vector<Move> moves(list.moves, list.moves + list.count);
  std::sort(moves.begin(), moves.end());
  return moves;
}

// Every field of the position, and the keys stored so far.
inline bool boards_equal(const Board& a, const Board& b) {
  // Compares raw bytes up to key_history, so a new Board field is covered only if it is declared
  // before that array.
  if (std::memcmp(&a, &b, offsetof(Board, key_history)) != 0) return false;
  return std::memcmp(a.key_history, b.key_history, sizeof(uint64_t) * a.key_top) == 0;
}

// FEN of a board (for failure messages).
inline std::string fen_of(const Board& board) {
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int code = board.cells[square_make(file, rank)];
      if (code == EMPTY) {
        empty++;
        continue;
      }
      // A run of empty squares is written before the piece that ends it; for a lone pawn on e2 the
      // rank becomes 4P3, the 3 coming from the check after the loop.
      if (empty) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += PIECE_LETTERS[kind_of_piece[code]];
    }
    if (empty) fen += static_cast<char>('0' + empty);
    if (rank > 0) fen += '/';
  }
  fen += board.side == WHITE ? " w " : " b ";
  std::string castle;
  if (board.castle_rights & CASTLE_WHITE_SHORT) castle += 'K';
  if (board.castle_rights & CASTLE_WHITE_LONG) castle += 'Q';
  if (board.castle_rights & CASTLE_BLACK_SHORT) castle += 'k';
  if (board.castle_rights & CASTLE_BLACK_LONG) castle += 'q';
  fen += castle.empty() ? "-" : castle;
  fen += ' ';
  // Zero can mean "no target" because the lowest real square, a1, is 0x44.
  if (board.ep_target) {
    // File and rank are stored with an offset of 4: d6 is 0x97, so 7 - 4 gives d and 9 - 4 gives
    // 6.
    fen += static_cast<char>('a' + (board.ep_target & 15) - 4);
    fen += static_cast<char>('1' + (board.ep_target >> 4) - 4);
  } else {
    fen += '-';
  }
  fen += " ";
  fen += std::to_string(board.halfmove_clock);
  fen += " 1";
  return fen;
}

// Perft positions of an EPD file, one a line: "FEN ;D1 n ;D2 n ...".
struct PerftCase {
  std::string fen;
  std::vector<std::pair<int, uint64_t>> depths;
};

// GoogleTest finds this by argument lookup and prints the FEN for a parameter in place of its raw
// contents.
inline void PrintTo(const PerftCase& entry, std::ostream* out) { *out << entry.fen; }

inline std::vector<PerftCase> perft_cases_read(const char* path) {
  std::vector<PerftCase> cases;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    const size_t semi = line.find(';');
    // Lines without a semicolon, blank ones included, are skipped, and a file that cannot be
    // opened yields an empty list.
    if (semi == std::string::npos) continue;
    PerftCase entry{line.substr(0, semi), {}};
    // The fields start at the semicolon, so a depth reads as ";D2" and substr(2) leaves "2"; ";D1
    // 20 ;D2 400" becomes (1, 20) and (2, 400).
    std::istringstream fields(line.substr(semi));
    std::string depth_field;
    uint64_t count;
    while (fields >> depth_field >> count) entry.depths.emplace_back(std::stoi(depth_field.substr(2)), count);
    cases.push_back(entry);
  }
  return cases;
}
