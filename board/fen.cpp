// Positions from FEN text and from the position command; moves to and from text.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/internal.h"

// Turns FEN text and position commands into a ready board, and converts moves to and from
// coordinate text. FEN loading fills the cells, the side to move, the castling data, the en
// passant target and the clock, then board_init_list() derives lists, counts, sums and keys from
// them, so it has to run last. Malformed text or an impossible position ends the process, while a
// bad move in a move list only stops that list. The position command joins both halves: it loads a
// position, then converts, checks and plays one move at a time, since each move text is read
// against the board reached so far.
const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A FEN half-move clock beyond any rule's reach behaves the same, so reading stops there.
constexpr int HALFMOVE_CLOCK_LIMIT = 100000000;
constexpr int REPETITION_WINDOW = 100;

// The set-up of the engine's own fixed positions has no one to tell: a fault there ends it.
[[noreturn]] static void board_fail(const char* message, int position = -1) {
  if (position >= 0)
    std::fprintf(stderr, "%s (pos=%d)\n", message, position);
  else
    std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  std::exit(1);
}

// ---- Castling field -----------------------------------------------------------------------
// K, Q, k and q name a wing; a file letter (A-H for White, a-h for Black) names the rook.
// Outside Chess960 a wing letter grants its right only with the king and the rook on their
// standard squares and is otherwise ignored, as a file letter naming a rook elsewhere is; in
// Chess960 a wing letter names the outermost rook of that wing. A letter naming no rook, or
// a rook whose king is not on the back rank, is malformed. White's letters come first, a
// right is named once, and wing letters keep the order K, Q, k, q.

// The side a castling letter belongs to, or -1 for any other character.
static int castle_letter_side(char c) {
  if (c == 'K' || c == 'Q' || (c >= 'A' && c <= 'H')) return WHITE;
  if (c == 'k' || c == 'q' || (c >= 'a' && c <= 'h')) return BLACK;
  return -1;
}

static Square back_rank_square(int side, int file0) { return square_make(file0, side == WHITE ? 0 : 7); }

// A black piece code is the white one plus one, so adding side picks the colour. SQUARE_NONE means
// the king has left its back rank, and callers have to test for it before walking towards the
// king.
static Square back_rank_king(const Board& board, int side) {
  for (int file0 = 0; file0 < 8; ++file0) {
    const Square sq = back_rank_square(side, file0);
    if (board.cells[sq] == WHITE_KING + side) return sq;
  }
  return SQUARE_NONE;
}

// The rook of `side` farthest from the king on the wing, or none.
static Square outermost_rook(const Board& board, int side, Square king, bool long_side) {
  // The scan starts at the wing's corner and moves inwards, so the first rook met is the
  // outermost. It ends only at the king, which therefore has to stand on this back rank.
  const int step = long_side ? 1 : -1;
  for (Square sq = back_rank_square(side, long_side ? 0 : 7); sq != king; sq += step) {
    if (board.cells[sq] == WHITE_ROOK + side) return sq;
  }
  return SQUARE_NONE;
}

// False when the letter is malformed here.
static bool castle_letter_read(Board& board, char c, int& slots_seen) {
  const int side = castle_letter_side(c);
  // A white letter after a black one is out of order.
  if (side == WHITE && (slots_seen & (CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG))) return false;
  const Square king = back_rank_king(board, side);
  const bool wing_letter = c == 'K' || c == 'Q' || c == 'k' || c == 'q';
  bool long_side;
  Square rook;
  bool granted;
  if (wing_letter) {
    long_side = c == 'Q' || c == 'q';
    const int right = 1 << castle_right_index(side, long_side);
    if (slots_seen >= right) return false;  // a wing letter after its own or a later right
    rook = back_rank_square(side, long_side ? 0 : 7);
    if (board.chess960) {
      if (king == SQUARE_NONE) return false;
      rook = outermost_rook(board, side, king, long_side);
      if (rook == SQUARE_NONE) return false;
      granted = true;
    } else {
      granted = king == back_rank_square(side, 4) && board.cells[rook] == WHITE_ROOK + side;
    }
  } else {
    rook = back_rank_square(side, c - (side == WHITE ? 'A' : 'a'));
    if (king == SQUARE_NONE || board.cells[rook] != WHITE_ROOK + side) return false;
    long_side = rook < king;
    const bool standard = king == back_rank_square(side, 4) && square_file(rook) == (long_side ? 4 : 11);
    granted = board.chess960 || standard;
  }
  const int right = castle_right_index(side, long_side);
  if (slots_seen & (1 << right)) return false;
  slots_seen |= 1 << right;
  if (!granted) return true;
  board.castle_rights |= 1 << right;
  board.castle_rook[right] = static_cast<uint8_t>(rook);
  return true;
}

