// The evaluation driver: early zero, tempo, opposite bishops, lazy exit, caches, the
// "eval" printout, and colour and file symmetry over many positions.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/eval_test_support.h"

namespace {

// The window runs from -32768 to 32768, so the estimate cannot lie 200 or more outside it. The
// lazy exit is never taken, and the piece and king fields of the breakdown get filled as well.
EvalBreakdown breakdown_of(const Board& board, int thread = 0) {
  EvalBreakdown b;
  eval_run(thread, board, -32768, 32768, &b);
  return b;
}

// Sums that the lazy exit blends: everything before the pieces and the king.
int lazy_estimate(const Board& board, const EvalBreakdown& b) {
  // All terms are kept in White's view; the sign for the side to move comes last.
  const int opening = b.material.opening + b.pst.opening + b.pawns.opening + b.tempo.opening +
                      b.patterns.opening + b.passers.opening;
  const int endgame = b.material.endgame + b.pst.endgame + b.pawns.endgame + b.tempo.endgame +
                      b.patterns.endgame + b.passers.endgame;
  // Phase 0 is pure opening and 256 pure endgame. With opening 100, endgame 40 and phase 64 this
  // gives (192 * 100 + 64 * 40) / 256 = 85. The weighted sum is divided once, because rounding
  // each half separately could differ by a point. The scales play no part here.
  const int value = ((256 - b.game_phase) * opening + b.game_phase * endgame) / 256;
  return board.side == WHITE ? value : -value;
}

std::vector<std::string> test_positions() {
  std::vector<std::string> fens = perft_fens();
  for (const std::string& fen : playout_fens(60, 120, 7)) fens.push_back(fen);
  return fens;
}

TEST(EvalDriver, QueensAloneAreZeroBareKingsAreNot) {
  // Queen against queen has scale 0 for both sides, so even the tempo vanishes.
  EXPECT_EQ(eval_full(board_of("3qk3/8/8/8/8/8/8/3QK3 w - - 0 1")), 0);
  // Tempo 10 in the endgame, scale 2: 10 * 2 / 16.
  EXPECT_EQ(eval_full(board_of("4k3/8/8/8/8/8/8/4K3 w - - 0 1")), 1);
  // The score is from the mover's view and the tempo belongs to the mover, so Black to move gives
  // the same +1.
  EXPECT_EQ(eval_full(board_of("4k3/8/8/8/8/8/8/4K3 b - - 0 1")), 1);
}

TEST(EvalDriver, SideToMoveShiftsTheSumsByTheTempo) {
  const EvalBreakdown w =
      breakdown_of(board_of("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"));
  const EvalBreakdown b =
      breakdown_of(board_of("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 3"));
  // In White's view the tempo is +20 when White moves and -20 when Black moves, a difference of
  // 40; in the endgame it is 10 each way.
  EXPECT_EQ(w.tempo.opening - b.tempo.opening, 40);
  EXPECT_EQ(w.tempo.endgame - b.tempo.endgame, 20);
  EXPECT_EQ(w.material.opening, b.material.opening);
  EXPECT_EQ(w.pieces.opening, b.pieces.opening);
  EXPECT_EQ(w.king.opening, b.king.opening);
}

TEST(EvalDriver, OppositeBishopsHalveOnlyAFullScale) {
  // Pawn difference 2: White's 16 becomes 8, Black's 4 stays.
  EvalBreakdown b = breakdown_of(board_of("2b3k1/7p/8/8/8/8/PPP5/2B3K1 w - - 0 1"));
  EXPECT_EQ(b.scale[WHITE], 8);
  EXPECT_EQ(b.scale[BLACK], 4);
  // Same-coloured bishops: no change.
  b = breakdown_of(board_of("3b2k1/7p/8/8/8/8/PPP5/2B3K1 w - - 0 1"));
  EXPECT_EQ(b.scale[WHITE], 16);
  // Pawn difference 3: no candidate.
  b = breakdown_of(board_of("2b3k1/7p/8/8/8/8/PPPP4/2B3K1 w - - 0 1"));
  EXPECT_EQ(b.scale[WHITE], 16);
}

TEST(EvalDriver, LazyExitOnlyWithEnoughPieces) {
  for (const std::string& fen : test_positions()) {
    SCOPED_TRACE(fen);
    const Board board = board_of(fen);
    const EvalBreakdown b = breakdown_of(board);
    const int full = eval_full(board);
    EXPECT_EQ(full, b.score);
    EXPECT_LE(std::abs(full), SCORE_MATE_BOUND);
    // The bounds are reversed on purpose: any estimate lies far below the first and far above the
    // second, so the exit is taken wherever it is allowed.
    const int cheap = eval_position(0, board, 32768, -32768);
    // With both scales 0 the score is 0 whatever the sums are, so the estimate says nothing about
    // the result.
    if (b.scale[WHITE] == 0 && b.scale[BLACK] == 0) continue;
    if (board.piece_count[WHITE] > 3 && board.piece_count[BLACK] > 3) {
      const int estimate = lazy_estimate(board, b);
      EXPECT_EQ(cheap, estimate);
      // The margin is 200 inclusive, and the estimate itself is returned rather than the bound.
      // For an estimate of 50, the windows -950 to -150 and 250 to 1050 exit early, while -149 to
      // 249 needs the full evaluation.
      EXPECT_EQ(eval_position(0, board, estimate - 1000, estimate - 200), estimate);
      EXPECT_EQ(eval_position(0, board, estimate + 200, estimate + 1000), estimate);
      EXPECT_EQ(eval_position(0, board, estimate - 199, estimate + 199), full);
    } else {
      // With three or fewer on either side, even the reversed window must yield the full score.
      EXPECT_EQ(cheap, full);
    }
  }
}

TEST(EvalDriver, CachesGrowWithoutLosingSlots) {
  eval_test_init();
  // The slots in use are counted rather than assumed, since the number depends on what has been
  // initialised so far.
  int first_empty = 0;
  while (first_empty < EVAL_CACHE_SLOTS && pawn_caches[first_empty].entries) first_empty++;
  ASSERT_GT(first_empty, 0);
  // These addresses are kept to show that later calls neither reallocate nor move a table in use.
  const PawnCacheEntry* pawn0 = pawn_caches[0].entries;
  const MaterialCacheEntry* material0 = material_caches[0].entries;
  // A second first-use initialisation keeps what exists.
  pawn_rank_factor_init();
  eval_caches_init(first_empty);
  EXPECT_EQ(pawn_caches[0].entries, pawn0);
  EXPECT_EQ(material_caches[0].entries, material0);
  // With every slot in use there is no room to test growth.
  if (first_empty == EVAL_CACHE_SLOTS) return;

  // A thread without caches still evaluates correctly.
  const Board board = board_of("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  EXPECT_EQ(eval_full(board, first_empty), eval_full(board, 0));
  // Evaluating must not allocate the tables by itself; only the call below does.
  EXPECT_EQ(material_caches[first_empty].entries, nullptr);

  eval_caches_init(first_empty + 1);
  EXPECT_EQ(pawn_caches[0].entries, pawn0);
  ASSERT_NE(pawn_caches[first_empty].entries, nullptr);
  ASSERT_NE(material_caches[first_empty].entries, nullptr);
  // A mask of size minus one reaches every entry only if the size is a power of two.
  EXPECT_EQ(pawn_caches[first_empty].mask, PAWN_CACHE_SIZE - 1);
  EXPECT_EQ(material_caches[first_empty].mask, MATERIAL_CACHE_SIZE - 1);
  EXPECT_EQ(eval_full(board, first_empty), eval_full(board, 0));
}

TEST(EvalDriver, WarmAndColdCachesAgree) {
  const std::vector<std::string> fens = test_positions();
  const int warm = 1, cold = 2;
  eval_test_init();
  ASSERT_NE(pawn_caches[cold].entries, nullptr);
  std::vector<int> first_pass;
  // The whole list goes through the warm slot first, so the second pass meets entries left by
  // other positions as well as its own.
  for (const std::string& fen : fens) first_pass.push_back(eval_full(board_of(fen), warm));
  for (size_t i = 0; i < fens.size(); i++) {
    SCOPED_TRACE(fens[i]);
    const Board board = board_of(fens[i]);
    // Wiping before each position forces the cold slot to compute everything anew; a zeroed entry
    // must therefore never pass for a valid hit.
    std::memset(static_cast<void*>(pawn_caches[cold].entries), 0, PAWN_CACHE_SIZE * sizeof(PawnCacheEntry));
    std::memset(static_cast<void*>(material_caches[cold].entries), 0,
                MATERIAL_CACHE_SIZE * sizeof(MaterialCacheEntry));
    const int cold_score = eval_full(board, cold);
    EXPECT_EQ(eval_full(board, warm), cold_score);
    EXPECT_EQ(first_pass[i], cold_score);
    EXPECT_EQ(recognize_draw(board, warm), recognize_draw(board, cold));
  }
}

TEST(EvalDriver, PrintEndsWithTheTotalLine) {
  const Board board = board_of("r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1");
  testing::internal::CaptureStdout();
  eval_print(board);
  const std::string out = testing::internal::GetCapturedStdout();
  const int score = eval_full(board);
  // Black is to move here, so White's view is the negated score.
  const std::string last = "total " + std::to_string(score) + " white " + std::to_string(-score) + "\n";
  // Without this check a short output would make the unsigned subtraction below wrap around.
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
  EXPECT_NE(out.find("material"), std::string::npos);
  EXPECT_NE(out.find("passers"), std::string::npos);
}

// Terms that must come out negated (White's view) in the colour-flipped twin.
void expect_mirrored_terms(const EvalBreakdown& a, const EvalBreakdown& b, int sign_opening) {
  // The king is left out of the list because its attack share may legitimately differ; it is
  // compared separately below.
  const EvalPair EvalBreakdown::*terms[] = {
      &EvalBreakdown::material, &EvalBreakdown::pst,     &EvalBreakdown::pawns, &EvalBreakdown::tempo,
      &EvalBreakdown::patterns, &EvalBreakdown::passers, &EvalBreakdown::pieces};
  for (auto term : terms) {
    // The sign is -1 for a colour flip and 1 for a file mirror, and it applies to the endgame half
    // too.
    EXPECT_EQ((a.*term).opening, sign_opening * (b.*term).opening);
    EXPECT_EQ((a.*term).endgame, sign_opening * (b.*term).endgame);
  }
  // Taking out the attack share leaves the part of the king term that has to match exactly.
  EXPECT_EQ(a.king.opening - a.king_attack, sign_opening * (b.king.opening - b.king_attack));
  EXPECT_EQ(a.game_phase, b.game_phase);
}

// The king-zone step lists keep only the first two steps found over all square pairs
// with the same difference, so a mirrored attacker may not find the same steps: where
// the attack share differs, only the final score is exempt from the comparison.
TEST(EvalDriver, ColourFlipAndFileMirrorGiveTheSameScore) {
  int exempt = 0;
  for (const std::string& fen : test_positions()) {
    SCOPED_TRACE(fen);
    const Board board = board_of(fen);
    const EvalBreakdown original = breakdown_of(board);

    const std::string flipped_fen = fen_flip_colours(fen);
    const EvalBreakdown flipped = breakdown_of(board_of(flipped_fen));
    expect_mirrored_terms(original, flipped, -1);
    // Scales belong to a colour, so they change places in the flipped twin but stay put in the
    // file mirror.
    EXPECT_EQ(original.scale[WHITE], flipped.scale[BLACK]);
    EXPECT_EQ(original.scale[BLACK], flipped.scale[WHITE]);
    // The attack share is in White's view, so equal attacks have opposite signs here. The scores
    // need no negation, because the side to move is swapped too.
    if (original.king_attack == -flipped.king_attack)
      EXPECT_EQ(original.score, flipped.score);
    else
      exempt++;

    // Mirroring puts a king from e1 on d1, where castling rights have no meaning, and the rights
    // influence the king's shelter value.
    if (board.castle_rights != 0) continue;
    const EvalBreakdown mirrored = breakdown_of(board_of(fen_mirror_files(fen)));
    expect_mirrored_terms(original, mirrored, 1);
    EXPECT_EQ(original.scale[WHITE], mirrored.scale[WHITE]);
    EXPECT_EQ(original.scale[BLACK], mirrored.scale[BLACK]);
    if (original.king_attack == mirrored.king_attack)
      EXPECT_EQ(original.score, mirrored.score);
    else
      exempt++;
  }
  // The count is reported, not asserted; one position can add two, once for each twin.
  RecordProperty("exempt_from_score_comparison", exempt);
}

}  // namespace
