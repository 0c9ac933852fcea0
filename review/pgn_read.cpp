// The PGN reader: the import format as files from websites, GUIs and databases hold it.
#include <cstring>

#include "board/board.h"
#include "review/pgn.h"

namespace {

// Turns PGN text into PgnGame records in one forward pass. pgn_read_games takes the games in turn:
// the tag pairs first, then set_up_board, which needs them to make the start position, then
// read_move_text, which sorts the text into items and plays the main line on the board as it goes.
// The helpers share one Cursor, whose line counter feeds the error messages. The first error
// clears ok and stops the playing of moves, but reading goes on so that the end of the game is
// still found.
struct Cursor {
  const std::string& text;
  size_t pos;
  int32_t line;
};

bool cursor_done(const Cursor& c) { return c.pos >= c.text.size(); }
// Gives '\0' at the end of the text and also for a zero byte inside it, so a caller that must tell
// them apart asks cursor_done too.
char cursor_peek(const Cursor& c) { return cursor_done(c) ? '\0' : c.text[c.pos]; }
bool at_line_start(const Cursor& c) { return c.pos == 0 || c.text[c.pos - 1] == '\n'; }

// Keeps line in agreement with pos; code that moves pos directly must not jump over a newline.
void cursor_step(Cursor& c) {
  if (cursor_done(c)) return;
  if (c.text[c.pos] == '\n') c.line++;
  c.pos++;
}

bool is_space(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v';
}

void skip_to_line_end(Cursor& c) {
  while (!cursor_done(c) && cursor_peek(c) != '\n') cursor_step(c);
}

// Blanks, and the escape lines that begin with '%'.
void skip_blanks(Cursor& c) {
  while (!cursor_done(c)) {
    const char ch = cursor_peek(c);
    if (is_space(ch)) {
      cursor_step(c);
    } else if (c.text.compare(c.pos, 3, "\xEF\xBB\xBF") == 0) {
      // Byte-order marks, also where files were joined.
      c.pos += 3;
    } else if (ch == '%' && at_line_start(c)) {
      skip_to_line_end(c);
    } else {
      break;
    }
  }
}

bool is_name_char(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
         ch == '+' || ch == '#' || ch == '=' || ch == ':' || ch == '-';
}

// Looks ahead without moving the cursor, which already stands after the quote. In ""Name""] the
// quotes before N and straight after e are followed by other characters and stay in the value; the
// last one, followed by ], closes it.
bool quote_closes_tag(const Cursor& c) {
  size_t p = c.pos;
  while (p < c.text.size() && (c.text[p] == ' ' || c.text[p] == '\t')) p++;
  return p >= c.text.size() || c.text[p] == ']' || c.text[p] == '\n' || c.text[p] == '\r';
}

// One tag pair at '['; false (the rest of its line skipped) when malformed.
bool read_tag(Cursor& c, PgnTag& tag) {
  cursor_step(c);
  while (cursor_peek(c) == ' ' || cursor_peek(c) == '\t') cursor_step(c);
  while (is_name_char(cursor_peek(c))) {
    tag.name += cursor_peek(c);
    cursor_step(c);
  }
  while (cursor_peek(c) == ' ' || cursor_peek(c) == '\t') cursor_step(c);
  if (tag.name.empty() || cursor_peek(c) != '"') {
    skip_to_line_end(c);
    return false;
  }
  cursor_step(c);
  for (;;) {
    const char ch = cursor_peek(c);
    if (ch == '\0' && cursor_done(c)) return false;
    // The newline is left unread, so a value without its closing quote costs one line and the next
    // tag pair is still read.
    if (ch == '\n') return false;
    cursor_step(c);
    // A quote ends the value only where the tag ends after it: files write ""Name"" too.
    if (ch == '"' && quote_closes_tag(c)) break;
    if (ch == '\\' && (cursor_peek(c) == '"' || cursor_peek(c) == '\\')) {
      tag.value += cursor_peek(c);
      cursor_step(c);
      continue;
    }
    if (ch != '\r') tag.value += ch;
  }
  while (cursor_peek(c) == ' ' || cursor_peek(c) == '\t') cursor_step(c);
  if (cursor_peek(c) != ']') {
    skip_to_line_end(c);
    return false;
  }
  cursor_step(c);
  return true;
}

// When a name is repeated the first pair is returned. The pointer leads into game.tags and holds
// only until a tag is added.
const PgnTag* tag_find(const PgnGame& game, const char* name) {
  for (const PgnTag& tag : game.tags) {
    if (tag.name == name) return &tag;
  }
  return nullptr;
}

// Only text is lowered, so word must be given in lower case.
bool text_has_nocase(const std::string& text, const char* word) {
  std::string lower;
  for (char ch : text) lower += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  return lower.find(word) != std::string::npos;
}

bool is_result(const std::string& word) {
  return word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*";
}

// The table's order is the numbering: index plus one is the NAG, so ! gives 1 and ?! gives 6.
// Anything else, such as !!!, gives 0, which add_nag drops.
int suffix_nag(const std::string& suffix) {
  static const char* const SUFFIXES[] = {"!", "?", "!!", "??", "!?", "?!"};
  for (int i = 0; i < 6; i++) {
    if (suffix == SUFFIXES[i]) return i + 1;
  }
  return 0;
}

// Where a list of moves stands: the main line or a variation being read.
struct Level {
  // For a variation this points into the parent's last item. It stays valid because nothing is
  // added to the parent's list until this level is popped.
  std::vector<PgnItem>* items;
  int32_t next_ply;
  int32_t last_ply;  // of the list's last move; a variation starts there
  bool has_move;
};

// The state of one game: levels.back() is the list being filled, levels[0] is the main line, and
// board follows the main line alone.
struct GameReader {
  PgnGame& game;
  Board board;
  // Stays false when the variant or the FEN is refused, so that no move is tried on a board that
  // was never set.
  bool board_ready;
  std::vector<Level> levels;
};

// Keeps the first error; later ones often only follow from it.
void note_error(GameReader& r, int32_t line, const std::string& text) {
  if (!r.game.ok) return;
  r.game.ok = false;
  r.game.error = "line " + std::to_string(line) + ": " + text;
}

// Plies are counted from a White move, so a start with Black to move shifts them by one. With
// first_move_number 7 and Black to move, ply 0 counts as 1 and gives "7... ", and ply 1 counts as
// 2 and gives "8. ".
std::string move_label(const GameReader& r, int32_t ply, const std::string& san) {
  const bool black_first = r.game.start_fen.find(" b ") != std::string::npos;
  const int32_t counted = ply + (black_first ? 1 : 0);
  const int32_t number = r.game.first_move_number + counted / 2;
  return "move " + std::to_string(number) + (counted % 2 ? "... " : ". ") + san;
}

void add_move(GameReader& r, const std::string& san, int32_t line) {
  Level& level = r.levels.back();
  PgnItem item{PGN_MOVE, san, 0, level.next_ply, MOVE_NONE, {}};
  level.last_ply = level.next_ply++;
  level.has_move = true;
  // A move that cannot be played leaves the board behind the text, and the moves after it would be
  // tested on the wrong position. They are still stored, with MOVE_NONE.
  if (r.levels.size() == 1 && r.game.ok && r.board_ready) {
    bool ambiguous = false;
    const Move move = san_read_move(r.board, san, ambiguous);
    if (move == MOVE_NONE) {
      note_error(r, line, move_label(r, item.ply, san) + (ambiguous ? " is ambiguous" : " is not legal"));
    } else {
      UndoRecord undo;
      board_play_move(r.board, move, undo);
      board_compact_history(r.board);
      item.move = move;
      r.game.moves.push_back(move);
    }
  }
  level.items->push_back(item);
}

void add_nag(GameReader& r, int nag) {
  if (nag <= 0 || nag > 255) return;
  r.levels.back().items->push_back(PgnItem{PGN_NAG, "", nag, 0, MOVE_NONE, {}});
}

// A word of the move text: a move number, a result, a move with its suffix, or a lone suffix.
// True when the word ends the game.
bool read_word(GameReader& r, std::string word, int32_t line) {
  if (is_result(word) || word == "\xC2\xBD-\xC2\xBD") {
    // A result inside a variation is dropped, since it must not end the game.
    if (r.levels.size() > 1) return false;
    r.game.result = is_result(word) ? word : "1/2-1/2";
    return true;
  }
  size_t p = 0;
  while (p < word.size() && word[p] >= '0' && word[p] <= '9') p++;
  // Digits are a move number only when they fill the word or a dot follows: 12 and 12... leave
  // nothing, 12.e4 leaves e4, and 0-0 keeps its digits and is read as a move.
  if (p > 0 && (p == word.size() || word[p] == '.')) {
    while (p < word.size() && word[p] == '.') p++;
    word = word.substr(p);
  }
  while (!word.empty() && word[0] == '.') word.erase(0, 1);
  if (word.empty()) return false;
  size_t end = word.size();
  while (end > 0 && (word[end - 1] == '!' || word[end - 1] == '?')) end--;
  const std::string suffix = word.substr(end);
  word.resize(end);
  // The move goes in before its NAG, because the writer takes the NAGs that follow a move as
  // belonging to it. For a lone suffix word is empty here.
  if (!word.empty()) add_move(r, word, line);
  if (!suffix.empty()) add_nag(r, suffix_nag(suffix));
  return false;
}

void set_up_board(GameReader& r) {
  PgnGame& game = r.game;
  const PgnTag* variant = tag_find(game, "Variant");
  // Settled before the FEN, because pgn_fen_normalise and board_from_fen both take it.
  game.chess960 = variant != nullptr &&
                  (text_has_nocase(variant->value, "960") || text_has_nocase(variant->value, "fischer"));
  // Lichess names a game set up from a position "From Position".
  if (variant != nullptr && !game.chess960 && !text_has_nocase(variant->value, "standard") &&
      !text_has_nocase(variant->value, "from position") && !variant->value.empty()) {
    note_error(r, game.line, "the variant \"" + variant->value + "\" is not reviewed");
    return;
  }
  const PgnTag* fen = tag_find(game, "FEN");
  game.start_fen = START_FEN;
  game.first_move_number = 1;
  if (fen != nullptr) {
    std::string normal, reason;
    int fullmove = 1;
    if (!pgn_fen_normalise(fen->value, game.chess960, normal, reason, fullmove)) {
      note_error(r, game.line, "FEN \"" + fen->value + "\" cannot be read: " + reason);
      return;
    }
    game.start_fen = normal;
    game.first_move_number = fullmove;
  }
  board_from_fen(r.board, game.start_fen.c_str(), game.chess960);
  r.board_ready = true;
}

// The move text up to its result, the next game's tags, or the end of the text.
void read_move_text(GameReader& r, Cursor& c) {
  r.levels.push_back(Level{&r.game.items, 0, 0, false});
  for (;;) {
    skip_blanks(c);
    if (cursor_done(c)) break;
    const char ch = cursor_peek(c);
    const int32_t line = c.line;
    // Left unread for pgn_read_games. A [ elsewhere in a line ends up as an unexpected character
    // below.
    if (ch == '[' && at_line_start(c)) break;
    if (ch == '{') {
      const size_t close = c.text.find('}', c.pos);
      const size_t next_game = c.text.find("\n[Event ", c.pos);
      // A closing brace beyond the next [Event line belongs to another game; accepting it would
      // swallow the games between.
      if (close == std::string::npos || (next_game != std::string::npos && next_game < close)) {
        note_error(r, line, "a comment opened here is never closed");
        r.game.closing = "}";
        // Steps past the newline that was found, so the cursor stops on the next game's [, or at
        // the end of the text.
        while (!cursor_done(c) && c.pos <= (next_game == std::string::npos ? c.text.size() : next_game))
          cursor_step(c);
        break;
      }
      std::string body;
      cursor_step(c);
      while (c.pos < close) {
        if (cursor_peek(c) != '\r') body += cursor_peek(c);
        cursor_step(c);
      }
      cursor_step(c);
      r.levels.back().items->push_back(PgnItem{PGN_COMMENT, body, 0, 0, MOVE_NONE, {}});
    } else if (ch == ';') {
      std::string body;
      cursor_step(c);
      while (!cursor_done(c) && cursor_peek(c) != '\n') {
        if (cursor_peek(c) != '\r') body += cursor_peek(c);
        cursor_step(c);
      }
      r.levels.back().items->push_back(PgnItem{PGN_COMMENT, body, 0, 0, MOVE_NONE, {}});
    } else if (ch == '(') {
      cursor_step(c);
      Level& parent = r.levels.back();
      parent.items->push_back(PgnItem{PGN_VARIATION, "", 0, 0, MOVE_NONE, {}});
      // A variation replaces the last move and so starts at that move's ply: after 1. e4 e5 the
      // last ply is 1, and in (1... c5) the move c5 gets ply 1 again.
      const int32_t start = parent.has_move ? parent.last_ply : parent.next_ply;
      r.levels.push_back(Level{&parent.items->back().variation, start, start, false});
    } else if (ch == ')') {
      cursor_step(c);
      if (r.levels.size() == 1)
        note_error(r, line, "a variation is closed that was never opened");
      else
        r.levels.pop_back();
    } else if (ch == '$') {
      cursor_step(c);
      int nag = 0;
      bool digits = false;
      while (cursor_peek(c) >= '0' && cursor_peek(c) <= '9') {
        // Growth stops once nag reaches 1000, so a long run of digits cannot overflow; add_nag
        // then drops the value as above 255.
        if (nag < 1000) nag = nag * 10 + (cursor_peek(c) - '0');
        digits = true;
        cursor_step(c);
      }
      if (digits) add_nag(r, nag);
    } else {
      std::string word;
      // strchr also matches its string's terminating zero, so a zero byte in the text ends a word
      // as the listed characters do.
      while (!cursor_done(c) && !is_space(cursor_peek(c)) &&
             std::strchr("{}();$[]\"", cursor_peek(c)) == nullptr) {
        word += cursor_peek(c);
        cursor_step(c);
      }
      // The character must be stepped over here, or the loop would meet it again without end.
      if (word.empty()) {
        note_error(r, line, std::string("unexpected '") + ch + "'");
        cursor_step(c);
        continue;
      }
      if (read_word(r, word, line)) break;
    }
  }
  if (r.levels.size() > 1) {
    note_error(r, c.line, "a variation is never closed");
    // One ) for each level still open, placed after the } of an open comment, since the innermost
    // must close first.
    r.game.closing += std::string(r.levels.size() - 1, ')');
  }
}

}  // namespace