// The free squares, destinations and keep masks of the rights granted.
static void castle_geometry_init(Board& board) {
  for (int i = 0; i < 64; ++i) {
    // Each entry is the mask of rights that survive a move touching that square, indexed 0 to 63.
    // Chess960 starts with all four kept (15) and clears bits below for the actual king and rook
    // squares.
    board.castle_keep[i] = board.chess960 ? 15 : castle_keep_mask[square_of_index[i]];
  }
  for (int right = 0; right < CASTLE_RIGHT_COUNT; ++right) {
    if (!(board.castle_rights & (1 << right))) {
      board.castle_rook[right] = 0;
      board.castle_target[right] = 0;
      board.castle_shield[right] = 0;
      board.castle_empty[right] = 0;
      continue;
    }
    const int side = right >> 1;
    const Square king = back_rank_king(board, side);
    const Square rook = board.castle_rook[right];
    const Square king_to = castle_king_destination(right), rook_to = castle_rook_destination(right);
    uint64_t cells = 0;
    for (Square sq = std::min({king, king_to, rook, rook_to}); sq <= std::max({king, king_to, rook, rook_to});
         ++sq) {
      const bool crossed = (sq >= std::min(king, king_to) && sq <= std::max(king, king_to)) ||
                           (sq >= std::min(rook, rook_to) && sq <= std::max(rook, rook_to));
      // One byte per file, file a lowest, to match the back rank that castle_is_open() loads as a
      // single word. King and rook are left out since they may stand in each other's way. For
      // White's standard short castling only f1 and g1 are set, giving 0x00FFFF0000000000.
      if (crossed && sq != king && sq != rook) cells |= uint64_t{0xFF} << (8 * (square_file(sq) - 4));
    }
    board.castle_empty[right] = cells;
    // The shield step points from the king's destination past the rook, and is 0 when nothing can
    // stand beyond the rook. A corner rook has OFFBOARD next to it, so it gives 0; a Chess960 rook
    // on b1 castling long gives -1, as a1 lies behind it.
    const int step = rook > king_to ? 1 : -1;
    board.castle_shield[right] =
        static_cast<int8_t>(rook != king_to && board.cells[rook + step] != OFFBOARD ? step : 0);
    board.castle_target[right] = static_cast<uint8_t>(board.chess960 ? rook : king_to);
    if (board.chess960) {
      // The king's square drops both rights of its side: 3 for White, 12 for Black. The rook's
      // square drops only its own right.
      board.castle_keep[index_of_square[king]] &= ~(3 << (2 * side));
      board.castle_keep[index_of_square[rook]] &= ~(1 << right);
    }
  }
}

