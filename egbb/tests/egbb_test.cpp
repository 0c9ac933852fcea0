// Bitbase library: its answers against the Gaviota tables' own, its loads, and probes from many threads.
#include <dlfcn.h>
#include <gtb-probe.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using LoadFunction = void (*)(char*, int, int);
using ProbeFunction = int (*)(int, int, int, int, int, int, int, int, int);

// Repeats the library's own value, since the library exports two functions and no constants. It
// lies outside -30000..30000, so it can't be mistaken for a score.
constexpr int NO_ANSWER = 99999;
constexpr int MB = 1 << 20;
constexpr int THREADS = 16;

// The library's piece codes.
enum : int { WQ = 2, WR = 3, WB = 4, WN = 5, WP = 6, BQ = 8, BR = 9, BB = 10, BN = 11, BP = 12 };

// Turns a square name into the 0..63 index the library takes: "e4" gives 3 * 8 + 4 = 28. Nothing
// is range-checked, so the name must be a real square.
constexpr int sq(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

// The probe's arguments in the order it takes them. A shorter initialiser leaves the rest zero, so
// {WQ} with one square makes a three-man position whose other two pairs are skipped.
struct Position {
  int side, white_king, black_king;
  int piece[3], square[3];  // unused pairs are (0, 0)
};

// Judged from the side to move. WINS and LOSES accept a range of mate distances, so a position
// that is already mated, with its -30000, has to be EXACT.
enum Verdict { WINS, LOSES, DRAWN, EXACT };

struct Case {
  const char* name;
  Position position;
  Verdict verdict;
  int exact;  // the answer when the verdict is EXACT
};

// The verdicts are set by hand, independently of the tables: mate in one is one ply, 30000 - 1 =
// 29999, while a side already mated is at zero plies, -30000.
const Case CASES[] = {
    {"KQK mate in one", {0, sq("b6"), sq("b8"), {WQ}, {sq("h7")}}, EXACT, 29999},
    {"KQK side to move is mated", {1, sq("a6"), sq("a8"), {WQ}, {sq("b7")}}, EXACT, -30000},
    {"KQK stalemate", {1, sq("c8"), sq("a8"), {WQ}, {sq("b6")}}, EXACT, 0},
    {"KQK win", {0, sq("e1"), sq("e8"), {WQ}, {sq("d1")}}, WINS, 0},
    {"KQK loss for the side to move", {1, sq("e1"), sq("e8"), {WQ}, {sq("d1")}}, LOSES, 0},
    {"KQK win for Black", {1, sq("e1"), sq("e8"), {BQ}, {sq("d8")}}, WINS, 0},
    {"KQK queen lost", {1, sq("h1"), sq("e8"), {WQ}, {sq("e7")}}, DRAWN, 0},
    {"KQK side not to move in check", {0, sq("a6"), sq("a8"), {WQ}, {sq("b7")}}, EXACT, NO_ANSWER},
    {"KRK win", {0, sq("e1"), sq("e8"), {WR}, {sq("a2")}}, WINS, 0},
    {"KRK loss for the side to move", {1, sq("e1"), sq("e8"), {WR}, {sq("a2")}}, LOSES, 0},
    {"KRK side to move is mated", {1, sq("e6"), sq("e8"), {WR}, {sq("a8")}}, EXACT, -30000},
    {"KRK rook lost", {1, sq("h1"), sq("e8"), {WR}, {sq("e7")}}, DRAWN, 0},
    {"KPK king ahead of its pawn", {0, sq("e6"), sq("e8"), {WP}, {sq("e5")}}, WINS, 0},
    {"KPK king ahead of its pawn, defender to move", {1, sq("e6"), sq("e8"), {WP}, {sq("e5")}}, LOSES, 0},
    {"KPK Black pawn", {0, sq("e1"), sq("e3"), {BP}, {sq("e4")}}, LOSES, 0},
    {"KPK rook pawn", {0, sq("h1"), sq("a8"), {WP}, {sq("a2")}}, DRAWN, 0},
    {"KPK pawn lost", {1, sq("h1"), sq("d6"), {WP}, {sq("d5")}}, DRAWN, 0},
    {"KNK", {0, sq("e1"), sq("e8"), {WN}, {sq("b1")}}, EXACT, 0},
    {"KBK", {1, sq("a1"), sq("h8"), {BB}, {sq("c4")}}, EXACT, 0},
};

int probe_with(ProbeFunction probe, const Position& p) {
  return probe(p.side, p.white_king, p.black_king, p.piece[0], p.square[0], p.piece[1], p.square[1],
               p.piece[2], p.square[2]);
}

// The same position with the board mirrored left to right.
Position flip_files(Position p) {
  // XOR with 7 reverses the file and keeps the rank: b6 = 41 becomes 46 = g6. Pawns therefore
  // still move the same way, and with no castling rights in a probe the answer must not change.
  p.white_king ^= 7;
  p.black_king ^= 7;
  for (int i = 0; i < 3; i++)
    if (p.piece[i] != 0) p.square[i] ^= 7;
  return p;
}

// The same position with the colours swapped and the board turned upside down.
Position flip_colours(Position p) {
  std::swap(p.white_king, p.black_king);
  p.white_king ^= 56;
  p.black_king ^= 56;
  // The side to move changes along with the colours, so the answer keeps its sign instead of being
  // negated.
  p.side ^= 1;
  for (int i = 0; i < 3; i++) {
    // An unused pair must stay (0, 0): the next step would turn code 0 into 6, a white pawn.
    if (p.piece[i] == 0) continue;
    // White codes 2..6 and Black codes 8..12 run in the same order, 6 apart: WQ 2 becomes BQ 8,
    // and BP 12 becomes WP 6.
    p.piece[i] += p.piece[i] < 8 ? 6 : -6;
    p.square[i] ^= 56;
  }
  return p;
}

// Random 3-man positions over every table the Debian package ships; some are illegal.
std::vector<Position> random_positions(int count) {
  static constexpr int CODES[] = {WQ, WR, WB, WN, WP, BQ, BR, BB, BN, BP};
  // The fixed seed and the plain modulo draws give the same positions on each run, so the index
  // printed for a failure can be looked up again.
  std::mt19937 random(20240601);
  std::vector<Position> positions;
  while (int(positions.size()) < count) {
    int white_king = int(random() % 64), black_king = int(random() % 64), square = int(random() % 64);
    int piece = CODES[random() % 10];
    // Drops what the library refuses before it probes, because reference_answer() has no such
    // checks. Adjacent kings and a side not to move in check do get through.
    if (white_king == black_king || square == white_king || square == black_king) continue;
    if ((piece == WP || piece == BP) && (square < 8 || square >= 56)) continue;
    positions.push_back({int(random() % 2), white_king, black_king, {piece}, {square}});
  }
  return positions;
}

// The Gaviota tables' verdict through their own probing API, in the library's score form.
int reference_answer(const Position& p) {
  // Indexed by the White code, with two fillers for 0 and 1; Black codes are looked up 6 lower, so
  // BQ 8 reads entry 2.
  static constexpr unsigned char KIND[] = {0, 0, tb_QUEEN, tb_ROOK, tb_BISHOP, tb_KNIGHT, tb_PAWN};
  // Five slots hold a king, up to three more men of the same colour and the terminator.
  unsigned white_squares[5] = {unsigned(p.white_king)}, black_squares[5] = {unsigned(p.black_king)};
  unsigned char white_pieces[5] = {tb_KING}, black_pieces[5] = {tb_KING};
  int whites = 1, blacks = 1;
  for (int i = 0; i < 3; i++) {
    if (p.piece[i] == 0) continue;
    if (p.piece[i] < 8) {
      white_squares[whites] = unsigned(p.square[i]);
      white_pieces[whites++] = KIND[p.piece[i]];
    } else {
      black_squares[blacks] = unsigned(p.square[i]);
      black_pieces[blacks++] = KIND[p.piece[i] - 6];
    }
  }
  // The probing call takes no counts, so both lists need their terminator, even one that holds
  // just a king.
  white_squares[whites] = black_squares[blacks] = tb_NOSQUARE;
  white_pieces[whites] = black_pieces[blacks] = tb_NOPIECE;
  unsigned info = 0, plies = 0;
  if (!tb_probe_hard(unsigned(p.side), tb_NOSQUARE, tb_NOCASTLE, white_squares, black_squares, white_pieces,
                     black_pieces, &info, &plies))
    return NO_ANSWER;
  if (info == tb_DRAW) return 0;
  if (info != tb_WMATE && info != tb_BMATE) return NO_ANSWER;
  // No cap at 255 plies here, unlike the library. Three-man mates are far shorter, so the two
  // formulas agree on them.
  int mate = 30000 - int(plies);
  // Positive when the winner is the side to move: a Black win with Black to move compares false
  // with false, which is true.
  return (info == tb_WMATE) == (p.side == 0) ? mate : -mate;
}

struct Library {
  LoadFunction load = nullptr;
  ProbeFunction probe = nullptr;
};

// Opens a copy of the library the way the engine does: "<directory>egbbdll.so".
bool library_open(const std::string& directory, Library& library) {
  // The directory must end in a slash, as the name is simply appended. The handle is never closed,
  // so the two function pointers stay valid until the process ends.
  void* handle = dlopen((directory + "egbbdll.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  library.load = reinterpret_cast<LoadFunction>(dlsym(handle, "load_egbb_5men"));
  library.probe = reinterpret_cast<ProbeFunction>(dlsym(handle, "probe_egbb_5men"));
  return library.load != nullptr && library.probe != nullptr;
}

// 1 when the load left the probing library set up with its cache.
int library_load(const Library& library, const std::string& directory, int cache_bytes) {
  // The load function wants a writable char*, hence the copy. It may die on return because the
  // library keeps its own copy of the path.
  std::string text = directory;
  library.load(text.data(), cache_bytes, 1);
  // The load returns nothing, so the probing library is asked instead. That works because this
  // program and the bitbase library share one instance of it. An empty directory also counts as
  // loaded.
  return tb_is_initialized() && tbcache_is_on() ? 1 : 0;
}

// Tables, reference answers and the opened library are prepared once for the suite. Tests that
// probe the shared library load it first, so they don't depend on what ran before.
class EgbbTest : public ::testing::Test {
 protected:
  // The engine's directory holds the library and links to the cp4 tables, as a user sets it up.
  static inline std::string tables, base, engine_dir, empty_dir, fresh_dir, setup_error;
  static inline Library library;
  static inline std::vector<Position> randoms;
  // Parallel to CASES and randoms: the answer at index i belongs to the position at index i.
  static inline std::vector<int> case_answers, random_answers;

  static void SetUpTestSuite() {
    tables = EGBB_TEST_TABLES;
    if (!fs::exists(tables + "/gtb1/kqk.gtb.cp1") || !fs::exists(tables + "/gtb4/kqk.gtb.cp4")) {
      setup_error = "no 3-man Gaviota tables under " + tables + " (Debian package gaviotatb)";
      return;
    }
    randoms = random_positions(4000);
    // Must come before the library's first load: both drive the same probing library, and this
    // call sets it up and shuts it down again.
    compute_reference();

    // The process id keeps simultaneous runs apart. The closing slash matters, as later names are
    // appended directly.
    base = (fs::temp_directory_path() / ("egbb_test_" + std::to_string(getpid()))).string() + "/";
    engine_dir = base + "engine/";
    empty_dir = base + "empty/";
    fresh_dir = base + "fresh/";
    std::error_code error;
    fs::remove_all(base, error);
    for (const std::string& dir : {engine_dir, empty_dir, fresh_dir}) fs::create_directories(dir, error);
    fs::copy_file(EGBB_LIBRARY, engine_dir + "egbbdll.so", error);
    // A real copy, not a link: the loader would recognise a link as the library already open and
    // return that one, with its state.
    fs::copy_file(EGBB_LIBRARY, fresh_dir + "egbbdll.so", error);
    // The links keep their .gtb.cp4 endings, from which the library picks its compression scheme.
    for (const auto& entry : fs::directory_iterator(tables + "/gtb4", error))
      fs::create_symlink(entry.path(), engine_dir + entry.path().filename().string(), error);
    if (error || !library_open(engine_dir, library)) setup_error = "cannot set up " + engine_dir;
  }

  static void TearDownTestSuite() {
    std::error_code error;
    // Removes the links themselves, not the tables they point to. The base is still empty if
    // set-up stopped at the missing tables.
    if (!base.empty()) fs::remove_all(base, error);
  }

  // From the cp1 files, so the library's answers (from cp4) are checked against other files too.
  static void compute_reference() {
    const char** paths = tbpaths_add(tbpaths_init(), (tables + "/gtb1").c_str());
    tb_init(0, tb_CP1, paths);
    tbcache_init(MB, 0);
    for (const Case& c : CASES) case_answers.push_back(reference_answer(c.position));
    for (const Position& p : randoms) random_answers.push_back(reference_answer(p));
    tbcache_done();
    tb_done();
    // The library frees only the path list it built itself, so this one has to be released here.
    tbpaths_done(paths);
  }

  // A fatal failure here keeps the test body from running, so no test calls a null function
  // pointer after a failed set-up.
  void SetUp() override { ASSERT_TRUE(setup_error.empty()) << setup_error; }

  static int probe(const Position& p) { return probe_with(library.probe, p); }

  static void expect_case_answers(const char* context) {
    for (size_t i = 0; i < std::size(CASES); i++)
      EXPECT_EQ(probe(CASES[i].position), case_answers[i]) << context << ": " << CASES[i].name;
  }
};

// Checks twice: against the reference, and against the hand-set verdicts. The second catches a
// mistake both sides would share, since both rely on the same probing library.
TEST_F(EgbbTest, ThreePieceAnswersAgreeWithTheTables) {
  ASSERT_EQ(library_load(library, engine_dir, 16 * MB), 1);
  for (size_t i = 0; i < std::size(CASES); i++) {
    const Case& c = CASES[i];
    int answer = probe(c.position);
    EXPECT_EQ(answer, case_answers[i]) << c.name;
    switch (c.verdict) {
      case WINS:
        // A win is at least one ply away and capped at 255, so it lies in 29745..29999.
        EXPECT_TRUE(answer > 29744 && answer < 30000) << c.name << ": " << answer;
        break;
      case LOSES:
        EXPECT_TRUE(answer < -29744 && answer > -30000) << c.name << ": " << answer;
        break;
      case DRAWN:
        EXPECT_EQ(answer, 0) << c.name;
        break;
      case EXACT:
        EXPECT_EQ(answer, c.exact) << c.name;
        break;
    }
  }
  for (size_t i = 0; i < randoms.size(); i++)
    ASSERT_EQ(probe(randoms[i]), random_answers[i]) << "random " << i;
}

TEST_F(EgbbTest, MirroredPositionsAnswerAlike) {
  ASSERT_EQ(library_load(library, engine_dir, 16 * MB), 1);
  std::vector<Position> positions(randoms.begin(), randoms.begin() + 1000);
  for (const Case& c : CASES) positions.push_back(c.position);
  // The library is compared with itself here. Positions without an answer must stay without one
  // when mirrored.
  for (const Position& p : positions) {
    int answer = probe(p);
    ASSERT_EQ(probe(flip_files(p)), answer) << p.side << " " << p.white_king << " " << p.black_king;
    ASSERT_EQ(probe(flip_colours(p)), answer) << p.side << " " << p.white_king << " " << p.black_king;
  }
}

TEST_F(EgbbTest, EveryCompressionSchemeIsRead) {
  for (const char* scheme : {"gtb1", "gtb2", "gtb3", "gtb4"}) {
    // Loads straight from the table directory, so the scheme must be found from the file endings.
    // Each load first releases the previous one.
    ASSERT_EQ(library_load(library, tables + "/" + scheme + "/", 4 * MB), 1) << scheme;
    expect_case_answers(scheme);
  }
}

TEST_F(EgbbTest, FourAndFiveMenWithoutTablesHaveNoAnswer) {
  ASSERT_EQ(library_load(library, engine_dir, 16 * MB), 1);
  const Position positions[] = {
      {0, sq("e1"), sq("e8"), {WQ, BR}, {sq("d1"), sq("a8")}},
      {1, sq("g1"), sq("g8"), {WR, BP}, {sq("a1"), sq("b2")}},
      {0, sq("e1"), sq("e8"), {WR, WP, BR}, {sq("a1"), sq("e4"), sq("h8")}},
      {1, sq("c3"), sq("f6"), {WQ, WB, BQ}, {sq("d4"), sq("b1"), sq("a7")}},
  };
  // These positions are well formed and pass the argument checks, so the refusal comes from the
  // missing tables.
  for (const Position& p : positions) EXPECT_EQ(probe(p), NO_ANSWER) << p.white_king << " " << p.black_king;
}

TEST_F(EgbbTest, MalformedProbesHaveNoAnswer) {
  // Tables are loaded first, so that a refusal can't simply mean that nothing is loaded.
  ASSERT_EQ(library_load(library, engine_dir, 16 * MB), 1);
  const Position positions[] = {
      {2, sq("e1"), sq("e8"), {WQ}, {sq("d1")}},                // no such side
      {0, 64, sq("e8"), {WQ}, {sq("d1")}},                      // king off the board
      {0, sq("e1"), sq("e1"), {WQ}, {sq("d1")}},                // kings on one square
      {0, sq("e1"), sq("e8"), {WQ}, {sq("e8")}},                // a piece on a king
      {0, sq("e1"), sq("e8"), {WQ, WR}, {sq("d1"), sq("d1")}},  // two pieces on one square
      {0, sq("e1"), sq("e8"), {WQ}, {-1}},                      // piece off the board
      {0, sq("e1"), sq("e8"), {7}, {sq("d1")}},                 // no such piece code
      {0, sq("e1"), sq("e8"), {1}, {sq("d1")}},                 // a third king
      {0, sq("e1"), sq("e8"), {WP}, {sq("d8")}},                // pawn on the last rank
      {1, sq("e1"), sq("e8"), {BP}, {sq("d1")}},                // pawn on the first rank
  };
  for (const Position& p : positions) EXPECT_EQ(probe(p), NO_ANSWER) << p.side << " " << p.piece[0];
  // Unused pairs may stand anywhere among the three.
  EXPECT_EQ(library.probe(1, sq("a6"), sq("a8"), 0, 0, 0, 0, WQ, sq("b7")), -30000);
}

TEST_F(EgbbTest, NeverLoadedLibraryHasNoAnswer) {
  Library fresh;
  ASSERT_TRUE(library_open(fresh_dir, fresh));
  // This position gives 29999 once tables are loaded. The copy has its own ready flag, still false
  // whatever the other copy has loaded.
  EXPECT_EQ(probe_with(fresh.probe, CASES[0].position), NO_ANSWER);
}

TEST_F(EgbbTest, EmptyDirectoryLoadsAndAnswersNothing) {
  ASSERT_EQ(library_load(library, empty_dir, 16 * MB), 1);
  for (const Case& c : CASES) EXPECT_EQ(probe(c.position), NO_ANSWER) << c.name;
  // Loading real tables again shows that the empty directory left nothing behind.
  ASSERT_EQ(library_load(library, engine_dir, 16 * MB), 1);
  expect_case_answers("reloaded after the empty directory");
}

TEST_F(EgbbTest, ReloadTakesTheNewCacheSize) {
  // The sizes go down, to zero and up again, so a cache kept from the previous load would miss the
  // bounds below.
  for (int cache : {16 * MB, 1 * MB, 0, 2 * MB}) {
    ASSERT_EQ(library_load(library, engine_dir, cache), 1);
    expect_case_answers(("cache " + std::to_string(cache)).c_str());
    TB_STATS stats;
    tbstats_get(&stats);
    if (cache > 0) {
      // The cache may come out somewhat smaller than asked: for 2 MB, anything above 1 MB up to 2
      // MB passes.
      EXPECT_TRUE(stats.dtm_cachesize <= size_t(cache) && stats.dtm_cachesize > size_t(cache) / 2);
    }
    EXPECT_GT(stats.dtm_cachesize, 0u);
  }
}

// Each thread probes `per_thread` positions, from its own starting point; returns the wrong answers.
int wrong_answers_from_threads(ProbeFunction probe, const std::vector<Position>& positions,
                               const std::vector<int>& answers, size_t per_thread) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++) {
    // The thread number is captured by value because the loop goes on changing it; the rest is by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (size_t n = 0; n < per_thread; n++) {
        // 7 shares no factor with 4000, so a thread meets each of the 4000 positions once before
        // repeating. Starts are 251 apart: thread 1 begins at 251, thread 15 at 3765.
        size_t i = (n * 7 + size_t(t) * 251) % positions.size();
        if (probe_with(probe, positions[i]) != answers[i]) wrong.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Relaxed counting is enough, as the total is read only after the joins.
  return wrong.load();
}

// With a large cache the threads meet in the cache; with a small one they also read and replace
// blocks (slow, so fewer probes).
TEST_F(EgbbTest, SixteenThreadsProbeAtOnce) {
  ASSERT_EQ(library_load(library, engine_dir, 16 * MB), 1);
  // 16 threads with 8000 probes each, so each thread goes through the whole set twice; the
  // small-cache round makes 500 each.
  EXPECT_EQ(wrong_answers_from_threads(library.probe, randoms, random_answers, 2 * randoms.size()), 0);
  ASSERT_EQ(library_load(library, engine_dir, 768 * 1024), 1);
  EXPECT_EQ(wrong_answers_from_threads(library.probe, randoms, random_answers, 500), 0);
}

}  // namespace
