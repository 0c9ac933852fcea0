// Material balance, game phase, material classes and draw scales, with the per-thread cache.
#include <cstdlib>

#include "board/board.h"
#include "eval/eval_internal.h"

namespace {

// [pawn, knight, bishop, rook, queen]
constexpr EvalPair MATERIAL_VALUE[5] = {{80, 90}, {325, 325}, {325, 325}, {500, 500}, {975, 975}};
constexpr int IMBALANCE_BONUS = 30;  // pieces against pawns favour the pieces
constexpr int BISHOP_PAIR_BONUS = 50;
// The full set adds up to 24: eight minors at 1, four rooks at 2 and two queens at 4.
constexpr int PHASE_UNITS = 24;  // knight and bishop 1, rook 2, queen 4 of the full set

// Men of one colour by type; kings are never counted.
struct SideCount {
  int pawns, knights, bishops, rooks, queens;
  int pieces() const { return knights + bishops + rooks + queens; }
  int men() const { return pawns + pieces(); }
  int minors() const { return knights + bishops; }
  // In units of a rook, so weight() comes to 1 for a minor, 2 for a rook and 4 for a queen, the
  // same scale as the game phase.
  int major() const { return rooks + 2 * queens; }
  int weight() const { return minors() + 2 * major(); }
};

SideCount side_count(const Board& board, int colour) {
  // Adding the colour to a white kind selects that colour's count. The initialiser below is
  // positional and must follow the field order of SideCount.
  const int32_t* k = board.kind_count;
  return {k[KIND_WHITE_PAWN + colour], k[KIND_WHITE_KNIGHT + colour], k[KIND_WHITE_BISHOP + colour],
          k[KIND_WHITE_ROOK + colour], k[KIND_WHITE_QUEEN + colour]};
}

// The single man of a side that has exactly one: 'P', 'N', 'B', 'R' or 'Q'.
char single_man(const SideCount& c) {
  // Valid only when men() is 1: a side without men would fall through to 'Q'.
  if (c.pawns) return 'P';
  if (c.knights) return 'N';
  if (c.bishops) return 'B';
  if (c.rooks) return 'R';
  return 'Q';
}

// The order matters: queen against pawn and pawn against queen are separate classes. A pair
// missing from the table, such as queen against bishop, gets CLASS_NONE.
uint8_t class_one_against_one(char white, char black) {
  struct Pair {
    char white, black;
    uint8_t material_class;
  };
  static constexpr Pair PAIRS[] = {
      {'Q', 'Q', CLASS_KQKQ}, {'Q', 'P', CLASS_KQKP}, {'P', 'Q', CLASS_KPKQ}, {'R', 'R', CLASS_KRKR},
      {'R', 'P', CLASS_KRKP}, {'P', 'R', CLASS_KPKR}, {'B', 'B', CLASS_KBKB}, {'B', 'P', CLASS_KBKP},
      {'P', 'B', CLASS_KPKB}, {'N', 'N', CLASS_KNKN}, {'N', 'P', CLASS_KNKP}, {'P', 'N', CLASS_KPKN},
      {'Q', 'R', CLASS_KQKR}, {'R', 'Q', CLASS_KRKQ},
  };
  for (const Pair& p : PAIRS)
    if (p.white == white && p.black == black) return p.material_class;
  return CLASS_NONE;
}

uint8_t class_lone_man(char man, uint8_t bishop, uint8_t knight, uint8_t pawn) {
  if (man == 'B') return bishop;
  if (man == 'N') return knight;
  if (man == 'P') return pawn;
  return CLASS_NONE;  // a lone rook or queen wins: no class
}

uint8_t material_class_of(const SideCount& w, const SideCount& b) {
  const int wm = w.men(), bm = b.men();
  if (wm == 0 && bm == 0) return CLASS_KK;
  if (wm == 0 && bm == 1) return class_lone_man(single_man(b), CLASS_KKB, CLASS_KKN, CLASS_KKP);
  if (wm == 1 && bm == 0) return class_lone_man(single_man(w), CLASS_KBK, CLASS_KNK, CLASS_KPK);
  if (wm == 1 && bm == 1) return class_one_against_one(single_man(w), single_man(b));
  // Two men that fit none of these pairs, such as two knights, match no later test either and end
  // at CLASS_NONE.
  if (wm == 0 && bm == 2) {
    if (b.bishops == 1 && b.knights == 1) return CLASS_KKBN;
    if (b.bishops == 1 && b.pawns == 1) return CLASS_KKBP;
    if (b.knights == 1 && b.pawns == 1) return CLASS_KKNP;
  }
  if (wm == 2 && bm == 0) {
    if (w.bishops == 1 && w.knights == 1) return CLASS_KBNK;
    if (w.bishops == 1 && w.pawns == 1) return CLASS_KBPK;
    if (w.knights == 1 && w.pawns == 1) return CLASS_KNPK;
  }
  if (wm == 1 && bm == 2) {
    if (w.rooks == 1 && b.rooks == 1 && b.pawns == 1) return CLASS_KRKRP;
    if (w.bishops == 1 && b.bishops == 1 && b.pawns == 1) return CLASS_KBKBP;
  }
  if (wm == 2 && bm == 1) {
    if (w.rooks == 1 && w.pawns == 1 && b.rooks == 1) return CLASS_KRPKR;
    if (w.bishops == 1 && w.pawns == 1 && b.bishops == 1) return CLASS_KBPKB;
  }
  return CLASS_NONE;
}

uint8_t draw_flags_of(const SideCount& w, const SideCount& b, uint8_t material_class) {
  uint8_t flags = 0;
  const bool heavy_or_pawns = w.queens + b.queens + w.rooks + b.rooks + w.pawns + b.pawns > 0;
  if (!heavy_or_pawns) {
    // Without pawns, rooks and queens, this covers bare kings, a single minor on the board, or a
    // bishop each.
    if (w.minors() + b.minors() <= 1 || material_class == CLASS_KBKB) flags |= DRAW_FLAG_DRAWISH;
  } else if (material_class == CLASS_KPK || material_class == CLASS_KKP || material_class == CLASS_KBPK ||
             material_class == CLASS_KKBP) {
    flags |= DRAW_FLAG_DRAWISH;
  }
  const bool bishops_only = w.knights + w.rooks + w.queens + b.knights + b.rooks + b.queens == 0 &&
                            w.bishops == 1 && b.bishops == 1;
  // Only counts are compared here, not the colours of the bishops' squares. Three pawns against
  // one still sets the flag, four against one does not.
  if (bishops_only && std::abs(w.pawns - b.pawns) <= 2) flags |= DRAW_FLAG_OPPOSITE_BISHOPS;
  return flags;
}

// How much of a winning score a side keeps, in sixteenths, when it has few pawns.
int scale_of(const SideCount& x, const SideCount& opp) {
  if (x.pawns == 0) {
    // A lone minor cannot mate.
    if (x.weight() == 1) return 0;
    // Two knights cannot force mate on a bare king, but an enemy pawn leaves the defender a move
    // instead of stalemate, so a sixteenth is kept.
    if (x.weight() == 2 && x.knights == 2) return opp.weight() == 0 && opp.pawns >= 1 ? 1 : 0;
    // Must come before the next test, which would also match (2 - 1 = 1, no major) and return 2.
    if (x.weight() == 2 && x.bishops == 2 && opp.weight() == 1 && opp.knights == 1) return 8;
    // Rook against bishop is 2 - 1 = 1 and keeps 2 sixteenths; queen against rook is 4 - 2 = 2 and
    // keeps all 16.
    if (x.weight() - opp.weight() <= 1 && x.major() <= 2) return 2;
    return 16;
  }
  if (x.pawns == 1) {
    // The opponent's weight once it has given a piece for the last pawn. With rook and pawn
    // against rook and knight, w is 3 - 1 = 2, the difference is 0 and the scale is 8; against a
    // rook alone, w is 0, the difference is 2 and the scale stays 16.
    int w;
    if (opp.minors() > 0)
      w = opp.weight() - 1;  // the defender gives up a minor for the pawn
    else if (opp.rooks > 0)
      w = opp.weight() - 2;
    else
      return 16;
    if (x.weight() == 1) return 4;
    if (x.weight() == 2 && x.knights == 2) return 4;
    if (x.weight() - w <= 1 && x.major() <= 2) return 8;
  }
  return 16;
}

uint8_t side_flags_of(const SideCount& x, const SideCount& opp) {
  uint8_t flags = 0;
  // True for bare pawns as well, since no bishop is required.
  const bool bishops_pawns = x.men() == x.pawns + x.bishops && x.pawns >= 1;
  if (bishops_pawns) flags |= SIDE_FLAG_BISHOPS_PAWNS;
  if (bishops_pawns && x.bishops <= 1 && opp.pieces() >= 1) flags |= SIDE_FLAG_ONE_BISHOP_PAWNS;
  if (x.men() == 2 && x.knights == 1 && x.pawns == 1 && opp.pieces() >= 1) flags |= SIDE_FLAG_KNIGHT_PAWN;
  if (opp.queens >= 1 && opp.pieces() >= 2) flags |= SIDE_FLAG_KING_SAFETY;
  return flags;
}

// The opening values serve both phases because each piece has equal opening and endgame values in
// the table. Pawns differ, so material_compute adds them separately.
int piece_material(const SideCount& c) {
  return MATERIAL_VALUE[1].opening * c.knights + MATERIAL_VALUE[2].opening * c.bishops +
         MATERIAL_VALUE[3].opening * c.rooks + MATERIAL_VALUE[4].opening * c.queens;
}

}  // namespace

