// Syzygy glue: table scores against the other score bands at every height, rank outcomes,
// the warm-up positions of every material, the loader's counts of a full set, and, with the
// probing library built in, WDL probes and root ranks from the test tables.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board_test_support.h"
#include "eval/syzygy.h"
#include "platform/platform.h"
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
      for (int side : {WHITE, BLACK}) {
        const size_t white = material.find('v');
        ASSERT_TRUE(syzygy_warmup_board(material.c_str(), side, *board)) << material;
        ASSERT_TRUE(board_is_ok(*board)) << material;
        EXPECT_EQ(board->side, side);
        EXPECT_EQ(board->ep_target, 0) << material;
        EXPECT_EQ(board->total_count, static_cast<int>(material.size()) - 1) << material;
        EXPECT_EQ(board->piece_count[WHITE] + board->pawn_count[WHITE], static_cast<int>(white)) << material;
        EXPECT_EQ(board->pawn_count[WHITE], std::count(material.begin(), material.begin() + white, 'P'))
            << material;
        EXPECT_FALSE(square_attacked_by(*board, side ^ 1, board->piece_list[side][0])) << material;
        EXPECT_FALSE(square_attacked_by(*board, side, board->piece_list[side ^ 1][0])) << material;
        movegen_legal(*board, legal);
        for (int i = 0; i < legal.count; i++)
          EXPECT_EQ(move_victim(*board, legal.moves[i]), EMPTY)
              << material << " " << move_text(legal.moves[i]);
      }
    }
  }
}

TEST(SyzygyWarmup, NamesThatAreNotAMaterialAreRefused) {
  board_test_init();
  auto board = board_from("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  for (const char* name : {"KRK", "KRvKvK", "KKvK", "RvKR", "KRvR", "KQQQQvKQQ", "KXvK", ""})
    EXPECT_FALSE(syzygy_warmup_board(name, WHITE, *board)) << name;
  EXPECT_TRUE(syzygy_warmup_board("KvK", BLACK, *board));
}

// Files that start as tables of their kind and hold nothing else.
void table_stub_write(const std::string& file, bool wdl) {
  static const unsigned char WDL_HEAD[4] = {0x71, 0xE8, 0x23, 0x5D}, DTZ_HEAD[4] = {0xD7, 0x66, 0x0C, 0xA5};
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr) << file;
  std::vector<unsigned char> bytes(64 + 16, 0);
  std::memcpy(bytes.data(), wdl ? WDL_HEAD : DTZ_HEAD, 4);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

std::string temp_folder_make(const char* prefix) {
  std::string pattern = ::testing::TempDir() + prefix + "-XXXXXX";
  std::vector<char> made(pattern.begin(), pattern.end());
  made.push_back('\0');
  EXPECT_NE(mkdtemp(made.data()), nullptr);
  return made.data();
}

std::vector<std::string>* notes_seen;
void note_keep(const char* text) { notes_seen->push_back(text); }

// A whole 3-7-man set of names: the library lists every one (none is "under its other name"
// or unopenable), refuses each empty header on reading it, and the load counts none of them.
TEST(SyzygyCounts, AFullSevenManSetIsListedAndEveryEmptyHeaderRefused) {
  if (!syzygy_built()) GTEST_SKIP() << "built without the probing library";
  const std::string folder = temp_folder_make("sorrelwick-count");
  const std::vector<std::string> names = full_set_materials();
  std::vector<std::string> files;
  for (const std::string& name : names) {
    for (bool wdl : {true, false}) {
      files.push_back(folder + "/" + name + (wdl ? ".rtbw" : ".rtbz"));
      table_stub_write(files.back(), wdl);
    }
  }
  std::vector<std::string> notes;
  notes_seen = &notes;
  const SyzygyLoad load = syzygy_load(folder.c_str(), note_keep);
  EXPECT_EQ(load.wdl_tables, 0);
  EXPECT_EQ(load.dtz_tables, 0);
  EXPECT_EQ(load.largest, 0);
  EXPECT_EQ(load.skipped, 2 * 1511);
  ASSERT_EQ(notes.size(), 2u * 1511);
  int header = 0, alone = 0;
  for (const std::string& note : notes) {
    header += note.find(".rtbw (its ") != std::string::npos;
    alone += note.find(".rtbz (no WDL table of that material)") != std::string::npos;
  }
  // A 32-bit build's library takes up to five men: the larger tables could not be mapped.
  int listed = 0;
  for (const std::string& name : names) listed += sizeof(size_t) >= 8 || name.size() <= 6;
  EXPECT_EQ(header, listed) << notes[0];
  EXPECT_EQ(alone, 1511);
  syzygy_load("<empty>", nullptr);
  for (const std::string& file : files) unlink(file.c_str());
  rmdir(folder.c_str());
}

// ---- Damaged tables ---------------------------------------------------------------------

std::vector<unsigned char> file_bytes(const std::string& file) {
  std::vector<unsigned char> bytes;
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return bytes;
  unsigned char block[65536];
  for (size_t got; (got = std::fread(block, 1, sizeof(block), in)) > 0;)
    bytes.insert(bytes.end(), block, block + got);
  std::fclose(in);
  return bytes;
}

void file_write(const std::string& file, const std::vector<unsigned char>& bytes) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr) << file;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

