// make_book: builds a Polyglot opening book from games in PGN, keyed by the engine's
// own position key and encoded the way the engine's book reader expects.
//
// Each game is replayed in full before any of its moves is counted, so a game with a
// bad move, tag or structure anywhere is reported (file and line) and left out whole.
// A move's weight is the number of games in which it was played in that position,
// scaled down per position when it would not fit 16 bits. Within a position the
// entries are written heaviest first (then by move), as Polyglot tools do.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/board.h"
#include "shell/shell.h"

// Turns PGN text into a sorted file of 16-byte book records. main parses the options and builds
// the tables, then runs each input through lexer_next and reader_handle, which replays the main
// line of a game on a board and gathers its position and move pairs. Those pairs reach the counts
// in BookBuilder, shared by all inputs, only when game_end finds the game without fault. After the
// last input the counts are filtered, sorted, scaled and written. A fault in a game costs that
// game alone, while an input that cannot be read ends the run before the book is opened for
// writing.
constexpr int DEFAULT_PLIES = 40;
constexpr uint32_t MAX_WEIGHT = 65535;
constexpr int EXIT_USAGE = 2;

enum DrawPolicy { DRAWS_BOTH, DRAWS_NONE };

struct ToolOptions {
  std::string output;
  std::vector<std::string> inputs;
  int max_plies = DEFAULT_PLIES;  // 0: no limit
  uint32_t min_games = 1;
  bool only_winner = false;
  DrawPolicy draws = DRAWS_BOTH;
};

// ---- Command line ------------------------------------------------------------------

static void print_usage(FILE* stream) {
  std::fprintf(stream,
               "usage: make_book [options] -o BOOK.bin GAMES.pgn [MORE.pgn ...]\n"
               "  -o, --output FILE     book file to write (required)\n"
               "  -p, --plies N         count only the first N plies of each game "
               "(default %d, 0 = all)\n"
               "  -m, --min-games N     keep a move only if at least N games played it "
               "(default 1)\n"
               "  -w, --only-winner     count only the moves of the side that won\n"
               "  -d, --draws both|none with --only-winner: count both sides' moves of "
               "drawn games (default both) or none\n"
               "  -h, --help            show this text\n"
               "make_book is part of Sorrelwick, free software under the GNU General Public License,\n"
               "version 3 or later (the file LICENSE); it comes with no warranty.\n",
               DEFAULT_PLIES);
}

// The format must hold exactly one %s, which detail fills; fixed messages are passed as the detail
// of a bare "%s". It does not return, so parse_arguments can go on to use the checked argument
// without another test.
[[noreturn]] static void usage_error(const char* format, const char* detail) {
  std::fprintf(stderr, "make_book: ");
  std::fprintf(stderr, format, detail);
  std::fprintf(stderr, "\n");
  print_usage(stderr);
  std::exit(EXIT_USAGE);
}

// The first character must be a digit, which shuts out the signs and leading blanks strtol would
// take, and nothing may follow the number: "12x" fails. A missing argument arrives as null and
// fails too. The ceiling of 1000000000 lets the callers cast to int and uint32_t without loss, and
// value is untouched on failure.
static bool parse_count(const char* text, long low, long& value) {
  if (text == nullptr || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > 1000000000L) return false;
  value = parsed;
  return true;
}

