// Shared helpers of the evaluation tests: table set-up, FEN writing and mirroring,
// and a set of test positions from the perft file and random playouts.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/pst.h"
#include "shell/shell.h"

// Moves test positions between Board values and FEN text, and checks evaluation terms against
// their mirror images. FEN strings are the common form: the playouts and the perft file yield
// them, the flip and mirror helpers rewrite them as text, and board_of turns one back into a
// Board. The tables must be built before a board is set up, so board_of calls the set-up itself;
// the static flag makes later calls return at once.
inline void eval_test_init() {
  static bool done = false;
  if (done) return;
  done = true;
  shell_tables_init();
  pawn_rank_factor_init();
  eval_caches_init(4);
  pst_build();
  piece_tables_init();
}

inline Board board_of(const std::string& fen) {
  eval_test_init();
  Board board;
  board_from_fen(board, fen.c_str());
  return board;
}

inline std::string fen_of(const Board& board) {
  std::string fen;
  // FEN lists the eighth rank first, so ranks run downwards while files run upwards.
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const int code = board.cells[square_make(file, rank)];
      if (code == EMPTY) {
        empty++;
        continue;
      }
      // A run of empty squares is written only when a piece or the end of the rank closes it: a
      // lone pawn on the e-file gives 4, then P, then 3.
      if (empty) fen += static_cast<char>('0' + empty), empty = 0;
      fen += PIECE_LETTERS[kind_of_piece[code]];
    }
    if (empty) fen += static_cast<char>('0' + empty);
    if (rank) fen += '/';
  }
  fen += board.side == WHITE ? " w " : " b ";
  std::string castle;
  if (board.castle_rights & CASTLE_WHITE_SHORT) castle += 'K';
  if (board.castle_rights & CASTLE_WHITE_LONG) castle += 'Q';
  if (board.castle_rights & CASTLE_BLACK_SHORT) castle += 'k';
  if (board.castle_rights & CASTLE_BLACK_LONG) castle += 'q';
  fen += castle.empty() ? "-" : castle;
  // Zero stands for no en passant square. The file and rank read back from a square start at 4,
  // hence the subtraction: 8 and 6 give e3.
  if (board.ep_target) {
    fen += ' ';
    fen += static_cast<char>('a' + square_file(board.ep_target) - 4);
    fen += static_cast<char>('1' + square_rank(board.ep_target) - 4);
  } else {
    fen += " -";
  }
  // The board's halfmove clock is not carried over, so a position read back from this text starts
  // counting from zero.
  fen += " 0 1";
  return fen;
}

// Pads short input with "-" up to four fields, so callers can index placement, side, castling and
// en passant unchecked.
inline std::vector<std::string> fen_fields(const std::string& fen) {
  std::istringstream in(fen);
  std::vector<std::string> fields;
  std::string field;
  while (in >> field) fields.push_back(field);
  while (fields.size() < 4) fields.push_back("-");
  return fields;
}

// Board mirrored top to bottom, colours and side to move swapped.
inline std::string fen_flip_colours(const std::string& fen) {
  std::vector<std::string> f = fen_fields(fen);
  std::vector<std::string> ranks;
  std::istringstream in(f[0]);
  std::string rank;
  while (std::getline(in, rank, '/')) ranks.push_back(rank);
  std::string placement;
  for (int i = static_cast<int>(ranks.size()) - 1; i >= 0; i--) {
    for (char c : ranks[i]) {
      const unsigned char u = static_cast<unsigned char>(c);
      // Digits have no case and pass through unchanged.
      placement += static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
    }
    if (i) placement += '/';
  }
  std::string castle;
  for (char c : std::string("KQkq")) {
    // A right is kept when the other colour held it: "Kq" becomes "Qk", in the usual KQkq order.
    const char swapped = std::isupper(c) ? std::tolower(c) : std::toupper(c);
    if (f[2].find(swapped) != std::string::npos) castle += c;
  }
  if (castle.empty()) castle.push_back('-');
  std::string ep = f[3];
  // Reflects the rank digit: e3 becomes e6, as '1' + '8' - '3' is '6'.
  if (ep != "-") ep[1] = static_cast<char>('1' + '8' - ep[1]);
  std::string out = placement;
  out += f[1] == "w" ? " b " : " w ";
  out += castle;
  out += ' ';
  out += ep;
  out += " 0 1";
  return out;
}