MaterialCacheEntry material_compute(const Board& board) {
  const SideCount w = side_count(board, WHITE), b = side_count(board, BLACK);
  MaterialCacheEntry e{};
  e.material_class = material_class_of(w, b);
  // Needs the class set just above.
  e.draw_flags = draw_flags_of(w, b, e.material_class);
  e.side_flags[WHITE] = side_flags_of(w, b);
  e.side_flags[BLACK] = side_flags_of(b, w);
  e.scale[WHITE] = static_cast<uint8_t>(scale_of(w, b));
  e.scale[BLACK] = static_cast<uint8_t>(scale_of(b, w));
  // Overrides the scales just computed, which would be 2 for each side, so it has to follow them.
  if (e.material_class == CLASS_KQKQ || e.material_class == CLASS_KRKR) e.scale[WHITE] = e.scale[BLACK] = 0;

  int units = PHASE_UNITS - (w.minors() + b.minors()) - 2 * (w.rooks + b.rooks) - 4 * (w.queens + b.queens);
  // Promotions can bring more pieces than the full set.
  if (units < 0) units = 0;
  // Rounded to nearest, from 0 with the full set to 256 with no pieces. With only the queens gone,
  // 8 units give (2048 + 12) / 24 = 85.
  e.game_phase = static_cast<int16_t>((units * 256 + PHASE_UNITS / 2) / PHASE_UNITS);

  const int vw = piece_material(w), vb = piece_material(b);
  int opening = MATERIAL_VALUE[0].opening * (w.pawns - b.pawns) + vw - vb;
  int endgame = MATERIAL_VALUE[0].endgame * (w.pawns - b.pawns) + vw - vb;
  int extra = 0;
  // A knight against three pawns scores 325 - 240 + 30 = 115 in the opening and 325 - 270 + 30 =
  // 85 in the endgame, from White's side.
  if (vw > vb && b.pawns > w.pawns)
    extra += IMBALANCE_BONUS;
  else if (vb > vw && w.pawns > b.pawns)
    extra -= IMBALANCE_BONUS;
  if (w.bishops >= 2) extra += BISHOP_PAIR_BONUS;
  if (b.bishops >= 2) extra -= BISHOP_PAIR_BONUS;
  e.score_opening = static_cast<int16_t>(opening + extra);
  e.score_endgame = static_cast<int16_t>(endgame + extra);
  return e;
}

// Kings count in the material key, so no material a game can reach has a check of 0.
MaterialCacheEntry material_probe(int thread, const Board& board) {
  // The entry depends on nothing but the piece counts, so positions with the same material can
  // share it whatever their squares or side to move.
  return eval_cache_probe<MaterialCacheEntry, material_compute>(material_caches[thread], board.key_material,
                                                                board);
}
