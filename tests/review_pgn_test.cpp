// The PGN reader on the forms real files hold and on bad input, SAN written back, and the
// export writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_test_support.h"
#include "review/pgn.h"

namespace {

// The separator goes before each move except the first, so the text has no trailing space and a
// game without moves gives an empty string.
std::string moves_text(const PgnGame& game) {
  std::string text;
  for (Move move : game.moves) text += (text.empty() ? "" : " ") + move_text(move);
  return text;
}

struct ReadCase {
  const char* name;
  const char* pgn;
  const char* moves;  // the main line as the engine writes moves; for a bad game, a part of its error
  // Selects the check: true compares the whole main line with moves, false looks for moves as a
  // substring of the game's error.
  bool ok;
};

// Every game is read on its own and as the second game of a file after a good one.
const ReadCase READ_CASES[] = {
    {"tags in any order, comments, NAGs, suffixes, nested variations",
     "[White \"x\"]\n[Event \"e\"]\n[Result \"*\"]\n\n1. e4 {open; (it)} e5 ; to the end ) {\n2. Nf3!? $1 "
     "(2. Bc4 (2. d4 "
     "exd4) Nf6) 2... Nc6?! $146 3. Bb5 a6 *",
     "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", true},
    {"move numbers glued, bare, with and without dots", "1.e4 1...e5 2 Nf3 2. ... Nc6 3.Bc4 3...Bc5 *",
     "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5", true},
    {"captures without x, with ':' and en passant marks",
     "1. e4 d5 2. ed5 Q:d5 3. Nc3 Qa5 4. d4 e5 5. d5 c5 6. dxc6e.p. *",
     "e2e4 d7d5 e4d5 d8d5 b1c3 d5a5 d2d4 e7e5 d4d5 c7c5 d5c6", true},
    {"disambiguation by file, rank and square",
     "[FEN \"4k3/8/8/Q7/8/8/8/N1N1K2Q w - - 0 1\"]\n\n1. Nab3 Kd7 2. Q5a3 Kc7 3. Qh1e4 *",
     "a1b3 e8d7 a5a3 d7c7 h1e4", true},
    {"promotions with and without '=', to each piece, check marks",
     "[FEN \"7k/P1P1P3/8/8/8/8/8/K7 w - - 0 1\"]\n\n1. a8=Q+ Kh7 2. c8N Kg7 3. e8=R Kf6 4. Rf8+ *",
     "a7a8q h8h7 c7c8n h7g7 e7e8r g7f6 e8f8", true},
    {"long algebraic and lower-case promotion", "1. e2-e4 e7e5 2. Ng1-f3 b8c6 *", "e2e4 e7e5 g1f3 b8c6",
     true},
    {"O-O and 0-0, mate mark, result", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Nf6 4. 0-0 Bc5 5. d3 O-O 1/2-1/2",
     "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 d2d3 e8g8", true},
    {"a set-up position with Black to move",
     "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 40\"]\n\n40... Kd7 41. e4 *", "e8d7 e2e4", true},
    {"Chess960 castling as O-O-O and as the king taking its rook",
     "[Variant \"Chess960\"]\n[FEN \"1r2k2r/8/8/8/8/8/8/1R2K2R w HBhb - 0 1\"]\n\n1. O-O-O Kxh8 *",
     "e1b1 e8h8", true},
    {"CR LF, a byte-order mark and UTF-8 names",
     "\xEF\xBB\xBF[White \"Ja\xC5\x82ow\"]\r\n[Black \"M\xC3\xBCller\"]\r\n\r\n1. d4 {x}\r\nd5 2. c4 1-0\r\n",
     "d2d4 d7d5 c2c4", true},
    {"a move that is not legal", "[Event \"bad\"]\n\n1. e4 e5\n2. Ke3 Nc6 *", "move 2. Ke3 is not legal",
     false},
    {"an ambiguous move", "[FEN \"4k3/8/8/8/8/8/8/N1N1K3 w - - 0 1\"]\n\n1. Nb3 *",
     "move 1. Nb3 is ambiguous", false},
    {"a FEN that cannot be read",
     "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1\"]\n\n1. e4 *", "cannot be read", false},
    {"a FEN with the side that moved in check", "[FEN \"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1\"]\n\n1. Ra2 *",
     "in check", false},
    {"a comment never closed", "1. e4 {never closed e5 2. Nf3 *", "a comment opened here is never closed",
     false},
    {"a variation never closed", "1. e4 e5 (1... c5 2. Nf3 *", "a variation is never closed", false},
    {"a variant that is not chess", "[Variant \"crazyhouse\"]\n\n1. e4 *", "not reviewed", false},
};

TEST(PgnReader, TableOfCases) {
  board_test_init();
  for (const ReadCase& c : READ_CASES) {
    const std::string alone = c.pgn;
    // The neighbours test recovery as well as reading. A case with an unclosed comment or
    // variation must end where the third game's tags begin, or the count of three below would
    // fail.
    const std::string file =
        std::string("[Event \"first\"]\n\n1. d4 d5 *\n\n") + c.pgn + "\n\n[Event \"third\"]\n\n1. c4 e5 *\n";
    for (const bool in_file : {false, true}) {
      const std::vector<PgnGame> games = pgn_read_games(in_file ? file : alone);
      ASSERT_EQ(games.size(), in_file ? 3u : 1u) << c.name;
      const PgnGame& game = games[in_file ? 1 : 0];
      EXPECT_EQ(game.ok, c.ok) << c.name << ": " << game.error;
      if (c.ok)
        EXPECT_EQ(moves_text(game), c.moves) << c.name;
      else
        EXPECT_NE(game.error.find(c.moves), std::string::npos) << c.name << ": " << game.error;
      if (!in_file) continue;
      // A bad game loses nothing around it.
      EXPECT_TRUE(games[0].ok && games[2].ok) << c.name;
      EXPECT_EQ(moves_text(games[2]), "c2c4 e7e5") << c.name;
      // Games are numbered by their place in the file, counting from 1, and a bad game still takes
      // its number.
      EXPECT_EQ(games[2].number, 3) << c.name;
    }
  }
}

// The fields real files get wrong are tidied; the position itself is the board's to judge.
TEST(PgnReader, SetUpFieldsTidiedAndJudgedByTheBoard) {
  board_test_init();
  struct FenCase {
    const char* fen;
    bool chess960;
    const char* outcome;  // the tidied FEN, or a part of the reason it is refused
  };
  const FenCase cases[] = {
      {"4k2r/8/8/8/8/8/8/R3K3 w kqKQ e3", false, "4k2r/8/8/8/8/8/8/R3K3 w Qk - 0 1"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 12 x", false, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 12 1"},
      {"4k3/8/8/8/8/8/8/4K3", false, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"1r2k2r/8/8/8/8/8/8/1R2K2R w KQkq - 0 9", true, "1r2k2r/8/8/8/8/8/8/1R2K2R w HBhb - 0 9"},
      {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", false, "no side to move"},
      {"8/8/8/8/8/8/8/8 w - - 0 1", false, "White has no king"},
      {"4k2P/8/8/8/8/8/8/4K3 w - - 0 1", false, "pawn on the first or last rank"},
      {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", false, "Black, not to move, is in check"},
      {"4k3/8/8/8/8/8/8/4K3X w - - 0 1", false, "malformed at offset 19"},
  };
  for (const FenCase& c : cases) {
    std::string normal, reason;
    int fullmove = 0;
    // The first case shows the tidying: White has a rook on a1 alone and Black on h8 alone, so
    // kqKQ shrinks to Qk; no pawn stands behind e3, so the en passant square becomes a dash; the
    // missing counters become 0 and 1. In the Chess960 case the rights are rewritten as the rooks'
    // files, KQkq to HBhb.
    const bool read = pgn_fen_normalise(c.fen, c.chess960, normal, reason, fullmove);
    if (read)
      EXPECT_EQ(normal, c.outcome) << c.fen;
    else
      EXPECT_NE(reason.find(c.outcome), std::string::npos) << c.fen << ": " << reason;
    // The slash tells the two kinds of outcome apart: a tidied FEN has one between ranks, and none
    // of the expected reasons contains one. A new refusal case must keep its reason free of
    // slashes.
    EXPECT_EQ(read, std::string(c.outcome).find('/') != std::string::npos) << c.fen;
  }
}

TEST(PgnReader, KeepsTagsCommentsVariationsAndTheResult) {
  board_test_init();
  const std::vector<PgnGame> games = pgn_read_games(
      "[Black \"B \\\"q\\\"\"]\n[White \"W\"]\n\n{start} 1. e4 $14 (1. d4 {alt}) e5 { end } 0-1\n");
  ASSERT_EQ(games.size(), 1u);
  const PgnGame& game = games[0];
  EXPECT_EQ(game.result, "0-1");
  ASSERT_EQ(game.tags.size(), 2u);
  // Tags stay in file order, so Black comes first here, and the backslash escapes are removed from
  // the value.
  EXPECT_EQ(game.tags[0].value, "B \"q\"");
  const std::vector<PgnItem>& items = game.items;
  // The six items are the opening comment, e4, the NAG, the variation, e5 and the closing comment.
  // The variation is one item that holds its own list, so d4 and its comment are not counted here.
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].kind, PGN_COMMENT);
  EXPECT_EQ(items[2].kind, PGN_NAG);
  EXPECT_EQ(items[2].nag, 14);
  ASSERT_EQ(items[3].kind, PGN_VARIATION);
  EXPECT_EQ(items[3].variation[0].text, "d4");
  EXPECT_EQ(items[3].variation[0].ply, 0);  // an alternative to the move before it
  // The text between the braces is kept as it stands, blanks included.
  EXPECT_EQ(items[5].text, " end ");
}

TEST(PgnReader, ThousandsOfGamesAndLongGames) {
  board_test_init();
  std::string file;
  for (int i = 0; i < 3000; i++) file += "[Event \"g\"]\n\n1. e4 e5 2. Nf3 1-0\n\n";
  EXPECT_EQ(pgn_read_games(file).size(), 3000u);
  // 800 plies of knights going back and forth: the key history is compacted on the way.
  std::string long_game;
  // Four plies a round, 200 rounds, with no move numbers. The starting position returns after each
  // round, so the reader must go on through repetitions and long stretches without a capture or
  // pawn move.
  for (int i = 0; i < 200; i++) long_game += "Nf3 Nf6 Ng1 Ng8 ";
  const std::vector<PgnGame> games = pgn_read_games(long_game + "*");
  ASSERT_EQ(games.size(), 1u);
  EXPECT_TRUE(games[0].ok);
  EXPECT_EQ(games[0].moves.size(), 800u);
}

TEST(PgnSan, WritesTheStandardForm) {
  struct Case {
    const char* fen;
    const char* move;
    const char* san;
  };
  // The cases climb through the disambiguation steps: the file is enough for Nab3, while the rooks
  // share a file and need the rank. For Qa1b2 the queen on a3 shares the file and the one on c1
  // the rank, so the whole square is written. The last case shows that an en passant capture
  // carries no extra mark.
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/N1N1K3 w - - 0 1", "a1b3", "Nab3"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a1b2", "Qa1b2"},
      {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", "axb8=Q+"},
      {"rnbqkbnr/ppppp2p/5p2/6p1/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3", "d1h5", "Qh5#"},
      {"r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1", "e1g1", "O-O"},
      {"r3k3/8/8/8/8/8/8/4K2R b Kq - 0 1", "e8c8", "O-O-O"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", "exd6"},
  };
  // Each case runs both ways: the move must be written as the given SAN, and that SAN must be read
  // back as the same move on the same board.
  for (const Case& c : cases) {
    auto board = board_from(c.fen);
    const Move move = text_to_move(c.move, *board);
    EXPECT_EQ(san_write_move(*board, move), c.san) << c.fen;
    bool ambiguous = false;
    EXPECT_EQ(san_read_move(*board, c.san, ambiguous), move) << c.san;
  }
}

TEST(PgnWriter, ExportFormAndBadGamesWrittenBack) {
  board_test_init();
  std::string moves;
  for (int i = 0; i < 30; i++) moves += "Nf3 {a comment long enough to wrap the lines} Nf6 Ng1 Ng8 ";
  const std::vector<PgnGame> games = pgn_read_games("[Round \"3\"]\n[Event \"E\"]\n[ECO \"A00\"]\n\n" +
                                                    moves + "*\n\n[Event \"bad\"]\n\n1. e4 {x\n");
  ASSERT_EQ(games.size(), 2u);
  const std::string out = pgn_write_game(games[0], pgn_export_tags(games[0]), "head", {});
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The input has Round before Event and no Site or Date; the export puts them in standard
  // order and fills the gaps with question marks.
  EXPECT_EQ(out.rfind("[Event \"E\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"3\"]\n", 0), 0u) << out;
  EXPECT_NE(out.find("[Result \"*\"]\n[ECO \"A00\"]\n\n{head} 1. Nf3 {a comment"), std::string::npos) << out;
  EXPECT_NE(out.find("1... Nf6"), std::string::npos);  // a Black move after a comment is numbered
  size_t start = 0;
  // The length leaves out the line feed. The text has to end with one: then start lands on
  // out.size() after the last line and the loop stops.
  while (start < out.size()) {
    const size_t end = out.find('\n', start);
    EXPECT_LE(end - start, 80u) << out.substr(start, end - start);
    start = end + 1;
  }
  const std::string back = pgn_write_unreviewed(games[1]);
  EXPECT_EQ(
      back,
      "[Event \"bad\"]\n\n{Not reviewed: line 9: a comment opened here is never closed}\n1. e4 {x}\n\n");
}

// Inputs the fuzz target found faults with.
TEST(PgnWriter, FaultsTheFuzzerFound) {
  board_test_init();
  // A bad game of tags alone, blanks after them: nothing of it to write back past its end.
  const std::vector<PgnGame> tags_only = pgn_read_games("[Event \"x\"]\n[Bad\n  \n");
  ASSERT_EQ(tags_only.size(), 1u);
  EXPECT_EQ(pgn_write_unreviewed(tags_only[0]),
            "[Event \"x\"]\n[Bad\n\n{Not reviewed: line 2: a tag pair cannot be read}\n\n\n");
  // A comment's word that the wrapping puts at the start of a line is not the next game's tags.
  const std::vector<PgnGame> games =
      pgn_read_games("1. e4 ;" + std::string(70, 'w') + " [Event \"y\"]\n1... e5 *");
  // The length of 70 forces the wrap: "1. e4 {" takes 7 characters and the run of w brings the
  // line to 77, so "[Event" no longer fits within 80 and moves to the start of the next line.
  ASSERT_EQ(games.size(), 1u);
  const std::string out = pgn_write_game(games[0], pgn_export_tags(games[0]), "", {});
  // Reading the output again is the real check: a bracket taken for a tag would split the game in
  // two or lose e5.
  const std::vector<PgnGame> again = pgn_read_games(out);
  ASSERT_EQ(again.size(), 1u) << out;
  EXPECT_TRUE(again[0].ok) << again[0].error;
  EXPECT_EQ(again[0].moves, games[0].moves);
}

}  // namespace
