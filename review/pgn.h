// Game review: the PGN reader and writer, SAN, and the review of a game by the engine's search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/types.h"

// ---- What the reader keeps of a game ----------------------------------------------------
struct PgnTag {
  std::string name;
  std::string value;
};

enum PgnItemKind { PGN_MOVE, PGN_COMMENT, PGN_NAG, PGN_VARIATION };

// One element of the move text. Moves of the main line carry their Move and their ply;
// variations keep their moves as written and are never played.
struct PgnItem {
  PgnItemKind kind;
  std::string text;  // SAN as written (suffix annotations removed), or a comment's body
  int32_t nag;
  int32_t ply;  // plies from the game's start position before this move
  Move move;
  std::vector<PgnItem> variation;
};

struct PgnGame {
  int32_t number;  // 1 for the first game of the file
  int32_t line;    // of the game's first character
  std::vector<PgnTag> tags;
  std::vector<PgnItem> items;  // the main line with its comments, NAGs and variations
  std::string result;          // the termination marker, "*" when the text has none
  std::string raw;             // the game's text as it came
  size_t moves_at;             // where its move text starts in raw
  std::string closing;         // what closes a comment or variation the text left open
  // Set up by the reader: where the moves start and whether they all read.
  std::string start_fen;  // the FEN the board was set from (the standard start when none)
  bool chess960;
  int32_t first_move_number;
  bool ok;
  std::string error;        // why the game is not reviewed: "line 12: move 7... Nxe5 is not legal"
  std::vector<Move> moves;  // the main line
};

// Splits text into games and reads each one; a game that fails keeps its raw text and its
// error. A byte-order mark, CR LF line ends and any bytes are accepted.
std::vector<PgnGame> pgn_read_games(const std::string& text);

// ---- FEN and SAN -------------------------------------------------------------------------
// The FEN of a SetUp/FEN tag checked and brought to the form the board's reader accepts:
// false with a reason when no position can be made from it. Never ends the process.
bool pgn_fen_normalise(const std::string& fen, bool chess960, std::string& normal, std::string& reason,
                       int& fullmove);
// The legal move a SAN text names (every form the reader accepts), or MOVE_NONE; ambiguous
// is set when more than one legal move fits.
Move san_read_move(Board& board, const std::string& text, bool& ambiguous);
// Standard SAN with check and mate marks.
std::string san_write_move(Board& board, Move move);

// ---- Writing -----------------------------------------------------------------------------
// Words and braces filled into lines of at most 80 characters.
struct PgnLineWriter {
  std::string out;
  size_t line_length;
};
void pgn_writer_add(PgnLineWriter& writer, const std::string& token);
void pgn_writer_add_comment(PgnLineWriter& writer, const std::string& text);
void pgn_writer_end_line(PgnLineWriter& writer);
std::string pgn_tag_line(const PgnTag& tag);
// What the review adds after a move of the main line.
struct PgnNote {
  std::string eval;                 // "[%eval 0.35]", empty for none
  int32_t nag;                      // the verdict's NAG, 0 for none; it replaces the move's own $1..$6
  std::vector<std::string> better;  // a better line in SAN, its first move in place of this one
  std::string better_eval;
};
// A reviewed game in export format: tags (the roster first), the review's comment before
// the first move, and each main-line move's note (indexed by ply).
std::string pgn_write_game(const PgnGame& game, const std::vector<PgnTag>& tags, const std::string& head,
                           const std::vector<PgnNote>& notes);
// The seven-tag roster first, in its order, then the other tags as they came.
std::vector<PgnTag> pgn_export_tags(const PgnGame& game);
// A game that was not reviewed: its text as it came, a comment saying why after the tags.
std::string pgn_write_unreviewed(const PgnGame& game);