// Board mirrored left to right (only meaningful without castling rights).
inline std::string fen_mirror_files(const std::string& fen) {
  std::vector<std::string> f = fen_fields(fen);
  std::string placement, rank;
  std::istringstream in(f[0]);
  bool first = true;
  while (std::getline(in, rank, '/')) {
    if (!first) placement += '/';
    first = false;
    // Empty runs are single digits, so reversing characters mirrors the rank: 4P3 becomes 3P4.
    for (auto c = rank.rbegin(); c != rank.rend(); ++c) placement += *c;
  }
  std::string ep = f[3];
  if (ep != "-") ep[0] = static_cast<char>('a' + 'h' - ep[0]);
  std::string out = placement;
  out += ' ';
  out += f[1];
  out += " - ";
  out += ep;
  out += " 0 1";
  return out;
}

inline std::vector<std::string> perft_fens() {
  std::vector<std::string> fens;
  std::ifstream in(std::string(TEST_DATA_DIR) + "/perft.epd");
  std::string line;
  while (std::getline(in, line)) {
    // Without a semicolon, find gives npos and substr keeps the whole line. A file that cannot be
    // opened yields an empty vector.
    const size_t cut = line.find(';');
    std::string fen = line.substr(0, cut);
    while (!fen.empty() && std::isspace(static_cast<unsigned char>(fen.back()))) fen.pop_back();
    if (!fen.empty()) fens.push_back(fen);
  }
  return fens;
}

// Positions met in games: random legal playouts from several openings, sampled every
// few plies, preferring captures now and then so that material thins out.
inline std::vector<std::string> playout_fens(int games, int plies, unsigned seed) {
  static const char* OPENINGS[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
      "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
      "rnbqkb1r/ppp1pppp/5n2/3p4/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 1 3",
      "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7",
      "8/5pk1/6p1/3P4/2P5/6P1/5PK1/8 w - - 0 1",
  };
  std::mt19937 rng(seed);
  std::vector<std::string> fens;
  for (int g = 0; g < games; g++) {
    Board board = board_of(OPENINGS[g % (sizeof(OPENINGS) / sizeof(OPENINGS[0]))]);
    for (int ply = 0; ply < plies; ply++) {
      MoveList list;
      movegen_legal(board, list);
      // The empty-list test also keeps the modulo below from dividing by zero.
      if (list.count == 0 || board.halfmove_clock >= 100) break;
      int pick = static_cast<int>(rng() % list.count);
      // About one ply in three takes the first move in list order that lands on an occupied
      // square; without one, the random pick stands. En passant lands on an empty square, so it
      // does not count here.
      if (rng() % 3 == 0)
        for (int i = 0; i < list.count; i++)
          if (board.cells[move_to(list.moves[i])] != EMPTY) {
            pick = i;
            break;
          }
      UndoRecord undo;
      board_play_move(board, list.moves[pick], undo);
      // Compacts before the key history reaches its capacity, so long playouts can go on.
      if (board.key_top >= KEY_HISTORY_SIZE - 8) board_compact_history(board);
      // Samples after plies 5, 10, 15 and so on; 12 plies give at most two. The move is already
      // played, so a sample may be mate or stalemate.
      if (ply % 5 == 4) fens.push_back(fen_of(board));
    }
  }
  return fens;
}

inline int eval_full(const Board& board, int thread = 0) {
  return eval_position(thread, board, -32768, 32768);
}

// A term's pair (White's view) on fen, and the negated pair on its colour flip.
template <typename Term>
void expect_term_and_colour_mirror(Term term, const char* fen, int opening, int endgame) {
  SCOPED_TRACE(fen);
  const EvalPair white = term(board_of(fen));
  EXPECT_EQ(white.opening, opening);
  EXPECT_EQ(white.endgame, endgame);
  // Both traces are active from here on, so a failure on the flipped board reports both FENs.
  const std::string flipped = fen_flip_colours(fen);
  SCOPED_TRACE(flipped);
  const EvalPair black = term(board_of(flipped));
  EXPECT_EQ(black.opening, -opening);
  EXPECT_EQ(black.endgame, -endgame);
}