// Reads the text into the board's cells, side, castling, en passant and clock. FEN text ends
// at its NUL or after `length` characters, whichever comes first. Returns the offset of the
// first character that breaks the grammar, or -1 when there is none.
static int fen_read_fields(Board& board, const char* text, size_t length, bool chess960) {
  auto at = [&](int p) -> char { return static_cast<size_t>(p) < length ? text[p] : '\0'; };

  for (int sq = 0; sq < 256; ++sq) board.cells[sq] = square_is_real(sq) ? EMPTY : OFFBOARD;
  board.side = -1;
  board.castle_rights = 0;
  board.ep_target = 0;
  board.halfmove_clock = 0;
  board.chess960 = chess960;

  int p = 0;
  for (int row = 11; row >= 4; --row) {
    int file = 0;
    while (file < 8) {
      const char c = at(p);
      if (c >= '1' && c <= '8') {
        if (file + (c - '0') > 8) return p;
        file += c - '0';
      } else if (c != '\0' && std::strchr(PIECE_LETTERS, c) != nullptr) {
        board.cells[16 * row + 4 + file] =
            static_cast<uint8_t>(piece_of_kind[std::strchr(PIECE_LETTERS, c) - PIECE_LETTERS]);
        file++;
      } else {
        return p;
      }
      p++;
    }
    if (at(p) != (row > 4 ? '/' : ' ')) return p;
    p++;
  }

  if (at(p) == 'w') {
    board.side = WHITE;
  } else if (at(p) == 'b') {
    board.side = BLACK;
  } else {
    return p;
  }
  p++;
  if (at(p) != ' ') return p;
  p++;

  const uint8_t* cells = board.cells;
  if (at(p) == '-') {
    p++;
  } else {
    int slots_seen = 0;
    while (castle_letter_side(at(p)) >= 0) {
      if (!castle_letter_read(board, at(p), slots_seen)) return p;
      p++;
    }
  }
  castle_geometry_init(board);
  if (at(p) != ' ') return p;
  p++;

  if (at(p) == '-') {
    p++;
  } else {
    const char file = at(p);
    if (file < 'a' || file > 'h') return p;
    p++;
    if (at(p) != (board.side == WHITE ? '6' : '3')) return p;
    p++;
    const Square target = square_make(file - 'a', board.side == WHITE ? 5 : 2);
    const Square pusher = target ^ 16;
    const int own_pawn = pawn_of_side[board.side];
    if (cells[target] == EMPTY && cells[pusher] == pawn_of_side[board.side ^ 1] &&
        (cells[pusher - 1] == own_pawn || cells[pusher + 1] == own_pawn)) {
      board.ep_target = target;
    }
  }

  if (at(p) == ' ' && at(p + 1) >= '0' && at(p + 1) <= '9') {
    int clock = 0;
    for (int q = p + 1; at(q) >= '0' && at(q) <= '9'; ++q) {
      if (clock < HALFMOVE_CLOCK_LIMIT) clock = clock * 10 + (at(q) - '0');
    }
    board.halfmove_clock = clock < HALFMOVE_CLOCK_LIMIT ? clock : HALFMOVE_CLOCK_LIMIT;
  }
  return -1;
}

// Sets up board from FEN text, or says why not; the board is unusable after a refusal.
static bool fen_set_up(Board& board, const char* text, size_t length, bool chess960, BoardVerdict& verdict) {
  verdict = BoardVerdict{};
  verdict.offset = fen_read_fields(board, text, length, chess960);
  if (verdict.offset >= 0) {
    verdict.fault = BOARD_BAD_FEN;
    return false;
  }
  verdict.fault = board_build_lists(board, verdict.side);
  return verdict.fault == BOARD_LEGAL;
}

bool board_read_fen(Board& board, const char* text, bool chess960, BoardVerdict& verdict) {
  Board scratch;
  if (!fen_set_up(scratch, text, std::strlen(text), chess960, verdict)) return false;
  board = scratch;
  return true;
}

void board_from_fen(Board& board, const char* text, bool chess960) {
  BoardVerdict verdict;
  if (fen_set_up(board, text, std::strlen(text), chess960, verdict)) return;
  if (verdict.fault == BOARD_BAD_FEN) board_fail("board_from_fen(): bad FEN", verdict.offset);
  board_fail("board_init_list(): illegal position");
}

// Stable insertion sort by decreasing type, keeping list_index in step.
static void sort_piece_list(Board& board, int side) {
  uint8_t* list = board.piece_list[side];
  const int count = board.piece_count[side];
  for (int i = 1; i < count; ++i) {
    const uint8_t sq = list[i];
    const int type = type_of_piece[board.cells[sq]];
    int j = i;
    while (j > 0 && type_of_piece[board.cells[list[j - 1]]] < type) {
      list[j] = list[j - 1];
      board.list_index[list[j]] = static_cast<int8_t>(j);
      --j;
    }
    list[j] = sq;
    board.list_index[sq] = static_cast<int8_t>(j);
  }
}

