// The review of one game: the engine's own search on every position, the verdicts from the
// fall in expected score, and the accuracy.
#include "review/review.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/board.h"
#include "book/book.h"
#include "eval/syzygy.h"
#include "search/records.h"
#include "search/search.h"
#include "search/ttable.h"
#include "shell/go.h"
#include "shell/output.h"
#include "shell/shell.h"

namespace {

// Lichess's curve of a move's accuracy from the fall in win percentage, taken whole.
constexpr double ACCURACY_SCALE = 103.1668;
constexpr double ACCURACY_DECAY = 0.04354;
constexpr double ACCURACY_OFFSET = 3.1669;
// Its volatility weights: the spread of the win percentage over a window of the game.
constexpr int VOLATILITY_WINDOW_MIN = 2;
constexpr int VOLATILITY_WINDOW_MAX = 8;
constexpr double VOLATILITY_WEIGHT_MIN = 0.5;
constexpr double VOLATILITY_WEIGHT_MAX = 12.0;
// A fall that would make a mistake is measured again with this much more search.
constexpr int CONFIRM_LIMIT_FACTOR = 4;
constexpr int CONFIRM_DEPTH_EXTRA = 2;

void syzygy_note_to_stderr(const char* text) { std::fprintf(stderr, "review: Syzygy: %s\n", text); }

double expected_of(const WinDrawLoss& wdl) { return (wdl.win + wdl.draw / 2.0) / 1000.0; }

// The game's earlier positions are forgotten: the search scores a position met once before as
// a draw, which the rules make only of the third time, and a game's own line (a study's
// tries, a player's checks to gain time) returns to positions that are not drawn.
void board_at_ply(const PgnGame& game, int ply, Board& board) {
  board_from_fen(board, game.start_fen.c_str(), game.chess960);
  for (int i = 0; i < ply; i++) {
    UndoRecord undo;
    board_play_move(board, game.moves[i], undo);
    board_compact_history(board);
  }
  for (int i = 0; i < board.key_top; i++) board.key_history[i] = 0;
}

// The line a search reported, read back move by move as long as each is legal.
std::vector<Move> line_from_text(const Board& root, const char* text) {
  std::vector<Move> line;
  Board board = root;
  const char* p = text;
  while (*p != '\0' && static_cast<int>(line.size()) < BETTER_LINE_PLIES) {
    while (*p == ' ') p++;
    char token[8] = {};
    size_t length = 0;
    while (p[length] != '\0' && p[length] != ' ' && length < 7) length++;
    if (length == 0) break;
    std::memcpy(token, p, length);
    p += length;
    const Move move = text_to_move(token, board);
    MoveList legal;
    movegen_legal(board, legal);
    bool found = false;
    for (int i = 0; i < legal.count; i++) found = found || legal.moves[i] == move;
    if (!found) break;
    UndoRecord undo;
    board_play_move(board, move, undo);
    board_compact_history(board);
    line.push_back(move);
  }
  return line;
}

// `only`, when given, is the one root move searched (as "go searchmoves").
PositionEval search_position(const Board& board, const ReviewOptions& options, Move only = MOVE_NONE) {
  PositionEval eval{false, 0, 0, {0, 1000, 0}, 0.5, MOVE_NONE, {}};
  Board copy = board;
  MoveList legal;
  movegen_legal(copy, legal);
  eval.legal_count = legal.count;
  if (legal.count == 0) {
    eval.terminal = true;
    const bool mated = square_attacked_by(board, board.side ^ 1, board.piece_list[board.side][0]);
    eval.score = mated ? -SCORE_MATE : 0;
    eval.wdl = mated ? WinDrawLoss{0, 0, 1000} : WinDrawLoss{0, 1000, 0};
    eval.expected = expected_of(eval.wdl);
    return eval;
  }
  driver_clear_search_state();
  if (options.depth > 0) {
    search_limits.depth_capped = true;
    search_limits.depth_cap = options.depth;
  }
  int64_t nodes = options.nodes;
  if (nodes == 0 && options.depth == 0 && options.movetime_ms == 0) nodes = REVIEW_NODES_DEFAULT;
  search_limits.node_limit = static_cast<uint64_t>(nodes);
  if (options.movetime_ms > 0) {
    search_limits.clock_limited = true;
    search_limits.soft_time = options.movetime_ms / 1000.0;
    search_limits.hard_time = options.movetime_ms / 1000.0;
  }
  if (only != MOVE_NONE) {
    search_limits.root_restricted = true;
    search_limits.root_moves.count = 1;
    search_limits.root_moves.moves[0] = only;
  }
  SearchSettings settings = shell_search_settings();
  settings.unattended = true;
  settings.own_book = false;
  settings.lines = 1;
  settings.strength_elo = 0;
  settings.show_wdl = false;
  driver_run_search(board, settings);
  const OutputLine* row = report_result_row();
  if (row == nullptr) return eval;
  eval.score = row->score;
  eval.best = row->move;
  eval.line = line_from_text(board, row->pv_text);
  if (eval.line.empty() || eval.line[0] != eval.best) eval.line.assign(1, eval.best);
  eval.wdl = wdl_from_any_score(eval.score, wdl_material(board));
  eval.expected = expected_of(eval.wdl);
  return eval;
}

// The limit of a search that checks a fall: CONFIRM_LIMIT_FACTOR times the nodes and the
// time, CONFIRM_DEPTH_EXTRA plies more.
ReviewOptions options_deeper(const ReviewOptions& options) {
  ReviewOptions deeper = options;
  if (deeper.nodes == 0 && deeper.depth == 0 && deeper.movetime_ms == 0) deeper.nodes = REVIEW_NODES_DEFAULT;
  deeper.nodes *= CONFIRM_LIMIT_FACTOR;
  deeper.movetime_ms *= CONFIRM_LIMIT_FACTOR;
  if (deeper.depth > 0) deeper.depth = std::min(deeper.depth + CONFIRM_DEPTH_EXTRA, DRIVER_MAX_DEPTH);
  return deeper;
}

WinDrawLoss wdl_for_white(const WinDrawLoss& wdl, int side) {
  return side == WHITE ? wdl : WinDrawLoss{wdl.loss, wdl.draw, wdl.win};
}

// The engine's own move text: castling as the king's two steps, or in Chess960 as the king
// taking its rook, as UCI has it.
std::string move_uci(Move move) {
  char text[8];
  move_write_text(move, text, sizeof text);
  return text;
}

// The child's score seen from its parent: a mate is one ply further away there.
int score_one_ply_up(int score) {
  if (score >= SCORE_MATE_BOUND) return -score + 1;
  if (score <= -SCORE_MATE_BOUND) return -score - 1;
  return -score;
}

// The Polyglot form of a move: castling as the king taking its rook, promotions 1..4.
uint16_t book_form(const Board& board, Move move) {
  int to = move_to_index(move);
  const int from = move_from_index(move);
  if (move_is_castle(move) && !board.chess960) to = (to > from) ? from + 3 : from - 4;
  int promotion = move_is_promotion(move) ? ((move >> 12) & 3) + 1 : 0;
  return static_cast<uint16_t>(to | (from << 6) | (promotion << 12));
}

bool move_in_book(const Board& board, Move move) {
  if (book_entry_count() == 0 || board.chess960) return false;
  const uint64_t count = book_entry_count();
  const uint16_t wanted = book_form(board, move);
  for (uint64_t n = book_find_first(board.key_full); n < count; n++) {
    BookEntry entry;
    read_entry(entry, n);
    if (entry.key != board.key_full) break;
    if (entry.move == wanted) return true;
  }
  return false;
}

}  // namespace

