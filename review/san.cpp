// Standard algebraic notation: every form real files hold read, the standard form written.
#include <cstring>

#include "board/board.h"
#include "review/pgn.h"

namespace {

// Reads and writes moves in SAN by comparing them with the legal moves of the position. Reading
// strips the text to its parts, then keeps the legal moves that fit them and accepts the result
// only if a single one remains. Writing adds just enough of the origin square to tell the move
// from its rivals, then plays it to see whether it checks or mates. Both need the board as it
// stands before the move. Board files and ranks start at 4, hence the offsets of 4 throughout.
const char PIECE_SAN_LETTERS[] = "PNBRQK";  // [TYPE_PAWN .. TYPE_KING]

// Looks at the origin square, so it must be called before the move is played.
int move_piece_type(const Board& board, Move move) { return type_of_piece[board.cells[move_from(move)]]; }

// A castling move's wing: the destination (the rook's square in Chess960) beyond the king
// toward the h-file is the short one.
bool castle_is_short(Move move) { return square_file(move_to(move)) > square_file(move_from(move)); }

char file_char(Square sq) { return static_cast<char>('a' + square_file(sq) - 4); }
char rank_char(Square sq) { return static_cast<char>('1' + square_rank(sq) - 4); }

// Slot 0 of a side's piece list is its king.
bool side_in_check(const Board& board) {
  return square_attacked_by(board, board.side ^ 1, board.piece_list[board.side][0]);
}

// The parts of a SAN text once marks, capture signs and move numbers are gone.
struct SanParts {
  // Also -1, for any man, when the text gives only the two squares.
  int piece_type;  // TYPE_PAWN .. TYPE_KING
  int from_file;   // 0..7 or -1
  int from_rank;   // 0..7 or -1
  int to_file;
  int to_rank;
  int promotion;  // TYPE_KNIGHT .. TYPE_QUEEN, or -1
  int castle;     // 0 none, 1 short, 2 long
};

int promotion_type(char c) {
  switch (c) {
    case 'N':
    case 'n':
      return TYPE_KNIGHT;
    case 'B':
    case 'b':
      return TYPE_BISHOP;
    case 'R':
    case 'r':
      return TYPE_ROOK;
    case 'Q':
    case 'q':
      return TYPE_QUEEN;
    default:
      return -1;
  }
}

// Checks only the shape of the text, not whether such a move exists. A false return means that it
// cannot be a move.
bool san_parse(const std::string& raw, SanParts& parts) {
  std::string text;
  for (char c : raw) {
    // Dropping these signs brings the variants together: "Nbxd7+" becomes "Nbd7", "O-O-O" becomes
    // "OOO" and "e8=Q" becomes "e8Q".
    if (c == '+' || c == '#' || c == '!' || c == '?' || c == 'x' || c == ':' || c == '-' || c == '=' ||
        c == '(' || c == ')')
      continue;
    text += c;
  }
  // "e.p." leaves dots; a SAN holds no other.
  std::string clean;
  for (char c : text) {
    if (c != '.') clean += c;
  }
  // "exd6 e.p." written without the space has become "ed6ep" by now and ends as "ed6".
  if (clean.size() > 2 && clean.compare(clean.size() - 2, 2, "ep") == 0) clean.resize(clean.size() - 2);
  parts = {TYPE_PAWN, -1, -1, -1, -1, -1, 0};
  if (clean == "OO" || clean == "00") {
    parts.castle = 1;
    return true;
  }
  if (clean == "OOO" || clean == "000") {
    parts.castle = 2;
    return true;
  }
  size_t p = 0;
  // Capitals only: a small "b" is the pawn's file, so "bc3" is a pawn capture and "Bc3" a bishop
  // move.
  if (!clean.empty() && std::strchr("NBRQK", clean[0]) != nullptr) {
    // The letter's place in the table is its piece type.
    parts.piece_type = static_cast<int>(std::strchr(PIECE_SAN_LETTERS, clean[0]) - PIECE_SAN_LETTERS);
    p = 1;
  }
  std::string rest = clean.substr(p);
  // A promotion piece after the destination: "e8Q", "e8q", "e8=Q".
  if (parts.piece_type == TYPE_PAWN && rest.size() >= 3 && promotion_type(rest.back()) >= 0 &&
      rest[rest.size() - 2] >= '1' && rest[rest.size() - 2] <= '8') {
    parts.promotion = promotion_type(rest.back());
    rest.pop_back();
  }
  // The destination takes two characters, and up to two more before it name the origin.
  if (rest.size() < 2 || rest.size() > 4) return false;
  const char file = rest[rest.size() - 2], rank = rest[rest.size() - 1];
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return false;
  parts.to_file = file - 'a';
  parts.to_rank = rank - '1';
  // Whatever precedes the destination must be a file, a rank, or a file and then a rank: "R1a3"
  // sets only the rank, "Qh4e1" both.
  for (size_t i = 0; i + 2 < rest.size(); i++) {
    const char c = rest[i];
    if (c >= 'a' && c <= 'h' && parts.from_file < 0 && parts.from_rank < 0)
      parts.from_file = c - 'a';
    else if (c >= '1' && c <= '8' && parts.from_rank < 0)
      parts.from_rank = c - '1';
    else
      return false;
  }
  // Long algebraic without a piece letter ("g1f3") names its man by the square alone.
  if (p == 0 && parts.from_file >= 0 && parts.from_rank >= 0 && parts.promotion < 0) parts.piece_type = -1;
  return true;
}

bool move_fits(const Board& board, Move move, const SanParts& parts) {
  const Square from = move_from(move), to = move_to(move);
  // Castling text names no square, so the wing alone decides.
  if (parts.castle != 0) return move_is_castle(move) && castle_is_short(move) == (parts.castle == 1);
  if (parts.piece_type >= 0 && move_piece_type(board, move) != parts.piece_type) return false;
  if (parts.from_file >= 0 && square_file(from) - 4 != parts.from_file) return false;
  if (parts.from_rank >= 0 && square_rank(from) - 4 != parts.from_rank) return false;
  // Bits 12 and 13 of a move hold the promotion piece counted from the knight, so 3 is the queen.
  const int promotion = move_is_promotion(move) ? TYPE_KNIGHT + ((move >> 12) & 3) : -1;
  // Must agree both ways: "e8" without a piece fits no promotion, and "e8Q" fits no other move.
  if (promotion != parts.promotion) return false;
  if (move_is_castle(move)) {
    // The king's step to its castled square, or (Chess960) the king taking its own rook.
    const Square king_to = square_make(castle_is_short(move) ? 6 : 2, square_rank(from) - 4);
    const int file = parts.to_file + 4, rank = parts.to_rank + 4;
    return (square_file(to) == file && square_rank(to) == rank) ||
           (square_file(king_to) == file && square_rank(king_to) == rank);
  }
  return square_file(to) - 4 == parts.to_file && square_rank(to) - 4 == parts.to_rank;
}

}  // namespace