BoardFault board_build_lists(Board& board, int& faulty_side) {
  faulty_side = WHITE;
  for (int sq = 0; sq < 256; ++sq) board.list_index[sq] = -1;
  board.total_count = 0;
  for (int k = 0; k < KIND_COUNT; ++k) board.kind_count[k] = 0;
  std::memset(board.piece_list, 0, sizeof board.piece_list);
  std::memset(board.pawn_list, 0, sizeof board.pawn_list);

  for (int side = 0; side < 2; ++side) {
    faulty_side = side;
    int count = 0;
    for (int i = 0; i < 64; ++i) {
      const Square sq = square_of_index[i];
      const int code = board.cells[sq];
      if (code == EMPTY) continue;
      if (kind_of_piece[code] < 0) return BOARD_BAD_CELL;
      if (piece_colour(code) != side || (code & PAWN_FLAGS)) continue;
      if (count == 16) return BOARD_TOO_MANY_PIECES;
      board.piece_list[side][count] = static_cast<uint8_t>(sq);
      board.list_index[sq] = static_cast<int8_t>(count);
      count++;
      board.total_count++;
      board.kind_count[kind_of_piece[code]]++;
    }
    if (board.kind_count[KIND_WHITE_KING + side] != 1) return BOARD_KING_COUNT;
    if (board.kind_count[KIND_WHITE_BISHOP + side] >= 10) {
      std::fputs("illegal position!\n", stdout);
      std::fflush(stdout);
    }
    board.piece_list[side][count] = 0;
    board.piece_count[side] = count;
    sort_piece_list(board, side);

    for (int f = 0; f < 16; ++f) board.pawn_files[side][f] = 0;
    int pawns = 0;
    for (int i = 0; i < 64; ++i) {
      const Square sq = square_of_index[i];
      if (board.cells[sq] != pawn_of_side[side]) continue;
      if (on_last_rank[sq]) return BOARD_PAWN_ON_LAST_RANK;
      if (pawns == 8) return BOARD_TOO_MANY_PAWNS;
      board.pawn_list[side][pawns] = static_cast<uint8_t>(sq);
      board.list_index[sq] = static_cast<int8_t>(pawns);
      pawns++;
      board.total_count++;
      board.kind_count[KIND_WHITE_PAWN + side]++;
      board.pawn_files[side][sq & 15] |= pawn_file_bit(side, sq);
    }
    board.pawn_list[side][pawns] = 0;
    board.pawn_count[side] = pawns;
    if (count + pawns > 16) return BOARD_TOO_MANY_MEN;
  }
  faulty_side = board.side ^ 1;

  board.last_target = 0;
  board.last_mover = 0;
  board.pst_opening = 0;
  board.pst_endgame = 0;
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; board.piece_list[side][i] != 0; ++i) {
      const Square sq = board.piece_list[side][i];
      board.pst_opening += pst_table[kind_of_piece[board.cells[sq]]][index_of_square[sq]][0];
      board.pst_endgame += pst_table[kind_of_piece[board.cells[sq]]][index_of_square[sq]][1];
    }
    for (int i = 0; board.pawn_list[side][i] != 0; ++i) {
      const Square sq = board.pawn_list[side][i];
      board.pst_opening += pst_table[kind_of_piece[board.cells[sq]]][index_of_square[sq]][0];
      board.pst_endgame += pst_table[kind_of_piece[board.cells[sq]]][index_of_square[sq]][1];
    }
  }

  // The repetition test never looks further back than the window, so a large clock
  // needs no more zero entries than that.
  const int empty_keys = board.halfmove_clock < REPETITION_WINDOW ? board.halfmove_clock : REPETITION_WINDOW;
  for (int i = 0; i < empty_keys; ++i) board.key_history[i] = 0;
  board.key_top = empty_keys;

  board.key_full = key_of_position(board);
  board.key_pawns = key_of_pawns(board);
  board.key_material = key_of_material(board);

  const int side = board.side;
  if (square_attacked_by(board, side, king_square(board, side ^ 1))) return BOARD_OPPONENT_IN_CHECK;
  return BOARD_LEGAL;
}