void review_engine_setup(const ReviewOptions& options) {
  option_assign("OwnBook", "false");
  option_assign("Hash", std::to_string(options.hash_mb).c_str());
  if (options.threads > 0) {
    option_assign("Threads", std::to_string(options.threads).c_str());
    threads_configure(true);
  }
  if (!options.syzygy.empty()) {
    option_assign("SyzygyPath", options.syzygy.c_str());
    const SyzygyLoad load = syzygy_load(options.syzygy.c_str(), syzygy_note_to_stderr);
    std::fprintf(stderr, "review: Syzygy: %d WDL tables, up to %d men\n", load.wdl_tables, load.largest);
  }
  shell_first_use_init();
  if (!options.book.empty()) book_open(options.book.c_str());
}

double review_move_accuracy(double fall) {
  const double accuracy = ACCURACY_SCALE * std::exp(-ACCURACY_DECAY * 100.0 * fall) - ACCURACY_OFFSET;
  return accuracy < 0 ? 0 : accuracy > 100 ? 100 : accuracy;
}

double review_game_accuracy(const std::vector<double>& accuracies, const std::vector<double>& expected_white,
                            const std::vector<int32_t>& plies) {
  if (accuracies.empty()) return 100.0;
  const int positions = static_cast<int>(expected_white.size());
  int window = positions / 10;
  window = window < VOLATILITY_WINDOW_MIN   ? VOLATILITY_WINDOW_MIN
           : window > VOLATILITY_WINDOW_MAX ? VOLATILITY_WINDOW_MAX
                                            : window;
  double weighted = 0, weights = 0, inverse = 0;
  for (size_t i = 0; i < accuracies.size(); i++) {
    // The spread of White's win percentage over the window that ends after this move.
    int last = plies[i] + 1;
    if (last >= positions) last = positions - 1;
    int first = last - window + 1;
    if (first < 0) first = 0;
    double mean = 0;
    for (int p = first; p <= last; p++) mean += 100.0 * expected_white[p];
    mean /= last - first + 1;
    double variance = 0;
    for (int p = first; p <= last; p++) variance += std::pow(100.0 * expected_white[p] - mean, 2);
    double weight = std::sqrt(variance / (last - first + 1));
    weight = weight < VOLATILITY_WEIGHT_MIN   ? VOLATILITY_WEIGHT_MIN
             : weight > VOLATILITY_WEIGHT_MAX ? VOLATILITY_WEIGHT_MAX
                                              : weight;
    weighted += weight * accuracies[i];
    weights += weight;
    inverse += 1.0 / (accuracies[i] < 1.0 ? 1.0 : accuracies[i]);
  }
  const double harmonic = static_cast<double>(accuracies.size()) / inverse;
  return (weighted / weights + harmonic) / 2.0;
}

