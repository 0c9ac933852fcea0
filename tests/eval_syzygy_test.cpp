// Syzygy glue: table scores against the other score bands at every height, rank outcomes,
// the warm-up positions of every material, the loader's counts of a full set, and, with the
// probing library built in, WDL probes and root ranks from the test tables.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board_test_support.h"
#include "eval/syzygy.h"
#include "search/records.h"
#include "search/tree.h"

namespace {

TEST(SyzygyScores, WinsStayBetweenEvaluationAndMateAtEveryHeight) {
  for (int height = 0; height <= MAX_HEIGHT; height++) {
    const int win = syzygy_score(SYZYGY_WIN, height, true);
    EXPECT_GT(win, SCORE_DECIDED) << height;
    EXPECT_LE(win, SCORE_MATE_BOUND) << height;
    EXPECT_EQ(syzygy_score(SYZYGY_LOSS, height, true), -win);
    // Stored height-independent and within 16 bits, read back the same at any height.
    const int stored = score_to_table(win, height);
    EXPECT_EQ(stored, SYZYGY_WIN_SCORE);
    EXPECT_EQ(score_from_table(stored, height), win);
    EXPECT_EQ(score_from_table(score_to_table(-win, height), height), -win);
  }
  // A shorter way to the win scores higher.
  EXPECT_GT(syzygy_score(SYZYGY_WIN, 3, true), syzygy_score(SYZYGY_WIN, 5, true));
}

TEST(SyzygyScores, FiftyMoveDrawsByTheRule) {
  struct Case {
    int wdl;
    bool rule50;
    int score;
  } cases[] = {
      {SYZYGY_DRAW, true, 0},
      {SYZYGY_DRAW, false, 0},
      {SYZYGY_CURSED_WIN, true, 0},
      {SYZYGY_BLESSED_LOSS, true, 0},
      {SYZYGY_CURSED_WIN, false, SYZYGY_CURSED_SCORE},
      {SYZYGY_BLESSED_LOSS, false, -SYZYGY_CURSED_SCORE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(syzygy_score(c.wdl, 7, c.rule50), c.score) << c.wdl << " " << c.rule50;
  EXPECT_LT(SYZYGY_CURSED_SCORE, SCORE_DECIDED);
}

TEST(SyzygyScores, RanksGiveTheOutcomeKept) {
  struct Case {
    int rank;
    bool rule50;
    int wdl;
  } cases[] = {
      {1000, true, SYZYGY_WIN},          {900, true, SYZYGY_WIN},   {899, true, SYZYGY_CURSED_WIN},
      {1, true, SYZYGY_CURSED_WIN},      {0, true, SYZYGY_DRAW},    {-1, true, SYZYGY_BLESSED_LOSS},
      {-899, true, SYZYGY_BLESSED_LOSS}, {-900, true, SYZYGY_LOSS}, {-1000, true, SYZYGY_LOSS},
      {895, false, SYZYGY_WIN},          {0, false, SYZYGY_DRAW},   {-895, false, SYZYGY_LOSS},
  };
  for (const Case& c : cases)
    EXPECT_EQ(syzygy_rank_wdl(c.rank, c.rule50), c.wdl) << c.rank << " " << c.rule50;
}

// Every side: a king and up to six more men, strongest first as table names write them.
void sides_collect(std::string side, int more, const char* from, std::vector<std::string>& out) {
  out.push_back(side);
  if (more == 0) return;
  for (const char* man = from; *man != '\0'; man++) sides_collect(side + *man, more - 1, man, out);
}

// The names of a full 3-7-man set: the stronger side first, as the published files have them.
std::vector<std::string> full_set_materials() {
  std::vector<std::string> sides, names;
  sides_collect("K", 5, "QRBNP", sides);
  auto strength = [](const std::string& side) {
    int sum = 0;
    for (char man : side) sum = sum * 8 + static_cast<int>(std::string("KPNBRQ").find(man));
    return std::make_pair(static_cast<int>(side.size()), sum);
  };
  for (const std::string& white : sides)
    for (const std::string& black : sides) {
      const size_t men = white.size() + black.size();
      if (men >= 3 && men <= 7 && strength(white) >= strength(black)) names.push_back(white + "v" + black);
    }
  return names;
}

TEST(SyzygyWarmup, EveryMaterialGetsALegalPositionWithoutCaptures) {
  board_test_init();
  const std::vector<std::string> names = full_set_materials();
  ASSERT_EQ(names.size(), 1511u);
  auto board = board_from("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  MoveList legal;
  for (const std::string& name : names) {
    // Either side's men may come first in a name the library is given.
    const size_t v = name.find('v');
    for (const std::string& material : {name, name.substr(v + 1) + "v" + name.substr(0, v)}) {
      const size_t white = material.find('v');
      ASSERT_TRUE(syzygy_warmup_board((material + ".rtbw").c_str(), *board)) << material;
      ASSERT_TRUE(board_is_ok(*board)) << material;
      EXPECT_EQ(board->side, WHITE);
      EXPECT_EQ(board->ep_target, 0) << material;
      EXPECT_EQ(board->total_count, static_cast<int>(material.size()) - 1) << material;
      EXPECT_EQ(board->piece_count[WHITE] + board->pawn_count[WHITE], static_cast<int>(white)) << material;
      EXPECT_EQ(board->pawn_count[WHITE], std::count(material.begin(), material.begin() + white, 'P'))
          << material;
      EXPECT_FALSE(square_attacked_by(*board, BLACK, board->piece_list[WHITE][0])) << material;
      movegen_legal(*board, legal);
      for (int i = 0; i < legal.count; i++)
        EXPECT_EQ(move_victim(*board, legal.moves[i]), EMPTY) << material << " " << move_text(legal.moves[i]);
    }
  }
}

TEST(SyzygyWarmup, NamesThatAreNotAMaterialAreRefused) {
  board_test_init();
  auto board = board_from("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  for (const char* name : {"KRK", "KRvKvK", "KKvK", "RvKR", "KRvR", "KQQQQvKQQ", "KXvK", ""})
    EXPECT_FALSE(syzygy_warmup_board(name, *board)) << name;
  EXPECT_TRUE(syzygy_warmup_board("KvK", *board));
}

// Files that look like tables to the loader's checks (magic bytes and length), for counting.
void table_stub_write(const std::string& file, bool wdl) {
  static const unsigned char WDL_HEAD[4] = {0x71, 0xE8, 0x23, 0x5D}, DTZ_HEAD[4] = {0xD7, 0x66, 0x0C, 0xA5};
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr) << file;
  std::vector<unsigned char> bytes(64 + 16, 0);
  std::memcpy(bytes.data(), wdl ? WDL_HEAD : DTZ_HEAD, 4);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

TEST(SyzygyCounts, AFullSevenManSetIsCountedWhole) {
  if (!syzygy_built()) GTEST_SKIP() << "built without the probing library";
  std::string pattern = ::testing::TempDir() + "sorrelwick-count-XXXXXX";
  std::vector<char> made(pattern.begin(), pattern.end());
  made.push_back('\0');
  ASSERT_NE(mkdtemp(made.data()), nullptr);
  const char* folder = made.data();
  const std::vector<std::string> names = full_set_materials();
  std::vector<std::string> files;
  for (const std::string& name : names) {
    for (bool wdl : {true, false}) {
      files.push_back(std::string(folder) + "/" + name + (wdl ? ".rtbw" : ".rtbz"));
      table_stub_write(files.back(), wdl);
    }
  }
  // A DTZ table alone is of no use to the library and is not counted.
  files.push_back(std::string(folder) + "/KQQQQQvK.rtbz");
  unlink((std::string(folder) + "/KQQQQQvK.rtbw").c_str());
  std::vector<std::string> notes;
  static std::vector<std::string>* seen;
  seen = &notes;
  const SyzygyLoad counted = syzygy_scan(folder, [](const char* text) { seen->push_back(text); });
  EXPECT_EQ(counted.wdl_tables, 1510);
  EXPECT_EQ(counted.dtz_tables, 1510);
  EXPECT_EQ(counted.skipped, 1);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("KQQQQQvK.rtbz"), std::string::npos) << notes[0];
  for (const std::string& file : files) unlink(file.c_str());
  rmdir(folder);
}

class SyzygyTables : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!syzygy_built()) GTEST_SKIP() << "built without the probing library";
    board_test_init();
    const SyzygyLoad load = syzygy_load(TEST_DATA_DIR "/syzygy", nullptr);
    ASSERT_EQ(load.wdl_tables, 10);
    ASSERT_EQ(load.largest, 5);
  }
  void TearDown() override {
    if (syzygy_built()) syzygy_load("<empty>", nullptr);
  }
};

TEST_F(SyzygyTables, WdlOfTheSideToMove) {
  struct Case {
    const char* fen;
    int wdl;
  } cases[] = {
      {"8/8/3k4/8/8/8/1P6/K7 w - - 0 1", SYZYGY_WIN},
      {"8/8/8/8/8/8/8/3QK2k b - - 0 1", SYZYGY_LOSS},
      {"8/4k3/8/4P3/4K3/8/8/8 b - - 0 1", SYZYGY_DRAW},
      {"3K3k/6R1/8/8/3B4/8/3r4/8 w - - 0 1", SYZYGY_CURSED_WIN},
      // Only the en passant capture wins; without the right the pawns draw.
      {"8/1K6/8/1Pp5/8/4k3/8/8 w - c6 0 1", SYZYGY_WIN},
      {"8/1K6/8/1Pp5/8/4k3/8/8 w - - 0 1", SYZYGY_DRAW},
  };
  for (const Case& c : cases) {
    int wdl = -1;
    EXPECT_TRUE(syzygy_probe_wdl(*board_from(c.fen), wdl)) << c.fen;
    EXPECT_EQ(wdl, c.wdl) << c.fen;
  }
  // No table for six men, none for KQvKQ here (and no capture that decides it).
  int wdl;
  EXPECT_FALSE(syzygy_probe_wdl(*board_from("8/8/3k4/8/8/8/1PP3q1/K6Q w - - 0 1"), wdl));
  EXPECT_FALSE(syzygy_probe_wdl(*board_from("3q4/8/3k4/8/8/8/8/K6Q w - - 0 1"), wdl));
}

TEST_F(SyzygyTables, RootRanksSetTheWinningUnderPromotionApart) {
  auto board = board_from("8/k1P5/8/K7/8/8/8/8 w - - 0 1");
  MoveList legal;
  movegen_legal(*board, legal);
  int ranks[MOVE_LIST_CAPACITY];
  ASSERT_TRUE(syzygy_rank_root(*board, true, legal.moves, legal.count, ranks));
  for (int i = 0; i < legal.count; i++) {
    const bool rook = legal.moves[i] == (move_make(50, 58) | MOVE_PROMOTE_ROOK);
    EXPECT_EQ(syzygy_rank_wdl(ranks[i], true), rook ? SYZYGY_WIN : SYZYGY_DRAW) << move_text(legal.moves[i]);
  }
  // Castling rights: the tables do not answer.
  auto castling = board_from("4k3/8/8/8/8/8/4P3/4K2R w K - 0 1");
  movegen_legal(*castling, legal);
  EXPECT_FALSE(syzygy_rank_root(*castling, true, legal.moves, legal.count, ranks));
}

}  // namespace