const char* const SHIPPED[] = {"KBvK",  "KNvK",   "KPvK", "KPvKP", "KQvK",
                               "KRBvK", "KRBvKR", "KRvK", "KRvKB", "KRvKR"};

// Positions of a material: the quiet ones reach its own table alone, so every undamaged
// table must give them the answer of a clean load.
struct Sample {
  const char* material;
  int side;
  uint64_t state;  // the draw's seed: the position is drawn again from it
  bool quiet;
  int wdl;  // of a clean load
};

std::vector<Sample> samples_of(const char* material, int count, bool quiet, uint64_t seed) {
  std::vector<Sample> samples;
  auto board = board_from("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  uint64_t state = seed;
  for (int i = 0; i < count; i++) {
    const Sample sample{material, i % 2 == 0 ? WHITE : BLACK, state, quiet, -1};
    if (!syzygy_sample_board(material, sample.side, state, quiet, *board)) break;
    samples.push_back(sample);
  }
  return samples;
}

std::unique_ptr<Board> sample_board(const Sample& sample) {
  auto board = board_from("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  uint64_t state = sample.state;
  syzygy_sample_board(sample.material, sample.side, state, sample.quiet, *board);
  return board;
}

// One way of damaging a copy of a table.
enum class Harm { FLIP_HEAD, FLIP_MIDDLE, FLIP_END, CUT_BLOCK, CUT_HALF, EMPTY, OTHER_MATERIAL, FOLDER };

struct Damage {
  Harm harm;
  const char* what;
  bool refused;  // the load must name the file
};

const Damage DAMAGES[] = {
    {Harm::FLIP_HEAD, "a byte flipped in the header", false},
    {Harm::FLIP_HEAD, "another byte flipped in the header", false},
    {Harm::FLIP_HEAD, "a third byte flipped in the header", false},
    {Harm::FLIP_MIDDLE, "a byte flipped in the index or the blocks", false},
    {Harm::FLIP_MIDDLE, "another byte flipped in the index or the blocks", false},
    {Harm::FLIP_END, "a byte flipped near the end", false},
    {Harm::FLIP_END, "another byte flipped near the end", false},
    {Harm::CUT_BLOCK, "cut short by 64 bytes", true},
    {Harm::CUT_HALF, "cut to half its length", true},
    {Harm::EMPTY, "empty", true},
    {Harm::OTHER_MATERIAL, "another material's table under its name", true},
    {Harm::FOLDER, "a folder named like it", true},
};

uint64_t damage_random(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// The damaged copy of from, as bytes (FOLDER: a folder is made instead).
std::vector<unsigned char> damaged(Harm harm, const std::vector<unsigned char>& from,
                                   const std::vector<unsigned char>& other, uint64_t& state) {
  std::vector<unsigned char> bytes = from;
  const size_t size = bytes.size();
  auto flip = [&](size_t low, size_t high) {
    if (high <= low) high = low + 1;
    const size_t at = std::min(size - 1, low + static_cast<size_t>(damage_random(state) % (high - low)));
    bytes[at] ^= static_cast<unsigned char>(1u << (damage_random(state) % 8));
  };
  switch (harm) {
    case Harm::FLIP_HEAD:
      flip(0, std::min<size_t>(size, 96));
      break;
    case Harm::FLIP_MIDDLE:
      flip(size / 4, size * 3 / 4);
      break;
    case Harm::FLIP_END:
      flip(size * 3 / 4, size - 16);
      break;
    case Harm::CUT_BLOCK:
      bytes.resize(size - 64);
      break;
    case Harm::CUT_HALF:
      bytes.resize(size / 2);
      break;
    case Harm::EMPTY:
      bytes.clear();
      break;
    case Harm::OTHER_MATERIAL:
      bytes = other;
      break;
    case Harm::FOLDER:
      break;
  }
  return bytes;
}

// Every shipped table damaged each way, alone in a copy of the set: the load refuses what it
// must and names it, no probe of the damaged material ends the process or answers out of
// range, and every other table answers as in a clean load.
TEST(SyzygyDamage, NoDamagedTableEndsTheEngineAndTheOthersStillAnswer) {
  if (!syzygy_built()) GTEST_SKIP() << "built without the probing library";
  board_test_init();
  const std::string clean = TEST_DATA_DIR "/syzygy";
  // The answers of a clean load.
  std::vector<std::vector<Sample>> quiet(std::size(SHIPPED)), any(std::size(SHIPPED));
  ASSERT_EQ(syzygy_load(clean.c_str(), nullptr).wdl_tables, 10);
  for (size_t m = 0; m < std::size(SHIPPED); m++) {
    quiet[m] = samples_of(SHIPPED[m], 16, true, 0x1234567ull * (m + 1));
    any[m] = samples_of(SHIPPED[m], 300, false, 0x7654321ull * (m + 1));
    for (Sample& sample : quiet[m]) ASSERT_TRUE(syzygy_probe_wdl(*sample_board(sample), sample.wdl));
  }
  const std::string folder = temp_folder_make("sorrelwick-damage");
  uint64_t state = 0x2545F4914F6CDD1Dull;
  int refused_seen = 0, cases = 0;
  for (size_t m = 0; m < std::size(SHIPPED); m++) {
    for (const char* suffix : {".rtbw", ".rtbz"}) {
      const std::string name = std::string(SHIPPED[m]) + suffix;
      const std::vector<unsigned char> original = file_bytes(clean + "/" + name);
      const std::vector<unsigned char> other =
          file_bytes(clean + "/" + SHIPPED[(m + 1) % std::size(SHIPPED)] + suffix);
      for (const Damage& damage : DAMAGES) {
        ++cases;
        SCOPED_TRACE(name + ": " + damage.what);
        for (const char* each : SHIPPED)
          for (const char* kind : {".rtbw", ".rtbz"}) {
            const std::string file = folder + "/" + each + kind;
            std::error_code ignored;
            std::filesystem::remove_all(file, ignored);
            if (file != folder + "/" + name)
              std::filesystem::create_symlink(clean + "/" + each + kind, file, ignored);
          }
        const std::string target = folder + "/" + name;
        if (damage.harm == Harm::FOLDER)
          std::filesystem::create_directory(target);
        else
          file_write(target, damaged(damage.harm, original, other, state));
        std::vector<std::string> notes;
        notes_seen = &notes;
        const SyzygyLoad load = syzygy_load(folder.c_str(), note_keep);
        bool named = false;
        for (const std::string& note : notes) named |= note.find(name) != std::string::npos;
        EXPECT_TRUE(named || !damage.refused) << "not refused";
        refused_seen += named;
        EXPECT_EQ(load.wdl_tables + (std::strcmp(suffix, ".rtbw") == 0 && named ? 1 : 0), 10);
        // The damaged material: any answer in range, none fatal, the root ranks too.
        int wdl = -1, ranks[MOVE_LIST_CAPACITY];
        MoveList legal;
        for (const Sample& sample : any[m]) {
          auto board = sample_board(sample);
          if (syzygy_probe_wdl(*board, wdl)) {
            EXPECT_TRUE(wdl >= SYZYGY_LOSS && wdl <= SYZYGY_WIN) << sample.material << " " << sample.state;
          }
        }
        for (size_t i = 0; i < any[m].size(); i += 30) {
          auto board = sample_board(any[m][i]);
          movegen_legal(*board, legal);
          syzygy_rank_root(*board, true, legal.moves, legal.count, ranks);
        }
        // A refused WDL table is out of the library's reach: its own positions get no answer.
        if (named && std::strcmp(suffix, ".rtbw") == 0) {
          for (const Sample& sample : quiet[m]) {
            EXPECT_FALSE(syzygy_probe_wdl(*sample_board(sample), wdl))
                << sample.material << " " << sample.state;
          }
        }
        // The others as before.
        for (size_t o = 0; o < std::size(SHIPPED); o++) {
          if (o == m && named) continue;
          for (const Sample& sample : quiet[o]) {
            if (o == m) break;
            ASSERT_TRUE(syzygy_probe_wdl(*sample_board(sample), wdl))
                << sample.material << " " << sample.state;
            EXPECT_EQ(wdl, sample.wdl) << sample.material << " " << sample.state;
          }
        }
      }
    }
  }
  // Some flips are caught too, not only the damage that must be.
  EXPECT_GT(refused_seen, cases * 5 / 12) << refused_seen << " of " << cases;
  syzygy_load("<empty>", nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// A header storing one side to move of a material that needs both, its sizes consistent: no
// probe may read what was never set, and the table is refused at its warm-up.
TEST(SyzygyDamage, OneSideStoredOfTwo) {
  if (!syzygy_built()) GTEST_SKIP() << "built without the probing library";
  board_test_init();
  syzygy_load(TEST_DATA_DIR "/syzygy-damaged", nullptr);
  for (const Sample& sample : samples_of("KQvK", 200, false, 0x5DEECE66Dull)) {
    int wdl = -1;
    if (syzygy_probe_wdl(*sample_board(sample), wdl)) {
      EXPECT_TRUE(wdl >= SYZYGY_LOSS && wdl <= SYZYGY_WIN) << sample.state;
    }
  }
  // A sound copy in a later folder serves instead.
  const std::string both =
      std::string(TEST_DATA_DIR "/syzygy-damaged") + PLATFORM_PATH_LIST_SEPARATOR + TEST_DATA_DIR "/syzygy";
  const SyzygyLoad load = syzygy_load(both.c_str(), nullptr);
  EXPECT_EQ(load.wdl_tables, 10);
  EXPECT_EQ(load.skipped, 0);
  int wdl = -1;
  EXPECT_TRUE(syzygy_probe_wdl(*board_from("8/8/8/8/8/8/8/3QK2k b - - 0 1"), wdl));
  EXPECT_EQ(wdl, SYZYGY_LOSS);
  syzygy_load("<empty>", nullptr);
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
