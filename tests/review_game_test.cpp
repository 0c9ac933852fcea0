// The review of whole games: a queen given away is a blunder with the better move given, the
// records and the summary agree, and the accuracy formulas keep their shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board_test_support.h"
#include "book/book.h"
#include "review/review.h"
#include "shell/shell.h"

namespace {

// Each test passes its own ReviewOptions, so the fields are filled on every call, before the early
// return. The engine setup below it is shared by the whole process and runs once, for whichever
// test calls first.
void review_ready(ReviewOptions& options) {
  static bool ready = false;
  options.nodes = 20000;
  options.threads = 1;
  options.hash_mb = 16;
  if (ready) return;
  ready = true;
  option_table_reset();
  board_test_init();
  thread_count = 1;
  review_engine_setup(options);
}

TEST(ReviewGame, HangingQueenIsABlunderWithTheBetterMove) {
  ReviewOptions options;
  review_ready(options);
  const std::vector<PgnGame> games =
      pgn_read_games("[White \"W\"]\n[Black \"B\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Qh4 4. Nxh4 1-0\n");
  ASSERT_EQ(games.size(), 1u);
  ASSERT_TRUE(games[0].ok);
  const GameReview review = review_game(games[0], options, nullptr, nullptr);
  // Seven plies give eight expected values, since the positions before the first move and after
  // the last both count. The sizes are asserted because the indexing below relies on them; index 5
  // is Black's third move.
  ASSERT_EQ(review.moves.size(), 7u);
  ASSERT_EQ(review.expected_white.size(), 8u);
  const MoveJudgement& queen = review.moves[5];
  EXPECT_EQ(queen.san, "Qh4");
  EXPECT_EQ(queen.verdict, VERDICT_BLUNDER);
  EXPECT_GE(queen.fall, FALL_BLUNDER);
  EXPECT_NE(queen.best_san, "Qh4");
  ASSERT_FALSE(queen.line_san.empty());
  EXPECT_EQ(queen.line_san[0], queen.best_san);
  EXPECT_EQ(review.moves[6].verdict, VERDICT_NONE);  // taking the queen is right
  EXPECT_EQ(review.sides[BLACK].blunders, 1);
  EXPECT_LT(review.sides[BLACK].accuracy, review.sides[WHITE].accuracy);

  const std::string pgn = review_write_pgn(games[0], review);
  // In PGN, $4 marks a blunder. The better move is looked for in a variation numbered 3... as
  // well, because it replaces Qh4 instead of answering it.
  EXPECT_NE(pgn.find("3... Qh4 $4 {[%eval"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("(3... " + queen.best_san + " {[%eval"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("[Annotator \"Sorrelwick"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("Black: accuracy"), std::string::npos) << pgn;
}

TEST(ReviewGame, ForcedMovesAndMatesAreNotJudged) {
  ReviewOptions options;
  review_ready(options);
  // 2. g4 is a blunder that allows mate; 2... Qh4# ends the game.
  const std::vector<PgnGame> games = pgn_read_games("1. f3 e5 2. g4 Qh4# 0-1\n");
  const GameReview review = review_game(games[0], options, nullptr, nullptr);
  ASSERT_EQ(review.moves.size(), 4u);
  EXPECT_EQ(review.moves[2].verdict, VERDICT_BLUNDER);
  EXPECT_EQ(review.moves[3].san, "Qh4#");
  EXPECT_TRUE(review.moves[3].score_white.mate);
  EXPECT_DOUBLE_EQ(review.expected_white.back(), 0.0);
  // A single legal reply (the king's step out of check) is forced.
  const std::vector<PgnGame> forced =
      pgn_read_games("[FEN \"4k3/8/8/8/8/8/P2q4/K7 b - - 0 1\"]\n\n1... Qd1+ 2. Kb2 *\n");
  const GameReview forced_review = review_game(forced[0], options, nullptr, nullptr);
  ASSERT_EQ(forced_review.moves.size(), 2u);
  // The queen on d1 covers b1 and White's own pawn stands on a2, which leaves Kb2 as the single
  // legal move.
  EXPECT_EQ(forced_review.moves[1].verdict, VERDICT_FORCED);
}

// Polyglot entries, big-endian: key, move (to | from << 6), weight, learn.
void book_write(const char* path, std::vector<std::pair<uint64_t, uint16_t>> entries) {
  // Polyglot books are searched by key, so entries must ascend by key; comparing pairs orders them
  // by key first, then by move.
  std::sort(entries.begin(), entries.end());
  std::FILE* file = std::fopen(path, "wb");
  ASSERT_NE(file, nullptr);
  for (const auto& [key, move] : entries) {
    unsigned char bytes[16] = {};
    for (int i = 0; i < 8; i++) bytes[i] = static_cast<unsigned char>(key >> (56 - 8 * i));
    bytes[8] = static_cast<unsigned char>(move >> 8);
    bytes[9] = static_cast<unsigned char>(move);
    bytes[11] = 1;
    std::fwrite(bytes, 1, sizeof bytes, file);
  }
  std::fclose(file);
}

TEST(ReviewGame, BookMovesAreMarkedNotJudged) {
  ReviewOptions options;
  review_ready(options);
  const char path[] = "review_test_book.bin";
  const uint64_t start = board_from(START_FEN)->key_full;
  const uint64_t after_e4 =
      board_from("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1")->key_full;
  // With a1 as 0, e2 is square 12 and e4 square 28, so the first move is 28 + 12 * 64 = 796,
  // written as bytes 0x03 and 0x1C.
  book_write(path, {{start, 28 | 12 << 6}, {after_e4, 36 | 52 << 6}});  // e2e4, then e7e5
  book_open(path);
  const std::vector<PgnGame> games = pgn_read_games("1. e4 e5 2. Nf3 *\n");
  const GameReview review = review_game(games[0], options, nullptr, nullptr);
  // The open book is state outside this test, so it is closed and its file removed before the
  // assertions: a failing ASSERT returns at once and would skip the cleanup.
  book_close();
  std::remove(path);
  ASSERT_EQ(review.moves.size(), 3u);
  EXPECT_EQ(review.moves[0].verdict, VERDICT_BOOK);
  EXPECT_EQ(review.moves[1].verdict, VERDICT_BOOK);
  EXPECT_NE(review.moves[2].verdict, VERDICT_BOOK);
  EXPECT_EQ(review.sides[WHITE].judged, 1);
}

TEST(ReviewGame, VerdictThresholdsAndAccuracyShape) {
  EXPECT_EQ(review_verdict(0.5, 0.45, 0.05), VERDICT_NONE);
  EXPECT_EQ(review_verdict(0.5, 0.4, 0.10), VERDICT_INACCURACY);
  EXPECT_EQ(review_verdict(0.5, 0.3, 0.20), VERDICT_MISTAKE);
  EXPECT_EQ(review_verdict(0.5, 0.2, 0.30), VERDICT_BLUNDER);
  // Still won, or lost before the move: no mistake for a fall.
  EXPECT_EQ(review_verdict(1.0, 0.96, 0.04), VERDICT_NONE);
  // The fall of 0.30 is passed on its own and does not match 0.99 to 0.96. It was a blunder from
  // 0.5 above, so here the first two values must decide the verdict.
  EXPECT_EQ(review_verdict(0.99, 0.96, 0.30), VERDICT_NONE);
  EXPECT_EQ(review_verdict(0.04, 0.0, 0.30), VERDICT_NONE);
  EXPECT_NEAR(review_move_accuracy(0.0), 100.0, 0.01);
  // A fall of 0.10 gives about 63.58. At no fall the same formula gives 99.9999, hence the wider
  // tolerance above; at 1.0 it would give about -1.84, so the result has to be held at 0.
  EXPECT_NEAR(review_move_accuracy(0.10), 103.1668 * std::exp(-0.4354) - 3.1669, 1e-9);
  EXPECT_EQ(review_move_accuracy(1.0), 0.0);
  const std::vector<double> flat(11, 0.5);
  const std::vector<int32_t> plies = {0, 2, 4, 6, 8};
  EXPECT_NEAR(review_game_accuracy({100, 100, 100, 100, 100}, flat, plies), 100.0, 1e-9);
  // The harmonic half makes one bad move weigh more than the plain mean would.
  const double one_bad = review_game_accuracy({100, 100, 100, 100, 0}, flat, plies);
  // The plain mean of these five is 80, and a purely harmonic mean would drop to 0 with the zero
  // in it. The blend must land strictly between.
  EXPECT_LT(one_bad, 80.0);
  EXPECT_GT(one_bad, 0.0);
}

}  // namespace