static ToolOptions parse_arguments(int argc, char** argv) {
  ToolOptions options;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    long value = 0;
    if (arg == "-h" || arg == "--help") {
      print_usage(stdout);
      std::exit(0);
    } else if (arg == "-o" || arg == "--output") {
      if (next == nullptr) usage_error("%s needs a file name", arg.c_str());
      options.output = next;
      i++;
    } else if (arg == "-p" || arg == "--plies") {
      if (!parse_count(next, 0, value)) usage_error("%s needs a number of plies (0 or more)", arg.c_str());
      options.max_plies = static_cast<int>(value);
      i++;
    } else if (arg == "-m" || arg == "--min-games") {
      if (!parse_count(next, 1, value)) usage_error("%s needs a number of games (1 or more)", arg.c_str());
      options.min_games = static_cast<uint32_t>(value);
      i++;
    } else if (arg == "-w" || arg == "--only-winner") {
      options.only_winner = true;
    } else if (arg == "-d" || arg == "--draws") {
      if (next != nullptr && std::strcmp(next, "both") == 0)
        options.draws = DRAWS_BOTH;
      else if (next != nullptr && std::strcmp(next, "none") == 0)
        options.draws = DRAWS_NONE;
      else
        usage_error("%s needs both or none", arg.c_str());
      i++;
    } else if (arg.size() > 1 && arg[0] == '-') {
      usage_error("unknown option %s", arg.c_str());
    } else {
      // A lone "-" also ends up here and is opened as an ordinary file name.
      options.inputs.push_back(arg);
    }
  }
  if (options.output.empty()) usage_error("%s", "no output file given (-o)");
  if (options.inputs.empty()) usage_error("%s", "no PGN file given");
  return options;
}

// ---- PGN tokens ------------------------------------------------------------------

enum TokenKind {
  TOKEN_TAG,
  TOKEN_MOVE_NUMBER,
  TOKEN_SAN,
  TOKEN_NAG,
  TOKEN_OPEN,
  TOKEN_CLOSE,
  TOKEN_RESULT,
  TOKEN_ERROR,
  TOKEN_END
};

struct Token {
  TokenKind kind;
  int line;
  std::string text;   // SAN, result, tag name or error message
  std::string value;  // tag value
};

// A cursor over text it does not own: the string must outlive the lexer and stay unchanged. pos is
// the next unread character, and line, counted from 1, is the line pos stands on.
struct Lexer {
  const std::string* text;
  size_t pos;
  int line;
};

static bool lexer_at_line_start(const Lexer& lexer) {
  return lexer.pos == 0 || (*lexer.text)[lexer.pos - 1] == '\n';
}

// Stops on the newline and not behind it, so that lexer_next still sees it and counts the line.
static void lexer_skip_line(Lexer& lexer) {
  const std::string& s = *lexer.text;
  while (lexer.pos < s.size() && s[lexer.pos] != '\n') lexer.pos++;
}

// Characters that end a movetext symbol.
static bool is_delimiter(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || std::strchr("{}()[];$\"", c) != nullptr;
}

// Works on its own position p and moves the lexer only when the whole pair has been read. After a
// failure the lexer therefore still stands on '[', from where lexer_next skips the line. A value
// cannot run past the end of its line.
static bool lexer_read_tag(Lexer& lexer, Token& token) {
  const std::string& s = *lexer.text;
  size_t p = lexer.pos + 1;
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) p++;
  size_t name_start = p;
  while (p < s.size() && (std::isalnum(static_cast<unsigned char>(s[p])) || s[p] == '_')) p++;
  token.text = s.substr(name_start, p - name_start);
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) p++;
  if (token.text.empty() || p >= s.size() || s[p] != '"') return false;
  p++;
  while (p < s.size() && s[p] != '"' && s[p] != '\n') {
    // Steps over the backslash so that the character behind it is copied as it is: an escaped
    // quote becomes part of the value and does not end it.
    if (s[p] == '\\' && p + 1 < s.size() && s[p + 1] != '\n') p++;
    token.value += s[p++];
  }
  if (p >= s.size() || s[p] != '"') return false;
  p++;
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) p++;
  if (p >= s.size() || s[p] != ']') return false;
  lexer.pos = p + 1;
  return true;
}

