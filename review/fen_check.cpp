// The FEN of a game's set-up tags read liberally: the board's own reader judges the position,
// and the fields that real files get wrong (castling letters naming no rook or out of order,
// an en-passant square on the wrong rank, clocks missing or not numbers) are tidied first.
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "board/board.h"
#include "review/pgn.h"

namespace {

constexpr size_t CLOCK_DIGITS_MAX = 6;
constexpr size_t VERDICT_TEXT_SIZE = 96;

bool read_with_reason(Board& board, const std::string& fen, bool chess960, std::string& reason) {
  BoardVerdict verdict;
  if (board_read_fen(board, fen.c_str(), chess960, verdict)) return true;
  char words[VERDICT_TEXT_SIZE];
  board_verdict_write(verdict, words, sizeof words);
  reason = words;
  return false;
}

int back_rank_file_of(const Board& board, int side, int piece) {
  for (int file = 0; file < 8; file++) {
    if (board.cells[square_make(file, side == WHITE ? 0 : 7)] == piece + side) return file;
  }
  return -1;
}

// The rights the castling field grants, as file letters (Chess960) or KQkq, in the order the
// board's reader takes; letters that name no rook are dropped, as the reader drops them
// outside Chess960.
std::string castling_tidy(const Board& board, const std::string& field, bool chess960) {
  int rook_file[4] = {-1, -1, -1, -1};  // [right]
  for (char c : field) {
    if (!std::isalpha(static_cast<unsigned char>(c))) continue;
    const int side = std::isupper(static_cast<unsigned char>(c)) ? WHITE : BLACK;
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const int back = side == WHITE ? 0 : 7;
    const int king = back_rank_file_of(board, side, WHITE_KING);
    if (king < 0) continue;
    const auto rook_on = [&](int file) { return board.cells[square_make(file, back)] == WHITE_ROOK + side; };
    int file = -1;
    if (upper == 'K' || upper == 'Q') {
      const bool long_side = upper == 'Q';
      for (int f = long_side ? 0 : 7; f != king && file < 0; f += long_side ? 1 : -1) {
        if (rook_on(f)) file = f;
      }
    } else if (upper >= 'A' && upper <= 'H' && rook_on(upper - 'A')) {
      file = upper - 'A';
    }
    if (file < 0 || file == king) continue;
    const bool long_side = file < king;
    if (!chess960 && (king != 4 || file != (long_side ? 0 : 7))) continue;
    const int right = castle_right_index(side, long_side);
    if (rook_file[right] < 0) rook_file[right] = file;
  }
  std::string out;
  for (int right = 0; right < 4; right++) {
    if (rook_file[right] < 0) continue;
    const int side = right >> 1;
    if (chess960)
      out += static_cast<char>((side == WHITE ? 'A' : 'a') + rook_file[right]);
    else
      out += "KQkq"[right];
  }
  return out.empty() ? "-" : out;
}

bool all_digits(const std::string& text) {
  if (text.empty() || text.size() > CLOCK_DIGITS_MAX) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool pgn_fen_normalise(const std::string& fen, bool chess960, std::string& normal, std::string& reason,
                       int& fullmove) {
  std::istringstream fields(fen);
  std::string placement, side = "w", castling = "-", ep = "-", halfmove = "0", moves = "1";
  fields >> placement >> side >> castling >> ep >> halfmove >> moves;
  if (side != "w" && side != "b") {
    reason = "the FEN names no side to move";
    return false;
  }
  // The men and the side alone first: the castling field is read against them.
  Board board;
  if (!read_with_reason(board, placement + " " + side + " - -", chess960, reason)) return false;

  // The en-passant square only where the side to move could take on it.
  const char ep_rank = side == "w" ? '6' : '3';
  if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] != ep_rank) ep = "-";
  if (!all_digits(halfmove)) halfmove = "0";
  fullmove = all_digits(moves) ? std::atoi(moves.c_str()) : 1;
  if (fullmove < 1) fullmove = 1;

  normal = placement + " " + side + " " + castling_tidy(board, castling, chess960) + " " + ep + " " +
           halfmove + " " + std::to_string(fullmove);
  return read_with_reason(board, normal, chess960, reason);
}
