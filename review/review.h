// Game review: every position of a game searched, each move judged by the fall in its mover's
// expected score, the game written back annotated, with a graph and one JSON record per move.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/types.h"
#include "review/pgn.h"
#include "shell/wdl.h"

// Verdict thresholds: the fall in the mover's expected score (win + draw / 2, 0..1).
constexpr double FALL_INACCURACY = 0.10;
constexpr double FALL_MISTAKE = 0.20;
constexpr double FALL_BLUNDER = 0.30;
// A position this sure for one side is won or lost beyond doubt: a move that keeps the win,
// or one made in a lost position, is not called a mistake.
constexpr double EXPECTED_DECIDED = 0.95;
constexpr int BETTER_LINE_PLIES = 8;

constexpr int64_t REVIEW_NODES_DEFAULT = 400000;

struct ReviewOptions {
  int32_t depth = 0;  // 0: none
  int64_t nodes = 0;  // 0: none; with no limit at all the default node count
  int32_t movetime_ms = 0;
  int32_t threads = 0;  // 0: the engine's own choice
  int32_t hash_mb = 64;
  std::string syzygy;
  std::string book;                            // a Polyglot book whose moves are marked as book
  std::vector<std::pair<int, int>> game_sets;  // ranges of game numbers; empty: every game
  std::string input;                           // "-" for standard input
  std::string output;                          // empty: standard output
  std::string graphs;                          // a folder for game-N.svg, empty: none
  std::string json;                            // a file for the records, empty: none
  bool progress = false;
};

enum Verdict {
  VERDICT_NONE,
  VERDICT_INACCURACY,
  VERDICT_MISTAKE,
  VERDICT_BLUNDER,
  VERDICT_FORCED,
  VERDICT_BOOK
};

// What the search found in one position, from its side to move's view.
struct PositionEval {
  bool terminal;  // no legal move
  int32_t score;  // centipawns or a mate score
  int32_t legal_count;
  WinDrawLoss wdl;
  double expected;
  Move best;
  std::vector<Move> line;
};

// A score as the PGN and the records show it: White's view, centipawns or moves to mate.
struct SideScore {
  bool mate;
  int32_t value;
};

// One move of the main line, judged.
struct MoveJudgement {
  int32_t ply;
  std::string san;
  std::string uci;
  SideScore score_white;  // after the move
  WinDrawLoss wdl_white;
  double expected;  // the mover's after the move
  double fall;
  Verdict verdict;
  double accuracy;  // of the move, 0..100
  std::string best_san;
  std::string best_uci;
  std::vector<std::string> line_san;
  std::vector<std::string> line_uci;
  SideScore best_score_white;  // before the move, the best line's
};

struct SideSummary {
  double accuracy;
  int32_t inaccuracies, mistakes, blunders;
  double mean_fall;
  int32_t judged;
};

struct GameReview {
  std::vector<MoveJudgement> moves;
  SideSummary sides[2];
  std::vector<double> expected_white;  // of every position, White's view, the start included
};

// The engine set up from the options (threads, table, tables): once per process.
void review_engine_setup(const ReviewOptions& options);
// Every position searched from the last back, so that the table carries what a later
// position taught to the ones before it. `done` is called after each position.
GameReview review_game(const PgnGame& game, const ReviewOptions& options, void (*done)(void* context),
                       void* context);

// The formulas of the accuracy: a move's from its fall, a side's from its moves.
double review_move_accuracy(double fall);
double review_game_accuracy(const std::vector<double>& accuracies, const std::vector<double>& expected_white,
                            const std::vector<int32_t>& plies);
Verdict review_verdict(double before, double after, double fall);

// The outputs.
std::string review_write_pgn(const PgnGame& game, const GameReview& review);
std::string review_write_json(const PgnGame& game, const GameReview& review);
std::string review_write_svg(const PgnGame& game, const GameReview& review);
// A side to move's score in White's view; its "[%eval ...]" text.
SideScore review_white_score(int32_t score, int side);
std::string review_eval_text(const SideScore& score);

// `sorrelwick review`: every game of the input reviewed; the exit status.
int review_run(const ReviewOptions& options);
