// The FEN of a game's set-up tags, checked without ending the process and brought to the
// form the board's own reader accepts (which treats any fault as fatal).
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "review/pgn.h"

namespace {

constexpr int MEN_PER_SIDE_MAX = 16;
constexpr int PAWNS_PER_SIDE_MAX = 8;
// The board's reader warns on standard output from ten bishops of a side on.
constexpr int BISHOPS_PER_SIDE_MAX = 9;

// [rank 0..7][file 0..7], rank 0 the first; '.' for empty.
struct Grid {
  char cells[8][8];
};

bool on_grid(int rank, int file) { return rank >= 0 && rank < 8 && file >= 0 && file < 8; }

char piece_of(int side, char upper) { return side == WHITE ? upper : static_cast<char>(upper - 'A' + 'a'); }

// Whether `side`'s men attack the square.
bool grid_attacked(const Grid& grid, int rank, int file, int side) {
  const int pawn_rank = rank + (side == WHITE ? -1 : 1);
  for (int df : {-1, 1}) {
    if (on_grid(pawn_rank, file + df) && grid.cells[pawn_rank][file + df] == piece_of(side, 'P')) return true;
  }
  static const int KNIGHT[8][2] = {{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}};
  for (const auto& s : KNIGHT) {
    if (on_grid(rank + s[0], file + s[1]) && grid.cells[rank + s[0]][file + s[1]] == piece_of(side, 'N'))
      return true;
  }
  static const int LINES[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (int d = 0; d < 8; d++) {
    const char slider = piece_of(side, d < 4 ? 'R' : 'B');
    for (int r = rank + LINES[d][0], f = file + LINES[d][1], step = 1; on_grid(r, f);
         r += LINES[d][0], f += LINES[d][1], step++) {
      const char c = grid.cells[r][f];
      if (c == '.') continue;
      if (c == slider || c == piece_of(side, 'Q') || (step == 1 && c == piece_of(side, 'K'))) return true;
      break;
    }
  }
  return false;
}

bool grid_read(const std::string& placement, Grid& grid, std::string& reason) {
  int rank = 7, file = 0;
  for (char c : placement) {
    if (c == '/') {
      if (file != 8 || rank == 0) {
        reason = "the FEN's ranks do not have 8 squares each";
        return false;
      }
      rank--;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      if (file + (c - '0') > 8) {
        reason = "the FEN's board does not have 8 ranks of 8 squares";
        return false;
      }
      for (int i = 0; i < c - '0'; i++) grid.cells[rank][file++] = '.';
    } else if (std::strchr("PNBRQKpnbrqk", c) != nullptr && c != '\0') {
      if (file == 8) {
        reason = "the FEN's board does not have 8 ranks of 8 squares";
        return false;
      }
      grid.cells[rank][file++] = c;
    } else {
      reason = std::string("the FEN has a character that is no piece: '") + c + "'";
      return false;
    }
  }
  if (rank != 0 || file != 8) {
    reason = "the FEN's board does not have 8 ranks of 8 squares";
    return false;
  }
  return true;
}

bool grid_check_men(const Grid& grid, int side_to_move, std::string& reason) {
  int king_rank[2] = {-1, -1}, king_file[2] = {-1, -1};
  for (int side = 0; side < 2; side++) {
    int kings = 0, pawns = 0, men = 0, bishops = 0;
    for (int r = 0; r < 8; r++) {
      for (int f = 0; f < 8; f++) {
        const char c = grid.cells[r][f];
        if (c == '.' || (side == WHITE) != (c >= 'A' && c <= 'Z')) continue;
        men++;
        const char upper = static_cast<char>(side == WHITE ? c : c - 'a' + 'A');
        if (upper == 'K') {
          kings++;
          king_rank[side] = r;
          king_file[side] = f;
        }
        if (upper == 'B') bishops++;
        if (upper == 'P') {
          pawns++;
          if (r == 0 || r == 7) {
            reason = "the FEN has a pawn on the first or last rank";
            return false;
          }
        }
      }
    }
    const char* colour = side == WHITE ? "White" : "Black";
    if (kings != 1) {
      reason = std::string("the FEN does not give ") + colour + " one king";
      return false;
    }
    if (pawns > PAWNS_PER_SIDE_MAX || men > MEN_PER_SIDE_MAX || bishops > BISHOPS_PER_SIDE_MAX) {
      reason = std::string("the FEN gives ") + colour + " more men than a game can have";
      return false;
    }
  }
  const int other = side_to_move ^ 1;
  if (grid_attacked(grid, king_rank[other], king_file[other], side_to_move)) {
    reason = "the FEN leaves the side that just moved in check";
    return false;
  }
  return true;
}

// The rights the castling field grants, as file letters (Chess960) or KQkq, in an order the
// board's reader takes; letters that name no rook are dropped, as the reader drops them
// outside Chess960.
std::string castling_normalise(const Grid& grid, const std::string& field, bool chess960) {
  int rook_file[4] = {-1, -1, -1, -1};  // [right]
  for (char c : field) {
    const int side = (c >= 'A' && c <= 'Z') ? WHITE : BLACK;
    const int back = side == WHITE ? 0 : 7;
    const char upper = static_cast<char>(side == WHITE ? c : c - 'a' + 'A');
    int king = -1;
    for (int f = 0; f < 8; f++) {
      if (grid.cells[back][f] == piece_of(side, 'K')) king = f;
    }
    if (king < 0) continue;
    const char rook = piece_of(side, 'R');
    int file = -1;
    if (upper == 'K' || upper == 'Q') {
      const bool long_side = upper == 'Q';
      for (int f = long_side ? 0 : 7; f != king; f += long_side ? 1 : -1) {
        if (grid.cells[back][f] == rook) {
          file = f;
          break;
        }
      }
    } else if (upper >= 'A' && upper <= 'H') {
      file = upper - 'A';
      if (grid.cells[back][file] != rook) file = -1;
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
  if (text.empty() || text.size() > 6) return false;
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
  Grid grid;
  if (!grid_read(placement, grid, reason)) return false;
  if (side != "w" && side != "b") {
    reason = "the FEN names no side to move";
    return false;
  }
  const int side_to_move = side == "w" ? WHITE : BLACK;
  if (!grid_check_men(grid, side_to_move, reason)) return false;

  // The en-passant square only where the side to move could take on it.
  std::string ep_out = "-";
  const char ep_rank = side_to_move == WHITE ? '6' : '3';
  if (ep.size() == 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] == ep_rank) ep_out = ep;
  if (!all_digits(halfmove)) halfmove = "0";
  fullmove = all_digits(moves) ? std::atoi(moves.c_str()) : 1;
  if (fullmove < 1) fullmove = 1;

  normal = placement + " " + side + " " + castling_normalise(grid, castling, chess960) + " " + ep_out + " " +
           halfmove + " " + std::to_string(fullmove);
  return true;
}