// A result, a move number (possibly glued to its move: "12.Nf3", "12...Nf6") or a move.
static void lexer_read_symbol(Lexer& lexer, Token& token) {
  const std::string& s = *lexer.text;
  size_t end = lexer.pos;
  while (end < s.size() && !is_delimiter(s[end])) end++;
  std::string word = s.substr(lexer.pos, end - lexer.pos);
  lexer.pos = end;
  token.kind = TOKEN_SAN;
  // Results go first because they start with a digit: the next branch would reject "1-0" as a
  // number with text stuck to it.
  if (word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*") {
    token.kind = TOKEN_RESULT;
  } else if (std::isdigit(static_cast<unsigned char>(word[0])) && word.rfind("0-0", 0) != 0) {
    size_t digits = 0;
    while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) digits++;
    size_t dots = digits;
    while (dots < word.size() && word[dots] == '.') dots++;
    // Digits need a dot before anything else may follow: "12" and "12." pass, "12Nf3" is an error.
    if (dots < word.size() && dots == digits) {
      token.kind = TOKEN_ERROR;
      token.text = "unexpected \"" + word + "\"";
      return;
    }
    // Gives the glued move back to the lexer. For "12.Nf3" dots is 3 and the word has 6
    // characters, so pos goes back by 3 and the next token is "Nf3".
    lexer.pos -= word.size() - dots;
    token.kind = TOKEN_MOVE_NUMBER;
    word.resize(dots);
  } else if (word.find_first_not_of('.') == std::string::npos) {
    // Dots standing alone, as in "12. ... Nf6", count as part of the move number.
    token.kind = TOKEN_MOVE_NUMBER;
  }
  token.text = word;
}

// Passes over blanks, comments and '%' lines until it can fill one token. Each call either moves
// forward or reports TOKEN_END, which it repeats once the text is used up.
static void lexer_next(Lexer& lexer, Token& token) {
  const std::string& s = *lexer.text;
  token = Token{TOKEN_END, lexer.line, "", ""};
  while (lexer.pos < s.size()) {
    char c = s[lexer.pos];
    token.line = lexer.line;
    if (c == '\n') {
      lexer.line++;
      lexer.pos++;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      lexer.pos++;
    } else if (c == '%' && lexer_at_line_start(lexer)) {
      lexer_skip_line(lexer);
    } else if (c == ';') {
      lexer_skip_line(lexer);
    } else if (c == '{') {
      size_t close = s.find('}', lexer.pos);
      if (close == std::string::npos) {
        // Nothing after an unclosed brace can be told from comment text, so the rest of the input
        // is dropped and the next call returns TOKEN_END.
        lexer.pos = s.size();
        token.kind = TOKEN_ERROR;
        token.text = "comment not closed";
        return;
      }
      // A comment may span lines; its newlines are counted here because the main loop does not see
      // them, and later messages would name the wrong line.
      lexer.line += static_cast<int>(std::count(s.begin() + lexer.pos, s.begin() + close, '\n'));
      lexer.pos = close + 1;
    } else if (c == '[') {
      if (lexer_read_tag(lexer, token)) {
        token.kind = TOKEN_TAG;
      } else {
        // Drops the remains of the broken tag, which would otherwise be read as moves.
        lexer_skip_line(lexer);
        token.kind = TOKEN_ERROR;
        token.text = "malformed tag pair";
      }
      return;
    } else if (c == '(' || c == ')') {
      lexer.pos++;
      token.kind = c == '(' ? TOKEN_OPEN : TOKEN_CLOSE;
      return;
    } else if (c == '$') {
      size_t p = lexer.pos + 1;
      while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) p++;
      token.kind = p > lexer.pos + 1 ? TOKEN_NAG : TOKEN_ERROR;
      token.text = p > lexer.pos + 1 ? s.substr(lexer.pos, p - lexer.pos) : "'$' without a number";
      lexer.pos = std::max(p, lexer.pos + 1);
      return;
    } else if (std::strchr("}]\"", c) != nullptr) {
      // strchr also finds the terminating zero, so a zero byte in the file is reported here. With
      // the other delimiters handled above, lexer_read_symbol starts on a character that belongs
      // to a word, and its word is not empty.
      lexer.pos++;
      token.kind = TOKEN_ERROR;
      token.text = std::string("unexpected '") + c + "'";
      return;
    } else {
      return lexer_read_symbol(lexer, token);
    }
  }
}

// ---- SAN ---------------------------------------------------------------------------

constexpr int SAN_PAWN = 0, SAN_KNIGHT = 1, SAN_BISHOP = 2, SAN_ROOK = 3, SAN_QUEEN = 4, SAN_KING = 5;

