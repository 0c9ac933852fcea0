// The PGN writer: the export format (the roster first, lines of at most 80 characters).
#include <cstring>

#include "review/pgn.h"

namespace {

// Writes games back as PGN text, reviewed ones rebuilt from their items and the others from their
// raw text. For a reviewed game write_items walks the items, merges in the notes by ply and calls
// itself for variations. Its tokens go through pgn_writer_add, which alone decides on spaces and
// line breaks, using the line_length kept in the PgnLineWriter. Tag lines do not pass through it
// and are not wrapped.
constexpr size_t LINE_LENGTH_MAX = 80;
const char* const ROSTER[] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};
const char* const ROSTER_DEFAULTS[] = {"?", "?", "????.??.??", "?", "?", "?", "*"};

bool black_starts(const PgnGame& game) { return game.start_fen.find(" b ") != std::string::npos; }

std::string move_number_text(const PgnGame& game, int32_t ply, bool white) {
  const int32_t counted = ply + (black_starts(game) ? 1 : 0);
  return std::to_string(game.first_move_number + counted / 2) + (white ? "." : "...");
}

bool ply_is_white(const PgnGame& game, int32_t ply) { return (ply + (black_starts(game) ? 1 : 0)) % 2 == 0; }

void write_items(PgnLineWriter& w, const PgnGame& game, const std::vector<PgnItem>& items,
                 const std::vector<PgnNote>* notes);

// The review's line after the move it replaces, as a variation.
void write_better(PgnLineWriter& w, const PgnGame& game, int32_t ply, const PgnNote& note) {
  // Built as ordinary items so that write_items numbers them: a line for ply 1 opens with 1...
  // when White started at move 1.
  std::vector<PgnItem> line;
  for (size_t i = 0; i < note.better.size(); i++) {
    line.push_back(PgnItem{PGN_MOVE, note.better[i], 0, ply + static_cast<int32_t>(i), 0, {}});
    if (i == 0 && !note.better_eval.empty())
      line.push_back(PgnItem{PGN_COMMENT, note.better_eval, 0, 0, 0, {}});
  }
  pgn_writer_add(w, "(");
  write_items(w, game, line, nullptr);
  pgn_writer_add(w, ")");
}

void write_items(PgnLineWriter& w, const PgnGame& game, const std::vector<PgnItem>& items,
                 const std::vector<PgnNote>* notes) {
  // A White move always gets its number; a Black move needs one at the start of a list and after a
  // comment or variation.
  bool need_number = true;
  const PgnNote* pending = nullptr;  // the better line waits for the move's own comments
  int32_t pending_ply = 0;
  for (size_t i = 0; i < items.size(); i++) {
    const PgnItem& item = items[i];
    switch (item.kind) {
      case PGN_MOVE: {
        if (pending != nullptr) write_better(w, game, pending_ply, *pending);
        pending = nullptr;
        const bool white = ply_is_white(game, item.ply);
        if (white || need_number) pgn_writer_add(w, move_number_text(game, item.ply, white));
        pgn_writer_add(w, item.text);
        need_number = false;
        // Without a note the NAGs that follow are left to the PGN_NAG case.
        if (notes == nullptr || item.ply >= static_cast<int32_t>(notes->size())) break;
        const PgnNote& note = (*notes)[item.ply];
        for (; i + 1 < items.size() && items[i + 1].kind == PGN_NAG; i++) {
          const int nag = items[i + 1].nag;
          // The loop still advances i, so a dropped NAG is not written later either. With note.nag
          // 4, a move's own $1 goes, $14 stays, and $4 is added after it.
          if (note.nag != 0 && nag >= 1 && nag <= 6) continue;
          pgn_writer_add(w, "$" + std::to_string(nag));
        }
        if (note.nag != 0) pgn_writer_add(w, "$" + std::to_string(note.nag));
        if (!note.eval.empty()) {
          pgn_writer_add_comment(w, note.eval);
          need_number = true;
        }
        if (!note.better.empty()) {
          pending = &note;
          pending_ply = item.ply;
        }
        break;
      }
      case PGN_COMMENT:
        pgn_writer_add_comment(w, item.text);
        need_number = true;
        break;
      case PGN_NAG:
        pgn_writer_add(w, "$" + std::to_string(item.nag));
        break;
      case PGN_VARIATION:
        pgn_writer_add(w, "(");
        // No notes are passed: a variation's plies repeat those of the main line and would pick up
        // its notes.
        write_items(w, game, item.variation, nullptr);
        pgn_writer_add(w, ")");
        need_number = true;
        break;
    }
  }
  // The last move has no later move to release its better line.
  if (pending != nullptr) write_better(w, game, pending_ply, *pending);
}

