// Evaluation driver: per-thread caches, the order of the terms, blend, scales and sign;
// and the "eval" command's breakdown, filled by the same run.
#include "eval/eval.h"

#include <algorithm>
#include <cstring>

#include "board/board.h"
#include "eval/eval_internal.h"
#include "shell/io.h"

// Indexed by thread and used without locks, so no two running threads may share an index. Before
// allocation the entries are null and probes compute every time.
MaterialCache material_caches[EVAL_CACHE_SLOTS];
PawnCache pawn_caches[EVAL_CACHE_SLOTS];

namespace {

constexpr EvalPair TEMPO = {20, 10};
constexpr int LAZY_MARGIN = 200;
// Mobility and king safety matter only with at least three pieces besides the king.
constexpr int LAZY_MIN_PIECES = 3;
constexpr int FULL_SCALE = 16;

// Phase 0 gives the opening score and 256 the endgame score. Opening 40, endgame 80 and phase 64
// give (192 * 40 + 64 * 80) / 256 = 50. Division truncates toward zero, so mirrored scores stay
// exact negatives.
int blend(int opening, int endgame, int phase) { return ((256 - phase) * opening + phase * endgame) / 256; }

void breakdown_store(EvalPair& slot, int opening, int endgame) { slot = {opening, endgame}; }

// A cache keeps its entries once it has them, so a second first use finds them again.
template <typename Entry>
void cache_allocate(EvalCache<Entry>& cache, uint32_t size) {
  if (cache.entries != nullptr) return;
  const size_t bytes = size * sizeof(Entry);
  auto* entries = static_cast<Entry*>(my_malloc(bytes));
  // Zeroed memory makes every slot read as empty, because a key check of 0 marks one.
  std::memset(static_cast<void*>(entries), 0, bytes);
  // The mask only reaches every slot when size is a power of two, as 256 and 16384 are.
  cache = {entries, size, size - 1};
}

}  // namespace

void eval_caches_init(int count) {
  if (count > EVAL_CACHE_SLOTS) count = EVAL_CACHE_SLOTS;
  for (int i = 0; i < count; i++) {
    cache_allocate(pawn_caches[i], PAWN_CACHE_SIZE);
    cache_allocate(material_caches[i], MATERIAL_CACHE_SIZE);
  }
}