// The order of the tests matters: a code with the whole QUEEN_FLAGS mask is settled before the
// single rook and bishop flags are looked at. Whatever is left counts as a knight, so the code
// must be that of a piece and not of an empty cell.
static int san_type_of_code(int code) {
  if (piece_is_pawn(code)) return SAN_PAWN;
  if (code & KING_FLAG) return SAN_KING;
  if ((code & QUEEN_FLAGS) == QUEEN_FLAGS) return SAN_QUEEN;
  if (code & ROOK_FLAG) return SAN_ROOK;
  if (code & BISHOP_FLAG) return SAN_BISHOP;
  return SAN_KNIGHT;
}

// Only capitals name a piece. A small 'b' gives -1, which lets san_parse read "b4" as a pawn move
// and "Bb4" as a bishop move.
static int san_type_of_letter(char c) {
  switch (c) {
    case 'N':
      return SAN_KNIGHT;
    case 'B':
      return SAN_BISHOP;
    case 'R':
      return SAN_ROOK;
    case 'Q':
      return SAN_QUEEN;
    case 'K':
      return SAN_KING;
    default:
      return -1;
  }
}

// Promotion flags of the engine's Move, by SAN piece type.
static int promotion_flag_of_type(int type) {
  switch (type) {
    case SAN_KNIGHT:
      return MOVE_PROMOTE_KNIGHT;
    case SAN_BISHOP:
      return MOVE_PROMOTE_BISHOP;
    case SAN_ROOK:
      return MOVE_PROMOTE_ROOK;
    default:
      return MOVE_PROMOTE_QUEEN;
  }
}

// What the text of a move says, before any board is consulted. When a castling flag is set the
// other fields keep their defaults and san_matches ignores them. to_index runs from 0 for a1 to 63
// for h8, file first.
struct SanMove {
  bool castle_short, castle_long;
  int type;
  int from_file, from_rank;  // 0..7, -1 when not given
  int to_index;
  bool capture;
  int promotion;  // SAN piece type, -1 when none
};

// Peels the text from both ends: marks and promotion off the back, the piece letter off the front,
// then the destination, and last what stands between. "Nbxd7+" loses its '+', gives a knight, d7
// as 3 + 8 * 6 = 51, from_file 1 and a capture. Success means only that the text is well formed;
// whether the move is legal is for san_to_move to find out.
static bool san_parse(std::string text, SanMove& san) {
  san = SanMove{false, false, SAN_PAWN, -1, -1, -1, false, -1};
  while (!text.empty() && std::strchr("+#!?", text.back()) != nullptr) text.pop_back();
  if (text == "O-O" || text == "0-0") return san.castle_short = true;
  if (text == "O-O-O" || text == "0-0-0") return san.castle_long = true;
  if (text.empty()) return false;

  size_t p = 0;
  if (san_type_of_letter(text[0]) >= 0) san.type = san_type_of_letter(text[p++]);
  // A small promotion letter is accepted only behind '=': "e8=q" reads as a queen, while "e8q"
  // fails at the destination test.
  if (san.type == SAN_PAWN && text.size() >= 3 && text[text.size() - 2] == '=')
    text.back() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
  if (san.type == SAN_PAWN && text.size() >= 2) {
    int last = san_type_of_letter(text.back());
    // A king is no promotion piece. Its letter stays in the text, and the destination test then
    // rejects it.
    if (last >= 0 && last != SAN_KING) {
      san.promotion = last;
      text.pop_back();
      if (!text.empty() && text.back() == '=') text.pop_back();
    }
  }
  // The promotion may have shortened the text, so two characters for the destination must still be
  // there behind the piece letter.
  if (text.size() < p + 2) return false;
  char file = text[text.size() - 2], rank = text[text.size() - 1];
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return false;
  san.to_index = (file - 'a') + 8 * (rank - '1');

  // What stands between the piece letter and the destination: disambiguation and 'x'.
  for (size_t i = p; i + 2 < text.size(); i++) {
    // File, rank and capture sign may each appear once and in that order: "Qh4xe1" gives from_file
    // 7, from_rank 3 and a capture. Hyphens are passed over, so "e2-e4" is read as well.
    char c = text[i];
    if (c >= 'a' && c <= 'h' && san.from_file < 0 && san.from_rank < 0 && !san.capture)
      san.from_file = c - 'a';
    else if (c >= '1' && c <= '8' && san.from_rank < 0 && !san.capture)
      san.from_rank = c - '1';
    else if ((c == 'x' || c == ':') && !san.capture)
      san.capture = true;
    else if (c != '-')
      return false;
  }
  return true;
}