void board_init_list(Board& board) {
  int side;
  if (board_build_lists(board, side) != BOARD_LEGAL) board_fail("board_init_list(): illegal position");
}

void board_verdict_write(const BoardVerdict& verdict, char* buffer, size_t size) {
  const char* side = verdict.side == WHITE ? "White" : "Black";
  switch (verdict.fault) {
    case BOARD_LEGAL:
      std::snprintf(buffer, size, "a legal position");
      break;
    case BOARD_BAD_FEN:
      std::snprintf(buffer, size, "the FEN is malformed at offset %d", verdict.offset);
      break;
    case BOARD_BAD_CELL:
      std::snprintf(buffer, size, "a square holds no known man");
      break;
    case BOARD_KING_COUNT:
      std::snprintf(buffer, size, "%s has no king or more than one", side);
      break;
    case BOARD_TOO_MANY_PIECES:
      std::snprintf(buffer, size, "%s has more than 16 men besides pawns", side);
      break;
    case BOARD_TOO_MANY_PAWNS:
      std::snprintf(buffer, size, "%s has more than 8 pawns", side);
      break;
    case BOARD_PAWN_ON_LAST_RANK:
      std::snprintf(buffer, size, "%s has a pawn on the first or last rank", side);
      break;
    case BOARD_TOO_MANY_MEN:
      std::snprintf(buffer, size, "%s has more than 16 men", side);
      break;
    case BOARD_OPPONENT_IN_CHECK:
      std::snprintf(buffer, size, "%s, not to move, is in check", side);
      break;
    case BOARD_BAD_MOVE:
      std::snprintf(buffer, size, "move %d (%s) is not legal there", verdict.move_number, verdict.move_text);
      break;
  }
}

// ---- Move text ------------------------------------------------------------------------

Square text_to_square(const char* text) {
  if (text[0] < 'a' || text[0] > 'h') return 0;
  if (text[1] < '1' || text[1] > '8') return 0;
  if (text[2] != '\0') return 0;
  return square_make(text[0] - 'a', text[1] - '1');
}

// Needs the board because the text carries no castling or en passant mark. The result is well
// formed but not checked for legality, and text after the fifth character is not looked at.
Move text_to_move(const char* text, const Board& board) {
  char square_text[3] = {text[0], text[0] ? text[1] : '\0', '\0'};
  const Square from = text_to_square(square_text);
  if (from == 0) return MOVE_NONE;
  square_text[0] = text[2];
  square_text[1] = text[2] ? text[3] : '\0';
  const Square to = text_to_square(square_text);
  if (to == 0) return MOVE_NONE;
  int move = move_between(from, to);
  switch (text[4]) {
    case '\0':
      break;
    case 'n':
      move |= MOVE_PROMOTE_KNIGHT;
      break;
    case 'b':
      move |= MOVE_PROMOTE_BISHOP;
      break;
    case 'r':
      move |= MOVE_PROMOTE_ROOK;
      break;
    case 'q':
      move |= MOVE_PROMOTE_QUEEN;
      break;
    default:
      return MOVE_NONE;
  }
  const int piece = board.cells[from];
  if (piece & PAWN_FLAGS) {
    // A plain push cannot be mistaken for en passant: the square directly behind the target, from
    // the mover's view, holds the enemy pawn that just passed.
    if (to == board.ep_target) move |= MOVE_FLAG_EN_PASSANT;
  } else if (piece & KING_FLAG) {
    // Chess960 writes castling as the king taking its own rook.
    const bool castle = board.chess960 ? board.cells[to] == WHITE_ROOK + piece_colour(piece)
                                       : (to - from == 2 || to - from == -2);
    if (castle) move |= MOVE_FLAG_CASTLE;
  }
  return static_cast<Move>(move);
}