// MOVE_NONE covers unreadable text, no fitting move and several fitting moves; `ambiguous` singles
// out the last case.
Move san_read_move(Board& board, const std::string& text, bool& ambiguous) {
  ambiguous = false;
  SanParts parts;
  if (!san_parse(text, parts)) return MOVE_NONE;
  MoveList legal;
  movegen_legal(board, legal);
  Move found = MOVE_NONE;
  int count = 0;
  for (int i = 0; i < legal.count; i++) {
    if (!move_fits(board, legal.moves[i], parts)) continue;
    // A king's step to g1 that is also a castling move's landing square is the plain step.
    if (found != MOVE_NONE && move_is_castle(found) != move_is_castle(legal.moves[i])) {
      if (move_is_castle(found)) found = legal.moves[i];
      continue;
    }
    found = legal.moves[i];
    count++;
  }
  ambiguous = count > 1;
  return count == 1 ? found : MOVE_NONE;
}

// The board is changed while the check is tested but restored before the return.
std::string san_write_move(Board& board, Move move) {
  std::string out;
  const Square from = move_from(move), to = move_to(move);
  const int type = move_piece_type(board, move);
  if (move_is_castle(move)) {
    out = castle_is_short(move) ? "O-O" : "O-O-O";
  } else {
    // An en passant capture lands on an empty square, so the square alone would not show it.
    const bool capture = move_is_en_passant(move) || board.cells[to] != EMPTY;
    if (type == TYPE_PAWN) {
      // A capturing pawn is named by its file, as in "exd5"; other pawn moves need no origin.
      if (capture) out += file_char(from);
    } else {
      out += PIECE_SAN_LETTERS[type];
      MoveList legal;
      movegen_legal(board, legal);
      bool shares = false, shares_file = false, shares_rank = false;
      for (int i = 0; i < legal.count; i++) {
        const Move other = legal.moves[i];
        // Only legal moves compete, so a pinned man that could otherwise reach the square adds no
        // letter.
        if (other == move || move_is_castle(other) || move_to(other) != to ||
            move_piece_type(board, other) != type)
          continue;
        shares = true;
        if (square_file(move_from(other)) == square_file(from)) shares_file = true;
        if (square_rank(move_from(other)) == square_rank(from)) shares_rank = true;
      }
      if (shares) {
        // The file is preferred, then the rank, then both. Knights on b1 and f3 give "Nbd2". Rooks
        // on a1 and a5 share the file, so "R1a3". A queen on h4 with others on e4 and h1 shares
        // both, so "Qh4e1".
        if (!shares_file)
          out += file_char(from);
        else if (!shares_rank)
          out += rank_char(from);
        else
          out += std::string(1, file_char(from)) + rank_char(from);
      }
    }
    if (capture) out += 'x';
    out += file_char(to);
    out += rank_char(to);
    if (move_is_promotion(move)) {
      out += '=';
      out += PIECE_SAN_LETTERS[TYPE_KNIGHT + ((move >> 12) & 3)];
    }
  }
  UndoRecord undo;
  board_play_move(board, move, undo);
  // The move has been played, so the side now to move is the opponent, and having no reply while
  // in check is mate.
  if (side_in_check(board)) {
    MoveList replies;
    movegen_legal(board, replies);
    out += replies.count == 0 ? '#' : '+';
  }
  // Must come after the replies are generated, since they belong to the position after the move.
  board_take_back(board, undo, move);
  return out;
}