// Tests one legal move against everything the text states. Details left out do not count against
// the move, except a promotion piece: a promoting move whose text names none does not match.
static bool san_matches(const Board& board, const SanMove& san, Move move) {
  int from = move_from_index(move), to = move_to_index(move);
  if (san.castle_short || san.castle_long)
    return move_is_castle(move) && (to % 8) == (san.castle_short ? 6 : 2);
  // Castling has to be written as castling; a king move such as "Kg1" does not match it.
  if (move_is_castle(move) || to != san.to_index) return false;
  int code = board.cells[square_of_index[from]];
  if (san_type_of_code(code) != san.type) return false;
  if (san.from_file >= 0 && from % 8 != san.from_file) return false;
  if (san.from_rank >= 0 && from / 8 != san.from_rank) return false;
  // A written 'x' needs a piece on the target square or an en passant capture, whose target is
  // empty. A missing 'x' is not held against a capture.
  if (san.capture && board.cells[square_of_index[to]] == EMPTY && !move_is_en_passant(move)) return false;
  if (move_is_promotion(move))
    return san.promotion >= 0 && (move & 0xF000) == promotion_flag_of_type(san.promotion);
  return san.promotion < 0;
}

// The legal move written by the SAN text, or MOVE_NONE with the reason in error.
static Move san_to_move(Board& board, const std::string& text, std::string& error) {
  // Exactly one legal move has to fit the text. With none or several the result is MOVE_NONE, and
  // the counts gathered in the loop choose the message.
  SanMove san;
  if (!san_parse(text, san)) {
    error = "cannot read move \"" + text + "\"";
    return MOVE_NONE;
  }
  MoveList list;
  movegen_legal(board, list);
  Move found = MOVE_NONE;
  int matches = 0;
  bool promotion_unnamed = false;
  for (int i = 0; i < list.count; i++) {
    Move move = list.moves[i];
    if (san_matches(board, san, move)) {
      found = move;
      matches++;
    } else if (move_is_promotion(move) && san.promotion < 0) {
      // Tries the text again as a queen promotion, only to explain the failure: "e8" for a pawn on
      // e7 is then reported as lacking its piece and not as illegal. The move is still refused.
      SanMove as_queen = san;
      as_queen.promotion = SAN_QUEEN;
      promotion_unnamed |= san_matches(board, as_queen, move);
    }
  }
  if (matches == 1) return found;
  if (matches > 1)
    error = "ambiguous move \"" + text + "\"";
  else if (promotion_unnamed)
    error = "promotion piece missing in \"" + text + "\"";
  else
    error = "illegal move \"" + text + "\"";
  return MOVE_NONE;
}

// Castling as the king taking its own rook; promotion piece 1 knight .. 4 queen.
static uint16_t polyglot_move(Move move) {
  int from = move_from_index(move), to = move_to_index(move);
  // The engine's castling move ends on the king's target file, 6 or 2, and the book wants the
  // rook's, 7 or 0. White's short castling goes from 4 to 6, so to becomes 7 and the encoded move
  // is 4 * 64 + 7 = 263.
  if (move_is_castle(move)) to = (to % 8 == 6) ? to + 1 : to - 2;
  // Bits 12 and 13 of the engine's move hold the piece as 0 to 3; adding one leaves 0 free for no
  // promotion. A white pawn queening from e7 to e8 gives 4 * 4096 + 52 * 64 + 60 = 19772.
  int promotion = move_is_promotion(move) ? ((move >> 12) & 3) + 1 : 0;
  return static_cast<uint16_t>((promotion << 12) | (from << 6) | to);
}

