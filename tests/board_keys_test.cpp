// Position keys: the published Polyglot reference keys, and the key changes of the
// special moves.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "board_test_support.h"

namespace {

struct ReferenceKey {
  std::string moves;
  std::string fen;
  uint64_t key;
};

// Each data line reads "moves | fen | key", with the key in hexadecimal; blank lines and lines
// starting with '#' are skipped. The separator is three characters long, hence the steps of 3. If
// the file cannot be opened the list comes back empty, and the check for nine keys in the test
// reports it.
std::vector<ReferenceKey> reference_keys() {
  std::vector<ReferenceKey> keys;
  std::ifstream file(TEST_DATA_DIR "/polyglot-keys.txt");
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t bar1 = line.find(" | ");
    const size_t bar2 = line.find(" | ", bar1 + 3);
    std::string moves = line.substr(0, bar1);
    if (moves == "(start)") moves.clear();
    keys.push_back(
        {moves, line.substr(bar1 + 3, bar2 - bar1 - 3), std::stoull(line.substr(bar2 + 3), nullptr, 16)});
  }
  return keys;
}

TEST(BoardKeys, PolyglotReferenceKeysFromFenAndFromMoves) {
  const auto keys = reference_keys();
  ASSERT_EQ(keys.size(), 9u);
  // One board serves all the references, since every command begins again from startpos. The pawn
  // and material keys have no published values here, so the played board is compared with the one
  // set up from the FEN.
  auto played = board_from(START_FEN);
  for (const ReferenceKey& ref : keys) {
    auto board = board_from(ref.fen.c_str());
    EXPECT_EQ(board->key_full, ref.key) << ref.fen;
    const std::string command = "position startpos moves " + ref.moves;
    position_command(*played, command.c_str());
    EXPECT_EQ(played->key_full, ref.key) << ref.moves;
    EXPECT_EQ(played->key_pawns, board->key_pawns) << ref.moves;
    EXPECT_EQ(played->key_material, board->key_material) << ref.moves;
  }
}

TEST(BoardKeys, DoublePushSetsTheEnPassantKeyOnlyBesideAnEnemyPawn) {
  auto board = board_from("rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  UndoRecord undo;
  board_play_move(*board, text_to_move("e2e4", *board), undo);
  EXPECT_EQ(board->ep_target, text_to_square("e3"));
  auto same_without = board_from("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  // The two positions differ only in the en-passant target, so XOR leaves that one random number.
  // In the Polyglot layout the en-passant files start at 772, and the e-file is 772 + 4 = 776.
  EXPECT_EQ(board->key_full ^ same_without->key_full, random64[776]);

  auto lone = board_from(START_FEN);
  board_play_move(*lone, text_to_move("e2e4", *lone), undo);
  EXPECT_EQ(lone->ep_target, 0);
  EXPECT_EQ(lone->key_full, 0x823C9B50FD114196ULL);
}

TEST(BoardKeys, CaptureOnH8RemovesBlackShortCastling) {
  auto board = board_from("r3k2r/8/6N1/8/8/8/8/4K3 w kq - 0 1");
  const uint64_t before = board->key_full;
  UndoRecord undo;
  board_play_move(*board, text_to_move("g6h8", *board), undo);
  EXPECT_EQ(board->castle_rights, CASTLE_BLACK_LONG);
  // The rook taken on h8 costs Black the short right alone, so the new key must equal that of a
  // FEN with just 'q' left.
  auto expected = board_from("r3k2N/8/8/8/8/8/8/4K3 b q - 0 1");
  EXPECT_EQ(board->key_full, expected->key_full);
  board_take_back(*board, undo, text_to_move("g6h8", *board));
  EXPECT_EQ(board->key_full, before);
}

// The key read before a plain move or capture is the key make leaves; the special moves may
// differ (the prefetch that uses it only loads another entry then).
TEST(BoardKeys, KeyAfterAPlainMoveIsTheKeyMakeLeaves) {
  const char* fens[] = {START_FEN, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                        "rnbqkbnr/ppp2ppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3",
                        "r3k2r/1P6/8/8/8/8/6p1/R3K2R b KQkq - 0 1"};
  int plain = 0;
  for (const char* fen : fens) {
    auto board = board_from(fen);
    MoveList legal;
    movegen_legal(*board, legal);
    for (int i = 0; i < legal.count; ++i) {
      const Move move = legal.moves[i];
      // The prediction has to be read before the move is made. Flagless moves include king and
      // rook moves that lose castling rights, and moves that let the d6 target of the third
      // position lapse, so it must account for both.
      const uint64_t predicted = board_key_after(*board, move);
      UndoRecord undo;
      board_play_move(*board, move, undo);
      // A double push beside an enemy pawn can leave an en-passant target, whose key the
      // prediction may lack; such moves are left out of the comparison.
      if (move_flag(move) == 0 && board->ep_target == 0) {
        EXPECT_EQ(predicted, board->key_full) << fen << " " << move_text(move);
        ++plain;
      }
      board_take_back(*board, undo, move);
    }
  }
  // Without this count the test would still pass if the filter above let no move through.
  EXPECT_GT(plain, 100);
}

TEST(BoardKeys, MaterialKeyDependsOnlyOnCounts) {
  // Both boards hold two kings, a white rook and a black knight, but on different squares and with
  // different sides to move.
  auto a = board_from("4k3/8/8/3n4/8/8/8/R3K3 w - - 0 1");
  auto b = board_from("4k3/n7/8/8/8/8/8/4K2R b - - 0 1");
  EXPECT_EQ(a->key_material, b->key_material);
  EXPECT_NE(a->key_full, b->key_full);
  Board empty{};
  EXPECT_EQ(key_of_material(empty), 0u);
}

}  // namespace