int eval_run(int thread, const Board& board, int alpha, int beta, EvalBreakdown* breakdown) {
  const MaterialCacheEntry material = material_probe(thread, board);
  // A solved ending scores by its distance. Bishop and knight against the king is a decided
  // win, relative to this node as the table keeps decided scores; the search counts it from
  // the root, so along every shortest way the score stays the same whatever the depth of the
  // leaf, and any longer way scores less. Queen against rook is an ordinary score below any
  // queen against the lone king, so that taking the rook always scores more; ordinary scores
  // do not count the height, or entries from the search before would score a move behind.
  // The "eval" command shows the terms as well.
  if (!breakdown && material.material_class >= CLASS_KBNK) {
    const bool kbnk = material.material_class == CLASS_KBNK || material.material_class == CLASS_KKBN;
    const bool kqkr = material.material_class == CLASS_KQKR || material.material_class == CLASS_KRKQ;
    const int plies = kbnk ? kbnk_table_distance(board) : kqkr ? kqkr_table_distance(board) : -1;
    if (plies >= 0) {
      const int strong =
          material.material_class == CLASS_KBNK || material.material_class == CLASS_KQKR ? WHITE : BLACK;
      const int score = kbnk ? KBNK_SOLVED_SCORE - DECIDED_LOSS_PER_PLY * plies
                             : KQKR_SOLVED_SCORE - KQKR_SOLVED_PER_PLY * plies;
      return board.side == strong ? score : -score;
    }
  }
  int opening = material.score_opening + board.pst_opening;
  int endgame = material.score_endgame + board.pst_endgame;
  int scale[2] = {material.scale[WHITE], material.scale[BLACK]};

  const PawnCacheEntry pawns = pawn_probe(thread, board);
  opening += pawns.score_opening;
  endgame += pawns.score_endgame;
  if (breakdown) {
    *breakdown = {};
    breakdown_store(breakdown->material, material.score_opening, material.score_endgame);
    breakdown_store(breakdown->pst, board.pst_opening, board.pst_endgame);
    breakdown_store(breakdown->pawns, pawns.score_opening, pawns.score_endgame);
    breakdown->game_phase = material.game_phase;
  }

  draw_scale_adjust(board, material, pawns, scale);
  if (scale[WHITE] == 0 && scale[BLACK] == 0) return 0;

  const int sign = board.side == WHITE ? 1 : -1;
  opening += sign * TEMPO.opening;
  endgame += sign * TEMPO.endgame;

  int pattern_opening = 0, pattern_endgame = 0;
  pattern_terms(board, pattern_opening, pattern_endgame);
  int passer_opening = 0, passer_endgame = 0;
  passer_terms(board, pawns, passer_opening, passer_endgame);
  opening += pattern_opening + passer_opening;
  endgame += pattern_endgame + passer_endgame;

  const int phase = material.game_phase;
  if (!breakdown && board.piece_count[WHITE] > LAZY_MIN_PIECES &&
      board.piece_count[BLACK] > LAZY_MIN_PIECES) {
    const int estimate = sign * blend(opening, endgame, phase);
    if (estimate - LAZY_MARGIN >= beta || estimate + LAZY_MARGIN <= alpha) return estimate;
  }

  EvalPair pieces, king;
  piece_and_king_terms(board, material, pawns, pieces, king);
  const int piece_opening = pieces.opening, piece_endgame = pieces.endgame;
  const int king_opening = king.opening, king_attack = king.endgame;
  opening += piece_opening + king_opening;
  endgame += piece_endgame;

  int value = blend(opening, endgame, phase);
  // The classes with a mating drive come last in the class list.
  const int mating = material.material_class >= CLASS_KBNK ? mating_term(board, material.material_class) : 0;
  value += mating;
  if ((material.draw_flags & DRAW_FLAG_OPPOSITE_BISHOPS) &&
      !squares_same_colour(board.piece_list[WHITE][1], board.piece_list[BLACK][1]))
    for (int& s : scale)
      if (s == FULL_SCALE) s = FULL_SCALE / 2;
  const int blended = value;
  if (value > 0)
    value = value * scale[WHITE] / FULL_SCALE;
  else if (value < 0)
    value = value * scale[BLACK] / FULL_SCALE;
  if (value > SCORE_MATE_BOUND) value = SCORE_MATE_BOUND;
  if (value < -SCORE_MATE_BOUND) value = -SCORE_MATE_BOUND;

  if (breakdown) {
    breakdown_store(breakdown->tempo, sign * TEMPO.opening, sign * TEMPO.endgame);
    breakdown_store(breakdown->patterns, pattern_opening, pattern_endgame);
    breakdown_store(breakdown->passers, passer_opening, passer_endgame);
    breakdown_store(breakdown->pieces, piece_opening, piece_endgame);
    breakdown_store(breakdown->king, king_opening, 0);
    breakdown_store(breakdown->mating, mating, mating);
    breakdown->king_attack = king_attack;
    breakdown->scale[WHITE] = scale[WHITE];
    breakdown->scale[BLACK] = scale[BLACK];
    breakdown->blended = blended;
    breakdown->white_score = value;
    breakdown->score = sign * value;
  }
  return sign * value;
}

// Passing no breakdown is what permits the lazy exit, so the result may be an estimate outside the
// window.
int eval_position(int thread, const Board& board, int alpha, int beta) {
  return eval_run(thread, board, alpha, beta, nullptr);
}

void eval_print(const Board& board) {
  EvalBreakdown b;
  const int score = eval_run(0, board, -32768, 32768, &b);
  const int white = board.side == WHITE ? score : -score;
  struct Row {
    const char* name;
    const EvalPair* pair;
  };
  const Row rows[] = {{"material", &b.material}, {"piece-square", &b.pst},  {"pawns", &b.pawns},
                      {"tempo", &b.tempo},       {"patterns", &b.patterns}, {"passers", &b.passers},
                      {"pieces", &b.pieces},     {"king", &b.king},         {"mating", &b.mating}};
  EvalPair sum = {0, 0};
  uci_write_line("%-14s %8s %8s", "term", "opening", "endgame");
  for (const Row& row : rows) {
    uci_write_line("%-14s %8d %8d", row.name, row.pair->opening, row.pair->endgame);
    sum.opening += row.pair->opening;
    sum.endgame += row.pair->endgame;
  }
  uci_write_line("%-14s %8d %8d", "sum", sum.opening, sum.endgame);
  uci_write_line("%-14s %8d", "king attack", b.king_attack);
  uci_write_line("%-14s %8d %8d", "scales w/b", b.scale[WHITE], b.scale[BLACK]);
  uci_write_line("%-14s %8d", "phase", b.game_phase);
  uci_write_line("%-14s %8d", "blended", b.blended);
  uci_write_line("%-14s %8d %8d", "score w/stm", white, score);
  // A solved ending scores by its distance in place of the terms above.
  const int plies = std::max(kbnk_table_distance(board), kqkr_table_distance(board));
  if (plies >= 0) {
    uci_write_line("%-14s %8d", "solved plies", plies);
    const int solved = eval_position(0, board, -SCORE_MATE, SCORE_MATE);
    uci_write_line("total %d white %d", solved, board.side == WHITE ? solved : -solved);
    return;
  }
  uci_write_line("total %d white %d", score, white);
}