// ---- Games ----------------------------------------------------------------------

struct PlayedMove {
  uint64_t key;
  uint16_t move;
  // Needed only by side_is_counted. The comparisons and the hash leave it out, so it does not tell
  // one book entry from another.
  int side;
  bool operator<(const PlayedMove& o) const { return key != o.key ? key < o.key : move < o.move; }
  bool operator==(const PlayedMove& o) const { return key == o.key && move == o.move; }
};

// Uses just the two fields operator== compares, as the map requires of equal keys. The key's high
// bits are folded down, and the move is mixed in from bit 47 up.
struct PairHash {
  size_t operator()(const PlayedMove& m) const {
    return static_cast<size_t>(m.key ^ (m.key >> 29) ^ (uint64_t(m.move) << 47));
  }
};

struct BookBuilder {
  ToolOptions options;
  std::unordered_map<PlayedMove, uint32_t, PairHash> counts;
  int games_read = 0;
  // Skipped games are included in games_read as well.
  int games_skipped = 0;
};

struct GameState {
  bool active;  // a token of this game has been seen
  bool in_movetext;
  bool failed;  // reported; its tokens are skipped up to its end
  int start_line;
  // Only moves at depth 0 are played; ply counts those and starts at 0 for the first move of the
  // game.
  int depth;  // variation nesting
  int ply;
  std::vector<PlayedMove> moves;
};

// The state of reading one input, reused from game to game. builder and file_name are borrowed,
// and board stands at the position after the last main-line move played.
struct PgnReader {
  BookBuilder* builder;
  const char* file_name;
  GameState game;
  Board board;
};

// Must run before a game's first move: it clears what the last game left and puts the board back
// to the starting position. The line given is the one failure messages name as the start of the
// game.
static void game_begin(PgnReader& reader, int line) {
  reader.game = GameState{true, false, false, line, 0, 0, {}};
  board_from_fen(reader.board, START_FEN);
}

// Reports the first fault of a game and keeps quiet about later ones. The game stays active, so
// its tokens are still consumed up to its end, where game_end counts it as skipped.
static void game_fail(PgnReader& reader, int line, const std::string& message) {
  if (reader.game.failed) return;
  reader.game.failed = true;
  std::fprintf(stderr, "make_book: %s:%d: %s; game from line %d skipped\n", reader.file_name, line,
               message.c_str(), reader.game.start_line);
}

// With only_winner set, a game whose result is "*" has no winner and adds nothing.
static bool side_is_counted(const ToolOptions& options, int side, const std::string& result) {
  if (!options.only_winner) return true;
  if (result == "1-0") return side == WHITE;
  if (result == "0-1") return side == BLACK;
  if (result == "1/2-1/2") return options.draws == DRAWS_BOTH;
  return false;
}

// Counts a game that has been read whole without fault; a move played twice in the
// same position of one game counts once.
static void game_commit(PgnReader& reader, const std::string& result) {
  BookBuilder& builder = *reader.builder;
  // The filter has to wait until here because the result comes after the moves. std::unique
  // removes only neighbouring repeats, hence the sort before it.
  std::vector<PlayedMove> moves;
  for (const PlayedMove& played : reader.game.moves)
    if (side_is_counted(builder.options, played.side, result)) moves.push_back(played);
  std::sort(moves.begin(), moves.end());
  moves.erase(std::unique(moves.begin(), moves.end()), moves.end());
  for (const PlayedMove& played : moves) builder.counts[played]++;
}

// A caller that wants the game left out must call game_fail first. Those passing "*" for a missing
// result do so, which keeps that game from being committed even when both sides are counted.
static void game_end(PgnReader& reader, const std::string& result) {
  reader.builder->games_read++;
  if (reader.game.failed)
    reader.builder->games_skipped++;
  else
    game_commit(reader, result);
  reader.game.active = false;
}

static bool builder_counts_ply(const BookBuilder& builder, int ply) {
  // ply counts from 0, so a limit of 40 takes plies 0 to 39, twenty moves by each side.
  return builder.options.max_plies == 0 || ply < builder.options.max_plies;
}

