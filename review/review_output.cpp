// What a review writes: the annotated PGN, one JSON record per move, and an SVG graph.
#include <cmath>
#include <cstdio>

#include "review/review.h"
#include "shell/output.h"

namespace {

// Turns a finished GameReview into text: an annotated PGN, JSON lines and an SVG graph. The three
// writers only read the game and the review and hand back a string, so the caller decides where it
// goes. Scores reach them already in White's view, and the small helpers format numbers and escape
// text for the target format. The writers rely on the review's order: one judgement per move
// played, and one expected score per position with the start first, so the position after a move
// sits one place further on than the move's ply.
const char* const VERDICT_NAMES[] = {"", "inaccuracy", "mistake", "blunder", "forced", "book"};
const int VERDICT_NAGS[] = {0, 6, 2, 4, 0, 0};

constexpr int GRAPH_WIDTH = 800;
constexpr int GRAPH_HEIGHT = 300;
constexpr int GRAPH_MARGIN = 40;

// The first tag of that name wins. A tag that is present but empty comes back empty; `absent` is
// used only when no tag matches.
std::string tag_value(const PgnGame& game, const char* name, const char* absent) {
  for (const PgnTag& tag : game.tags) {
    if (tag.name == name) return tag.value;
  }
  return absent;
}

// snprintf cuts the text to the buffer, so a very large value loses digits instead of overrunning
// it.
std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string side_text(const SideSummary& s) {
  return "accuracy " + fixed(s.accuracy, 1) + ", inaccuracies " + std::to_string(s.inaccuracies) +
         ", mistakes " + std::to_string(s.mistakes) + ", blunders " + std::to_string(s.blunders) +
         ", mean fall " + fixed(s.mean_fall, 3);
}

// Quotes the text as well as escaping it, so callers add no quotation marks of their own.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  // Unsigned on purpose: with a signed char the bytes of a UTF-8 character would be negative, fall
  // under the 0x20 test and be escaped one by one.
  for (unsigned char ch : text) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", ch);
      out += escape;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

std::string json_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); i++) {
    if (i > 0) out += ',';
    out += json_string(items[i]);
  }
  return out + "]";
}

// The key tells the unit: a mate in three for Black gives {"mate":-3}, while {"cp":-3} is three
// hundredths of a pawn.
std::string json_score(const SideScore& s) {
  if (s.mate) return "{\"mate\":" + std::to_string(s.value) + "}";
  return "{\"cp\":" + std::to_string(s.value) + "}";
}

// Text for an XML attribute or element: the five special characters escaped, and bytes
// that cannot stand in XML left out.
std::string xml_text(const std::string& text) {
  // One pass over the input, so the ampersand of an entity just added is not escaped again.
  // Control bytes other than the tab, line breaks included, are dropped.
  std::string out;
  for (unsigned char ch : text) {
    if (ch == '&')
      out += "&amp;";
    else if (ch == '<')
      out += "&lt;";
    else if (ch == '>')
      out += "&gt;";
    else if (ch == '"')
      out += "&quot;";
    else if (ch == '\'')
      out += "&apos;";
    else if (ch >= 0x20 || ch == '\t')
      out += static_cast<char>(ch);
  }
  // Bytes that do not form UTF-8 would make the file unreadable: keep ASCII then.
  bool valid = true;
  for (size_t i = 0; i < out.size() && valid;) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    // The leading bits of the first byte give the length of the sequence: 110 for two bytes, 1110
    // for three, 11110 for four. A stray continuation byte gets 0. The Latin-1 byte 0xE9 claims
    // three bytes, and fails below unless two continuation bytes follow.
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > out.size()) valid = false;
    // Each further byte of a sequence must start with the bits 10.
    for (size_t k = 1; valid && k < length; k++) valid = (static_cast<unsigned char>(out[i + k]) >> 6) == 2;
    i += length == 0 ? 1 : length;
  }
  if (valid) return out;
  std::string ascii;
  // One bad sequence sends the whole text here, so well-formed accented letters elsewhere in it
  // are lost too, one "?" per byte.
  for (char ch : out) ascii += static_cast<unsigned char>(ch) < 0x80 ? ch : '?';
  return ascii;
}

}  // namespace