std::vector<PgnGame> pgn_read_games(const std::string& text) {
  std::vector<PgnGame> games;
  Cursor c{text, 0, 1};
  for (;;) {
    skip_blanks(c);
    if (cursor_done(c)) break;
    games.emplace_back();
    // This reference, which GameReader holds too, is good only until the next emplace_back, so
    // both are made anew for each game.
    PgnGame& game = games.back();
    game.number = static_cast<int32_t>(games.size());
    game.line = c.line;
    game.ok = true;
    game.chess960 = false;
    game.first_move_number = 1;
    game.result = "*";
    const size_t start = c.pos;
    GameReader r{game, {}, false, {}};
    while (cursor_peek(c) == '[') {
      PgnTag tag;
      const int32_t line = c.line;
      if (read_tag(c, tag))
        game.tags.push_back(tag);
      else
        note_error(r, line, "a tag pair cannot be read");
      skip_blanks(c);
    }
    set_up_board(r);
    const size_t before = c.pos;
    game.moves_at = c.pos - start;
    read_move_text(r, c);
    if (c.pos == before && game.tags.empty()) cursor_step(c);  // never stand still
    // Here * can also mean that no marker was found, so a valid Result tag takes its place.
    if (game.result == "*") {
      const PgnTag* result = tag_find(game, "Result");
      if (result != nullptr && is_result(result->value)) game.result = result->value;
    }
    size_t end = c.pos;
    while (end > start && is_space(text[end - 1])) end--;
    game.raw = text.substr(start, end - start);
    if (game.moves_at > game.raw.size()) game.moves_at = game.raw.size();  // no move text
  }
  return games;
}