static void game_play_san(PgnReader& reader, const Token& token) {
  // A detached annotation ("!?", "+") or en-passant mark says nothing about the move.
  if (token.text == "e.p." || token.text.find_first_not_of("!?+#") == std::string::npos) return;
  std::string error;
  Move move = san_to_move(reader.board, token.text, error);
  if (move == MOVE_NONE) return game_fail(reader, token.line, error);
  // The pair is stored before the move is played, since the key and side must be those of the
  // position in which the move was chosen. Plies beyond the limit are not stored but are still
  // played, so a bad move late in the game still fails it.
  GameState& game = reader.game;
  if (builder_counts_ply(*reader.builder, game.ply))
    game.moves.push_back(PlayedMove{reader.board.key_full, polyglot_move(move), reader.board.side});
  UndoRecord undo;
  board_play_move(reader.board, move, undo);
  board_compact_history(reader.board);
  game.ply++;
}

// Moves the current game on by one token. A game begins with the first token seen while none is
// active, so tags are not required, and it ends at a result, at a tag following movetext, or at
// the end of the file.
static void reader_handle(PgnReader& reader, const Token& token) {
  GameState& game = reader.game;
  if (token.kind == TOKEN_END) {
    if (game.active) {
      game_fail(reader, token.line, "game ends without a result");
      game_end(reader, "*");
    }
    return;
  }
  // A tag after moves belongs to the next game. The unfinished one is closed as failed, and the
  // same token then opens the new game below.
  if (token.kind == TOKEN_TAG && game.active && game.in_movetext) {
    game_fail(reader, token.line, "game ends without a result");
    game_end(reader, "*");
  }
  if (!game.active) game_begin(reader, token.line);

  switch (token.kind) {
    case TOKEN_TAG:
      // game_begin has set up the normal starting position, so moves from another one would be
      // replayed on the wrong board.
      if (token.text == "FEN")
        game_fail(reader, token.line, "games from a set-up position (FEN tag) are not supported");
      return;
    case TOKEN_ERROR:
      return game_fail(reader, token.line, token.text);
    case TOKEN_RESULT:
      // The result ends the game even inside an open variation, so a forgotten ')' does not
      // swallow the games that follow.
      if (game.depth > 0) game_fail(reader, token.line, "variation not closed");
      return game_end(reader, token.text);
    default:
      break;
  }
  game.in_movetext = true;
  if (token.kind == TOKEN_OPEN) {
    game.depth++;
  } else if (token.kind == TOKEN_CLOSE) {
    if (game.depth == 0) return game_fail(reader, token.line, "')' without a variation");
    game.depth--;
  } else if (token.kind == TOKEN_SAN && game.depth == 0 && !game.failed) {
    // Moves inside variations are skipped without being checked against the board; only their
    // parentheses are counted.
    game_play_san(reader, token);
  }
}