SideScore review_white_score(int32_t score, int side) {
  // Both ends are inclusive, and the test has to come before the sign is turned, since
  // score_to_mate_moves takes the side to move's score. With Black to move, 150 centipawns become
  // -150 for White.
  const bool mate = score >= SCORE_MATE_BOUND || score <= -SCORE_MATE_BOUND;
  // Mates count in moves from the side to move's view, then turn to White's.
  const int value = mate ? score_to_mate_moves(score) : score;
  return SideScore{mate, side == WHITE ? value : -value};
}

// Centipawns are shown as pawns with two decimals: -150 gives "[%eval -1.50]".
std::string review_eval_text(const SideScore& s) {
  if (s.mate) return "[%eval #" + std::to_string(s.value) + "]";
  return "[%eval " + fixed(s.value / 100.0, 2) + "]";
}

std::string review_write_pgn(const PgnGame& game, const GameReview& review) {
  // Runs parallel to review.moves: note i belongs to move i, and a field left untouched keeps its
  // default.
  std::vector<PgnNote> notes(review.moves.size());
  for (size_t i = 0; i < review.moves.size(); i++) {
    const MoveJudgement& j = review.moves[i];
    // back() needs a non-empty SAN, so every judgement must carry one.
    PgnNote& note = notes[i];
    // A mated or stalemated position has no evaluation to draw.
    const bool mate_given = j.san.back() == '#';
    if (!mate_given) note.eval = review_eval_text(j.score_white);
    note.nag = VERDICT_NAGS[j.verdict];
    // Inaccuracies get their mark but no better line. The line's evaluation is that of the
    // position before the move, while note.eval is that of the position after it.
    if ((j.verdict == VERDICT_MISTAKE || j.verdict == VERDICT_BLUNDER) && !j.line_san.empty()) {
      note.better = j.line_san;
      note.better_eval = review_eval_text(j.best_score_white);
    }
  }
  std::vector<PgnTag> tags = pgn_export_tags(game);
  bool annotator = false;
  // Works on the exported copy of the tags, so the game itself stays as read. An existing
  // annotator is kept and the program's name added after a semicolon; without one the tag is
  // created.
  for (PgnTag& tag : tags) {
    if (tag.name != "Annotator") continue;
    tag.value += "; Sorrelwick 1.0 beta";
    annotator = true;
  }
  if (!annotator) tags.push_back(PgnTag{"Annotator", "Sorrelwick 1.0 beta"});
  const std::string head = "Sorrelwick review. White: " + side_text(review.sides[WHITE]) +
                           ". Black: " + side_text(review.sides[BLACK]) + ".";
  return pgn_write_game(game, tags, head, notes);
}

// One object per line, so records of several games can simply be written one after another. The
// score and wdl fields are White's view, but "expected" and "fall" belong to the player who moved.
std::string review_write_json(const PgnGame& game, const GameReview& review) {
  std::string out;
  for (const MoveJudgement& j : review.moves) {
    // The stored ply counts from 0, the written one from 1. A move without a verdict gets null,
    // not an empty string.
    out += "{\"game\":" + std::to_string(game.number) + ",\"start_fen\":" + json_string(game.start_fen) +
           ",\"ply\":" + std::to_string(j.ply + 1) + ",\"san\":" + json_string(j.san) +
           ",\"uci\":" + json_string(j.uci) + ",\"score\":" + json_score(j.score_white) + ",\"wdl\":[" +
           std::to_string(j.wdl_white.win) + "," + std::to_string(j.wdl_white.draw) + "," +
           std::to_string(j.wdl_white.loss) + "],\"expected\":" + fixed(j.expected, 4) +
           ",\"fall\":" + fixed(j.fall, 4) + ",\"verdict\":" +
           (j.verdict == VERDICT_NONE ? std::string("null") : json_string(VERDICT_NAMES[j.verdict])) +
           ",\"accuracy\":" + fixed(j.accuracy, 1) + ",\"best\":" + json_string(j.best_san) +
           ",\"best_uci\":" + json_string(j.best_uci) + ",\"best_score\":" + json_score(j.best_score_white) +
           ",\"line\":" + json_list(j.line_san) + ",\"line_uci\":" + json_list(j.line_uci) + "}\n";
  }
  return out;
}