Verdict review_verdict(double before, double after, double fall) {
  if (after >= EXPECTED_DECIDED || before <= 1.0 - EXPECTED_DECIDED) return VERDICT_NONE;
  if (fall >= FALL_BLUNDER) return VERDICT_BLUNDER;
  if (fall >= FALL_MISTAKE) return VERDICT_MISTAKE;
  if (fall >= FALL_INACCURACY) return VERDICT_INACCURACY;
  return VERDICT_NONE;
}

GameReview review_game(const PgnGame& game, const ReviewOptions& options, void (*done)(void* context),
                       void* context) {
  // Each game from an empty table, as after ucinewgame: a game's review does not depend on
  // which games came before it in the file.
  ttable_wipe(thread_count);
  const int count = static_cast<int>(game.moves.size());
  std::vector<PositionEval> evals(count + 1);
  std::vector<int> sides(count + 1);
  Board board;
  for (int ply = count; ply >= 0; ply--) {
    board_at_ply(game, ply, board);
    sides[ply] = board.side;
    evals[ply] = search_position(board, options);
    // A forced move's position is worth what its one move leads to: that position was
    // searched fully, where the search of a single move stops early.
    if (evals[ply].legal_count == 1 && ply < count) {
      const PositionEval& next = evals[ply + 1];
      evals[ply].score = score_one_ply_up(next.score);
      evals[ply].wdl = WinDrawLoss{next.wdl.loss, next.wdl.draw, next.wdl.win};
      evals[ply].expected = 1.0 - next.expected;
    }
    if (done != nullptr) done(context);
  }

  GameReview review;
  for (int ply = 0; ply <= count; ply++) {
    const double e = evals[ply].expected;
    review.expected_white.push_back(sides[ply] == WHITE ? e : 1.0 - e);
  }
  std::vector<double> accuracies[2];
  std::vector<int32_t> plies[2];
  double falls[2] = {0, 0};
  for (int side = 0; side < 2; side++) review.sides[side] = SideSummary{100.0, 0, 0, 0, 0.0, 0};
  for (int ply = 0; ply < count; ply++) {
    board_at_ply(game, ply, board);
    const Move move = game.moves[ply];
    const PositionEval& before = evals[ply];
    const PositionEval& after = evals[ply + 1];
    const int side = board.side;
    MoveJudgement j;
    j.ply = ply;
    j.san = san_write_move(board, move);
    j.uci = move_uci(move);
    j.score_white = review_white_score(after.score, side ^ 1);
    j.wdl_white = wdl_for_white(after.wdl, side ^ 1);
    j.expected = 1.0 - after.expected;
    j.fall = move == before.best ? 0.0 : before.expected - j.expected;
    if (j.fall < 0) j.fall = 0;
    double judged_before = before.expected, judged_after = j.expected;
    // The two positions were searched apart, to different depths and with different tables,
    // and a tactic at the edge of the limit makes a fall that is not there or hides one: a
    // fall that would give a verdict is measured again from the position before, the best
    // move and the move played each searched deeper as its only root move, and that fall
    // stands, whether larger or smaller, so that no verdict rests on the first searches alone.
    if (j.fall >= FALL_INACCURACY && before.legal_count > 1) {
      const ReviewOptions deeper = options_deeper(options);
      const PositionEval best = search_position(board, deeper, before.best);
      const PositionEval played = search_position(board, deeper, move);
      const double fall = best.expected - played.expected;
      j.fall = fall < 0 ? 0 : fall;
      judged_before = best.expected;
      judged_after = played.expected;
    }
    j.best_score_white = review_white_score(before.score, side);
    if (before.legal_count == 1)
      j.verdict = VERDICT_FORCED;
    else if (move_in_book(board, move))
      j.verdict = VERDICT_BOOK;
    else
      j.verdict = review_verdict(judged_before, judged_after, j.fall);
    j.accuracy = review_move_accuracy(j.fall);
    if (before.best != MOVE_NONE) {
      j.best_san = san_write_move(board, before.best);
      j.best_uci = move_uci(before.best);
      Board walk = board;
      for (Move m : before.line) {
        j.line_san.push_back(san_write_move(walk, m));
        j.line_uci.push_back(move_uci(m));
        UndoRecord undo;
        board_play_move(walk, m, undo);
        board_compact_history(walk);
      }
    }
    if (j.verdict != VERDICT_FORCED && j.verdict != VERDICT_BOOK) {
      SideSummary& summary = review.sides[side];
      summary.judged++;
      summary.inaccuracies += j.verdict == VERDICT_INACCURACY;
      summary.mistakes += j.verdict == VERDICT_MISTAKE;
      summary.blunders += j.verdict == VERDICT_BLUNDER;
      falls[side] += j.fall;
      accuracies[side].push_back(j.accuracy);
      plies[side].push_back(ply);
    }
    review.moves.push_back(j);
  }
  for (int side = 0; side < 2; side++) {
    SideSummary& summary = review.sides[side];
    summary.mean_fall = summary.judged > 0 ? falls[side] / summary.judged : 0.0;
    summary.accuracy = review_game_accuracy(accuracies[side], review.expected_white, plies[side]);
  }
  return review;
}