// Binary mode keeps the bytes as they are; carriage returns are later skipped by the lexer as
// blanks. fread returns 0 on an error as well as at the end, so ferror has to tell the two apart.
static bool read_whole_file(const char* name, std::string& text) {
  FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

static bool read_pgn_file(BookBuilder& builder, const char* name) {
  std::string text;
  if (!read_whole_file(name, text)) {
    std::fprintf(stderr, "make_book: %s: %s\n", name, std::strerror(errno));
    return false;
  }
  // A UTF-8 byte order mark would be read as a move in front of the first tag and fail the first
  // game.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  // The reader holds a whole Board; keep it off the stack.
  std::vector<PgnReader> holder(1);
  PgnReader& reader = holder[0];
  reader.builder = &builder;
  reader.file_name = name;
  reader.game.active = false;
  Lexer lexer{&text, 0, 1};
  Token token;
  // The loop tests after handling because TOKEN_END must reach reader_handle too: it closes a last
  // game that has no result.
  do {
    lexer_next(lexer, token);
    reader_handle(reader, token);
  } while (token.kind != TOKEN_END);
  return true;
}

// ---- Book output -------------------------------------------------------------------

struct OutputEntry {
  uint64_t key;
  uint16_t move;
  uint32_t weight;
};

// Ascending keys bring the entries of a position together, which scale_weights and the position
// count in main depend on, and give the order Polyglot readers search by.
static bool entry_before(const OutputEntry& a, const OutputEntry& b) {
  if (a.key != b.key) return a.key < b.key;
  if (a.weight != b.weight) return a.weight > b.weight;
  return a.move < b.move;
}

// Only the ratio of weights within a position matters, so a position whose counts
// overflow 16 bits is scaled on its own; a kept move never drops to weight 0.
static void scale_weights(std::vector<OutputEntry>& entries) {
  // Entries must already be grouped by key. With counts 100000 and 1 the first becomes 65535 and
  // the second 65535 / 100000 = 0, raised to 1. The product is taken in 64 bits because 100000 *
  // 65535 does not fit in 32.
  for (size_t first = 0; first < entries.size();) {
    size_t last = first;
    uint32_t heaviest = 0;
    while (last < entries.size() && entries[last].key == entries[first].key)
      heaviest = std::max(heaviest, entries[last++].weight);
    if (heaviest > MAX_WEIGHT)
      for (size_t i = first; i < last; i++)
        entries[i].weight =
            std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t(entries[i].weight) * MAX_WEIGHT / heaviest));
    first = last;
  }
}

// Fills from the last byte back, so 0x1234 in two bytes is stored as 12 34. Bits that do not fit
// in size are dropped, which is why weights must be scaled before they are written.
static void put_big_endian(unsigned char* out, uint64_t value, int size) {
  for (int i = size - 1; i >= 0; i--) {
    out[i] = static_cast<unsigned char>(value & 0xFF);
    value >>= 8;
  }
}

static bool write_book(const char* name, const std::vector<OutputEntry>& entries) {
  FILE* file = std::fopen(name, "wb");
  if (file == nullptr) return false;
  bool ok = true;
  for (const OutputEntry& entry : entries) {
    // Key in bytes 0 to 7, move in 8 and 9, weight in 10 and 11; the last four bytes stay zero.
    unsigned char record[16] = {};
    put_big_endian(record, entry.key, 8);
    put_big_endian(record + 8, entry.move, 2);
    put_big_endian(record + 10, entry.weight, 2);
    ok = ok && std::fwrite(record, 1, sizeof record, file) == sizeof record;
  }
  // Buffered data may fail to reach the disk only at fclose, so its result counts too. It is
  // called first so that the file is closed even after a failed write.
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

static void board_layer_init() { shell_tables_init(); }

int main(int argc, char** argv) {
  BookBuilder builder;
  builder.options = parse_arguments(argc, argv);
  board_layer_init();

  for (const std::string& input : builder.options.inputs)
    if (!read_pgn_file(builder, input.c_str())) return 1;

  // min_games is compared with the real number of games, before any scaling.
  std::vector<OutputEntry> entries;
  for (const auto& [played, count] : builder.counts)
    if (count >= builder.options.min_games) entries.push_back(OutputEntry{played.key, played.move, count});
  std::sort(entries.begin(), entries.end(), entry_before);
  scale_weights(entries);
  // Scaling can make different weights equal, and those must then be ordered by move. Beside a
  // heaviest count of 200000, both 199998 and 199997 become 65534.
  std::sort(entries.begin(), entries.end(), entry_before);

  if (!write_book(builder.options.output.c_str(), entries)) {
    std::fprintf(stderr, "make_book: %s: %s\n", builder.options.output.c_str(), std::strerror(errno));
    return 1;
  }
  size_t positions = 0;
  // Equal keys are adjacent after the sort, so each change of key marks a new position; an empty
  // book gives 0.
  for (size_t i = 0; i < entries.size(); i++) positions += i == 0 || entries[i].key != entries[i - 1].key;
  std::printf("make_book: %d games read, %d skipped; %zu entries for %zu positions written to %s\n",
              builder.games_read, builder.games_skipped, entries.size(), positions,
              builder.options.output.c_str());
  return 0;
}