// A brace comment ends at the first }, so one inside the text would turn the rest into move text.
std::string comment_safe(const std::string& text) {
  std::string out = text;
  for (char& ch : out) {
    if (ch == '}') ch = ')';
  }
  return out;
}

}  // namespace

void pgn_writer_add(PgnLineWriter& w, const std::string& token) {
  const bool glue = !w.out.empty() && (w.out.back() == '(' || token == ")");
  if (w.line_length == 0) {
    w.out += token;
    // On a line of 75 a token of 4 makes 80 with its space and stays; on 76 it makes 81 and wraps.
    // Tokens are never split, so a longer one can exceed the limit.
    w.line_length = token.size();
  } else if (w.line_length + (glue ? 0 : 1) + token.size() > LINE_LENGTH_MAX) {
    // A comment's word that starts a line with '[' would read as the next game's tags.
    const std::string lead = !token.empty() && token[0] == '[' ? " " : "";
    w.out += '\n' + lead + token;
    w.line_length = lead.size() + token.size();
  } else {
    if (!glue) w.out += ' ';
    w.out += token;
    w.line_length += token.size() + (glue ? 0 : 1);
  }
}

void pgn_writer_add_comment(PgnLineWriter& w, const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char ch : comment_safe(text)) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += ch;
    }
  }
  if (!word.empty()) words.push_back(word);
  // An empty comment still needs one word to carry both braces, giving {}.
  if (words.empty()) words.push_back("");
  // The braces join the outer words, so no blank stands inside them: [%eval 0.35] becomes the
  // tokens {[%eval and 0.35]}.
  words.front() = "{" + words.front();
  words.back() += "}";
  for (const std::string& each : words) pgn_writer_add(w, each);
}

void pgn_writer_end_line(PgnLineWriter& w) {
  if (w.line_length > 0) w.out += '\n';
  w.line_length = 0;
}

std::string pgn_tag_line(const PgnTag& tag) {
  std::string value;
  for (char ch : tag.value) {
    // read_tag removes these backslashes again.
    if (ch == '"' || ch == '\\') value += '\\';
    if (ch != '\n') value += ch;
  }
  return "[" + tag.name + " \"" + value + "\"]\n";
}

std::vector<PgnTag> pgn_export_tags(const PgnGame& game) {
  std::vector<PgnTag> tags;
  for (int i = 0; i < 7; i++) {
    PgnTag tag{ROSTER[i], ROSTER_DEFAULTS[i]};
    for (const PgnTag& given : game.tags) {
      // When a roster tag is repeated, the last value stands.
      if (given.name == ROSTER[i]) tag.value = given.value;
    }
    // Taken from game.result so that the tag agrees with the marker pgn_write_game puts after the
    // moves.
    if (i == 6) tag.value = game.result;
    tags.push_back(tag);
  }
  for (const PgnTag& given : game.tags) {
    bool roster = false;
    for (const char* name : ROSTER) roster = roster || given.name == name;
    if (!roster) tags.push_back(given);
  }
  return tags;
}

std::string pgn_write_game(const PgnGame& game, const std::vector<PgnTag>& tags, const std::string& head,
                           const std::vector<PgnNote>& notes) {
  std::string out;
  for (const PgnTag& tag : tags) out += pgn_tag_line(tag);
  out += '\n';
  PgnLineWriter w{"", 0};
  if (!head.empty()) pgn_writer_add_comment(w, head);
  write_items(w, game, game.items, &notes);
  pgn_writer_add(w, game.result);
  pgn_writer_end_line(w);
  // The last line is already ended, so this newline makes the empty line between games.
  return out + w.out + '\n';
}

std::string pgn_write_unreviewed(const PgnGame& game) {
  // Blanks after the tags are cut so that exactly one empty line follows; without tags the comment
  // comes first.
  std::string out = game.raw.substr(0, game.moves_at);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  if (!out.empty()) out += "\n\n";
  out += "{Not reviewed: " + comment_safe(game.error) + "}\n";
  // substr throws when moves_at is past the end of raw, which pgn_read_games rules out. closing
  // ends what the text left open, so the next game written is not drawn into it.
  out += game.raw.substr(game.moves_at) + game.closing;
  return out + "\n\n";
}