std::string review_write_svg(const PgnGame& game, const GameReview& review) {
  const int plot_width = GRAPH_WIDTH - 2 * GRAPH_MARGIN, plot_height = GRAPH_HEIGHT - 2 * GRAPH_MARGIN;
  const size_t points = review.expected_white.size();
  // Spreads the points evenly over the 720 units between the margins: with 41 points, number 20
  // lies at 40 + 720 * 20 / 40 = 400. A single point stays at the left margin, which also avoids
  // dividing by zero.
  auto x_of = [&](size_t i) {
    return GRAPH_MARGIN + (points > 1 ? plot_width * static_cast<double>(i) / (points - 1) : 0.0);
  };
  // SVG counts y downward, so the expectation is turned over: 1 maps to 40, 0.5 to 150 and 0 to
  // 260.
  auto y_of = [&](double e) { return GRAPH_MARGIN + plot_height * (1.0 - e); };
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(GRAPH_WIDTH) + "\" height=\"" +
         std::to_string(GRAPH_HEIGHT) + "\" viewBox=\"0 0 " + std::to_string(GRAPH_WIDTH) + " " +
         std::to_string(GRAPH_HEIGHT) + "\" font-family=\"sans-serif\" font-size=\"13\">\n";
  // Escaped once here, since the names go into both the title and the caption.
  const std::string white = xml_text(tag_value(game, "White", "White"));
  const std::string black = xml_text(tag_value(game, "Black", "Black"));
  out += "<title>" + white + " - " + black + " " + xml_text(game.result) + "</title>\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(GRAPH_WIDTH) + "\" height=\"" +
         std::to_string(GRAPH_HEIGHT) + "\" fill=\"#ffffff\"/>\n";
  out += "<rect x=\"" + std::to_string(GRAPH_MARGIN) + "\" y=\"" + std::to_string(GRAPH_MARGIN) +
         "\" width=\"" + std::to_string(plot_width) + "\" height=\"" + std::to_string(plot_height) +
         "\" fill=\"#404040\"/>\n";
  // White's share below the curve, light; Black's above it, dark.
  std::string area = "M" + fixed(x_of(0), 1) + "," + fixed(y_of(0), 1);
  std::string curve;
  for (size_t i = 0; i < points; i++) {
    const std::string point = fixed(x_of(i), 1) + "," + fixed(y_of(review.expected_white[i]), 1);
    area += " L" + point;
    curve += (i ? " " : "") + point;
  }
  area += " L" + fixed(x_of(points - 1), 1) + "," + fixed(y_of(0), 1) + " Z";
  out += "<path d=\"" + area + "\" fill=\"#f0f0f0\"/>\n";
  out += "<line x1=\"" + std::to_string(GRAPH_MARGIN) + "\" y1=\"" + fixed(y_of(0.5), 1) + "\" x2=\"" +
         std::to_string(GRAPH_MARGIN + plot_width) + "\" y2=\"" + fixed(y_of(0.5), 1) +
         "\" stroke=\"#909090\" stroke-dasharray=\"4 4\"/>\n";
  out += "<polyline points=\"" + curve + "\" fill=\"none\" stroke=\"#2060c0\" stroke-width=\"2\"/>\n";
  for (const MoveJudgement& j : review.moves) {
    if (j.verdict != VERDICT_MISTAKE && j.verdict != VERDICT_BLUNDER) continue;
    // Entry 0 is the starting position, so the move of ply 0 is marked at point 1, the position it
    // led to.
    const size_t i = static_cast<size_t>(j.ply) + 1;
    // A title inside a shape is shown by browsers as its tooltip.
    out += "<circle cx=\"" + fixed(x_of(i), 1) + "\" cy=\"" + fixed(y_of(review.expected_white[i]), 1) +
           "\" r=\"5\" fill=\"" + (j.verdict == VERDICT_BLUNDER ? "#d02020" : "#e08020") + "\"><title>" +
           xml_text(j.san) + (j.verdict == VERDICT_BLUNDER ? "?? " : "? ") + VERDICT_NAMES[j.verdict] +
           ", best " + xml_text(j.best_san) + "</title></circle>\n";
  }
  out += "<text x=\"" + std::to_string(GRAPH_MARGIN) + "\" y=\"24\">" + white + " (White) accuracy " +
         fixed(review.sides[WHITE].accuracy, 1) + " - " + black + " (Black) accuracy " +
         fixed(review.sides[BLACK].accuracy, 1) + " - " + xml_text(game.result) + "</text>\n";
  out += "<text x=\"" + std::to_string(GRAPH_MARGIN) + "\" y=\"" + std::to_string(GRAPH_HEIGHT - 14) +
         "\">Expected score for White, move by move; red: blunders, orange: mistakes</text>\n";
  out += "</svg>\n";
  return out;
}