bool move_write_text(Move move, char* buffer, size_t size) {
  // Six bytes hold the longest text: two squares, a promotion letter and the NUL. On failure the
  // buffer is left untouched.
  if (size < 6) return false;
  if (move == MOVE_NULL) {
    std::memcpy(buffer, "null", 5);
    return true;
  }
  const Square from = move_from(move);
  const Square to = move_to(move);
  buffer[0] = static_cast<char>('a' + (from & 15) - 4);
  buffer[1] = static_cast<char>('1' + (from >> 4) - 4);
  buffer[2] = static_cast<char>('a' + (to & 15) - 4);
  buffer[3] = static_cast<char>('1' + (to >> 4) - 4);
  int length = 4;
  // The squares take the low 12 bits of a move, and the next two pick the promotion piece, 0 for a
  // knight up to 3 for a queen.
  if (move_is_promotion(move)) buffer[length++] = "nbrq"[(move >> 12) & 3];
  buffer[length] = '\0';
  return true;
}

void line_write_text(const Move* moves, char* buffer) {
  size_t used = 0;
  buffer[0] = '\0';
  for (int i = 0; moves[i] != MOVE_NONE; ++i) {
    const size_t separator = i > 0 ? 1 : 0;
    // Stops before a move that might not fit, so the text never ends in half a move. With
    // four-character moves, 102 fit, using 4 + 101 * 5 = 509 characters.
    if (LINE_TEXT_SIZE - used - separator < 6) break;
    if (separator) buffer[used++] = ' ';
    move_write_text(moves[i], buffer + used, LINE_TEXT_SIZE - used);
    used += std::strlen(buffer + used);
  }
  buffer[used] = '\0';
}

// ---- The position command ---------------------------------------------------------------

static bool move_is_legal_here(Board& board, Move move) {
  MoveList legal;
  movegen_legal(board, legal);
  for (int i = 0; i < legal.count; ++i) {
    // The whole move value is compared, so squares, flag and promotion piece all have to agree.
    if (legal.moves[i] == move) return true;
  }
  return false;
}

// The command stands or falls whole: a GUI sends the game from its start every time, so a
// position built from part of the command is one it never sent.
bool position_command(Board& board, const char* line, bool chess960, BoardVerdict& verdict) {
  const char* fen = std::strstr(line, "fen ");
  const char* moves = std::strstr(line, "moves ");
  Board scratch;
  bool legal;
  if (fen != nullptr) {
    const char* text = fen + 4;
    const size_t length =
        (moves != nullptr && moves >= text) ? static_cast<size_t>(moves - text) : std::strlen(text);
    legal = fen_set_up(scratch, text, length, chess960, verdict);
  } else {
    legal = fen_set_up(scratch, START_FEN, std::strlen(START_FEN), chess960, verdict);
  }
  if (!legal) return false;

  if (moves != nullptr) {
    const char* p = moves + 6;
    while (*p == ' ') ++p;
    for (int number = 1; *p != '\0'; ++number) {
      size_t length = 0;
      while (p[length] != '\0' && p[length] != ' ') ++length;
      char token[6] = {};
      if (length == 4 || length == 5) std::memcpy(token, p, length);
      const Move move = token[0] != '\0' ? text_to_move(token, scratch) : MOVE_NONE;
      if (move == MOVE_NONE || !move_is_legal_here(scratch, move)) {
        verdict.fault = BOARD_BAD_MOVE;
        verdict.move_number = number;
        const size_t shown = length < sizeof verdict.move_text - 1 ? length : sizeof verdict.move_text - 1;
        std::memcpy(verdict.move_text, p, shown);
        verdict.move_text[shown] = '\0';
        return false;
      }
      UndoRecord undo;
      board_play_move(scratch, move, undo);
      board_compact_history(scratch);
      p += length;
      while (*p == ' ') ++p;
    }
  }
  board = scratch;
  return true;
}

bool position_command(Board& board, const char* line, bool chess960) {
  BoardVerdict verdict;
  return position_command(board, line, chess960, verdict);
}
