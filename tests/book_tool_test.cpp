// The make_book tool, run as a program: the book it writes for a short PGN is checked
// against keys computed here from the published Polyglot table, by the format's own
// rules (no engine code); malformed games are reported and left out whole.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

#ifdef MAKE_BOOK_BINARY
// Path of the built program, set by the build. The fixture puts it in double quotes on the command
// line, so spaces in it do no harm.
constexpr const char* TOOL = MAKE_BOOK_BINARY;
#else
// Null stands for a build without the tool. SetUp tests for it and skips the tests that run the
// program, while the key test still runs because it needs only the data files.
constexpr const char* TOOL = nullptr;
#endif

// ---- Polyglot keys, independently of the engine ------------------------------------

std::vector<uint64_t> load_random64() {
  // A file that cannot be opened gives an empty table and no error here. The size check in
  // IndependentKeysMatchThePublishedValues is what reports it.
  std::ifstream in(std::string(TEST_DATA_DIR) + "/polyglot-random64.txt");
  std::vector<uint64_t> values;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') values.push_back(std::stoull(line, nullptr, 16));
  return values;
}

// Reads the file on the first call and hands the same table to each later caller.
const std::vector<uint64_t>& random64() {
  static const std::vector<uint64_t> values = load_random64();
  return values;
}

// Placement, side, castling and en passant of a FEN; the en-passant file counts only
// when a pawn of the side to move stands beside the pawn that has just advanced.
uint64_t polyglot_key(const std::string& fen) {
  // The indexing below has no bounds check and needs all 781 values: 0-767 for pieces on squares,
  // 768-771 for castling rights, 772-779 for en-passant files and 780 for White to move.
  const std::vector<uint64_t>& r = random64();
  std::istringstream fields(fen);
  std::string placement, side, castling, ep;
  fields >> placement >> side >> castling >> ep;
  const std::string kinds = "pPnNbBrRqQkK";  // Polyglot kind order
  char board[8][8] = {};
  uint64_t key = 0;
  // A FEN lists the eighth rank first, so rank starts at 7 and falls with each slash.
  int rank = 7, file = 0;
  for (char c : placement) {
    if (c == '/') {
      rank--;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      // Skipped squares keep their zero in board, which can never match a pawn letter in the
      // en-passant test below.
      file += c - '0';
    } else {
      board[rank][file] = c;
      // A white king on e1 has kind 11, rank 0 and file 4, so it takes r[64 * 11 + 0 + 4] =
      // r[708].
      key ^= r[64 * kinds.find(c) + 8 * rank + file];
      file++;
    }
  }
  const std::string rights = "KQkq";
  // The order of the letters in rights gives the offset, so K takes 768 and q takes 771. A '-' is
  // not found and adds nothing.
  for (char c : castling)
    if (rights.find(c) != std::string::npos) key ^= r[768 + rights.find(c)];
  if (ep != "-") {
    int ep_file = ep[0] - 'a';
    // The pawn that has just advanced two squares stands on the fifth rank (index 4) when White is
    // to move and on the fourth (index 3) when Black is. The FEN's en-passant square lies behind
    // it, so only its file is used.
    int pawn_rank = side == "w" ? 4 : 3;
    char own_pawn = side == "w" ? 'P' : 'p';
    // With d6 as the target and White to move, c5 and e5 are looked at, and a white pawn on e5
    // brings in r[775]. After 1. e4 the target is e3, but no black pawn stands on d4 or f4, so the
    // key stays as if there were no target. The file tests keep the index on the board for the a
    // and h files.
    bool capturer = (ep_file > 0 && board[pawn_rank][ep_file - 1] == own_pawn) ||
                    (ep_file < 7 && board[pawn_rank][ep_file + 1] == own_pawn);
    if (capturer) key ^= r[772 + ep_file];
  }
  if (side == "w") key ^= r[780];
  return key;
}

// "e2e4", "e1h1" (castling as the king taking its rook), "c7b8n" (promotion).
int polyglot_move(const std::string& text) {
  // Squares run from a1 = 0 to h8 = 63. For "e2e4" from is 12 and to is 28, which gives 12 * 64 +
  // 28 = 796.
  int from = (text[0] - 'a') + 8 * (text[1] - '1');
  int to = (text[2] - 'a') + 8 * (text[3] - '1');
  // The leading space moves the knight to 1, leaving 0 for no promotion. For "c7b8n" the result is
  // 1 << 12 | 50 << 6 | 57 = 0x1cb9.
  int promotion = text.size() > 4 ? static_cast<int>(std::string(" nbrq").find(text[4])) : 0;
  return (promotion << 12) | (from << 6) | to;
}

TEST(BookToolKeys, IndependentKeysMatchThePublishedValues) {
  // Stops the test before polyglot_key can index a table that is too short.
  ASSERT_EQ(random64().size(), 781u);
  std::ifstream in(std::string(TEST_DATA_DIR) + "/polyglot-keys.txt");
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The FEN is what lies between the first and the last bar, and the hexadecimal key follows the
    // last one.
    size_t bar1 = line.find('|'), bar2 = line.rfind('|');
    std::string fen = line.substr(bar1 + 1, bar2 - bar1 - 1);
    EXPECT_EQ(polyglot_key(fen), std::stoull(line.substr(bar2 + 1), nullptr, 16)) << fen;
    checked++;
  }
  // A missing or empty key file would run no comparison at all, so a minimum count is needed for
  // the test to mean anything.
  EXPECT_GE(checked, 9);
}

// ---- The games of tests/data/book_games.pgn, position by position ------------------

struct Ply {
  const char* fen;  // position before the move
  // Written the way polyglot_move reads it, so castling names the rook's square: "e1h1" or "e8a8".
  const char* move;
};

// A game written out with the FEN before each move, so the expected book can be built without a
// move generator.
struct Game {
  // The result token as it stands in the PGN. The model reads it only when only_winner is set.
  const char* result;
  std::vector<Ply> plies;
};

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The en-passant square is given after every double step, as here, even where no pawn can capture.
// polyglot_key decides whether it counts.
constexpr const char* AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
constexpr const char* AFTER_E4_E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2";
constexpr const char* AFTER_NF3 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2";

// Must be kept in step with book_games.pgn by hand, since the expected books come from this list
// and the tool reads the file. Each of the four result tokens occurs once, which gives the winner
// and draw options something to tell apart.
const std::vector<Game>& sample_games() {
  static const std::vector<Game> games = {
      {"1-0",
       {{START, "e2e4"},
        {AFTER_E4, "e7e5"},
        {AFTER_E4_E5, "g1f3"},
        {AFTER_NF3, "g8f6"},
        {"rnbqkb1r/pppp1ppp/5n2/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "f1c4"},
        {"rnbqkb1r/pppp1ppp/5n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3", "f8c5"},
        {"rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", "e1h1"},
        {"rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4", "e8h8"}}},
      {"0-1", {{START, "e2e4"}, {AFTER_E4, "e7e5"}, {AFTER_E4_E5, "g1f3"}, {AFTER_NF3, "b8c6"}}},
      {"1/2-1/2",
       {{START, "d2d4"},
        {"rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1", "d7d5"},
        {"rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq d6 0 2", "g1f3"},
        {"rnbqkbnr/ppp1pppp/8/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R b KQkq - 1 2", "b8c6"},
        {"r1bqkbnr/ppp1pppp/2n5/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R w KQkq - 2 3", "e2e3"},
        {"r1bqkbnr/ppp1pppp/2n5/3p4/3P4/4PN2/PPP2PPP/RNBQKB1R b KQkq - 0 3", "c8f5"},
        {"r2qkbnr/ppp1pppp/2n5/3p1b2/3P4/4PN2/PPP2PPP/RNBQKB1R w KQkq - 1 4", "f1e2"},
        {"r2qkbnr/ppp1pppp/2n5/3p1b2/3P4/4PN2/PPP1BPPP/RNBQK2R b KQkq - 2 4", "d8d7"},
        {"r3kbnr/pppqpppp/2n5/3p1b2/3P4/4PN2/PPP1BPPP/RNBQK2R w KQkq - 3 5", "e1h1"},
        {"r3kbnr/pppqpppp/2n5/3p1b2/3P4/4PN2/PPP1BPPP/RNBQ1RK1 b kq - 4 5", "e8a8"}}},
      {"*",
       {{START, "e2e4"},
        {AFTER_E4, "g8f6"},
        {"rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1 2", "e4e5"},
        {"rnbqkb1r/pppppppp/5n2/4P3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", "d7d5"},
        {"rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "e5d6"},
        {"rnbqkb1r/ppp1pppp/3P1n2/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3", "e7e6"},
        {"rnbqkb1r/ppp2ppp/3Ppn2/8/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 4", "d6c7"},
        {"rnbqkb1r/ppP2ppp/4pn2/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 4", "d8e7"},
        {"rnb1kb1r/ppP1qppp/4pn2/8/8/8/PPPP1PPP/RNBQKBNR w KQkq - 1 5", "c7b8n"},
        {"rNb1kb1r/pp2qppp/4pn2/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 5", "e8d8"}}},
  };
  return games;
}

// One record of the book, in host integers. Equality covers all three fields because the tests
// compare whole vectors, order included.
struct Entry {
  uint64_t key;
  int move;
  int weight;
  bool operator==(const Entry& o) const { return key == o.key && move == o.move && weight == o.weight; }
};

// Lets GoogleTest print a readable key, move and weight when two books differ.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  char text[64];
  std::snprintf(text, sizeof text, "{%016llx %04x w%d}", static_cast<unsigned long long>(e.key), e.move,
                e.weight);
  return out << text;
}

// The tool's options as the model understands them. The case table fills the fields by position,
// so their order matters. No sample game is longer than ten plies, so the default of 40 takes them
// whole.
struct ModelOptions {
  int plies = 40;
  int min_games = 1;
  bool only_winner = false;
  // Has no effect unless only_winner is set.
  bool draws = true;
};

// Without only_winner both sides count, whatever the result. With it, "1-0" keeps White's moves,
// "0-1" keeps Black's, a draw keeps both or neither according to draws, and "*" keeps none.
bool model_counts_side(const ModelOptions& o, bool white, const std::string& result) {
  if (!o.only_winner) return true;
  if (result == "1-0") return white;
  if (result == "0-1") return !white;
  return result == "1/2-1/2" && o.draws;
}

// The book the games should give: games per (key, move), filtered, heaviest first.
std::vector<Entry> expected_book(const std::vector<Game>& games, const ModelOptions& o) {
  std::map<std::pair<uint64_t, int>, int> counts;
  for (const Game& game : games) {
    // A set per game makes a position that recurs with the same move count once, so a weight is a
    // number of games and not of occurrences.
    std::set<std::pair<uint64_t, int>> seen;
    // The limit is in half-moves: with plies at 3 the first game gives e2e4, e7e5 and g1f3.
    for (size_t ply = 0; ply < game.plies.size() && int(ply) < o.plies; ply++) {
      std::string fen = game.plies[ply].fen;
      bool white = fen.find(" w ") != std::string::npos;
      if (model_counts_side(o, white, game.result))
        seen.insert({polyglot_key(fen), polyglot_move(game.plies[ply].move)});
    }
    for (const auto& pair : seen) counts[pair]++;
  }
  std::vector<Entry> entries;
  // The minimum can be applied only now, when all games have been counted.
  for (const auto& [pair, count] : counts)
    if (count >= o.min_games) entries.push_back({pair.first, pair.second, count});
  // The order is part of what is tested. After 1. e4 e5 2. Nf3, b8c6 and g8f6 each have weight 1,
  // so the lower move code decides: b8c6 (3690) comes before g8f6 (4013).
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.weight != b.weight) return a.weight > b.weight;
    return a.move < b.move;
  });
  return entries;
}

// ---- Running the tool ----------------------------------------------------------------

struct ToolRun {
  // The program's exit status, or -1 if it did not end by exiting.
  int exit_code;
  std::string err;
  // Empty also when the run left no book file.
  std::vector<Entry> book;
};

// Gives each test a directory of its own for PGN files, the book and the error output, and removes
// it afterwards.
class BookToolTest : public testing::Test {
 protected:
  void SetUp() override {
    if (TOOL == nullptr) GTEST_SKIP() << "make_book is not built";
    // The random number keeps test processes that run at the same time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("sorrelwick_make_book_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too, and then dir_ was never set.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string write_pgn(const std::string& text) {
    // The counter gives each case of a looping test a new file.
    std::string path = (dir_ / ("games" + std::to_string(files_++) + ".pgn")).string();
    // Binary mode keeps the line ends and the byte-order mark of the cases as written. The
    // temporary stream is closed at the end of this statement, so the file is complete before the
    // tool opens it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  static std::vector<Entry> read_book(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size() % 16, 0u);
    std::vector<Entry> entries;
    // An incomplete record at the end is not decoded; the size check above has already failed the
    // test for it.
    for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
      uint64_t key = 0;
      // Numbers are stored with the high byte first, so they are put together byte by byte,
      // whatever the host's byte order.
      for (int i = 0; i < 8; i++) key = (key << 8) | bytes[at + i];
      entries.push_back({key, bytes[at + 8] << 8 | bytes[at + 9], bytes[at + 10] << 8 | bytes[at + 11]});
      for (int i = 12; i < 16; i++) EXPECT_EQ(bytes[at + i], 0) << "learn field";
    }
    return entries;
  }

  ToolRun run(const std::string& arguments) {
    std::string book = (dir_ / "book.bin").string(), err = (dir_ / "stderr.txt").string();
    // Without this, a run that writes nothing would be credited with the book of the run before.
    std::filesystem::remove(book);
    // The arguments reach the shell as they are, so callers must quote their paths. Standard
    // output is thrown away and only the error text is kept.
    std::string command =
        std::string("\"") + TOOL + "\" -o \"" + book + "\" " + arguments + " >/dev/null 2>\"" + err + "\"";
    int status = std::system(command.c_str());
    ToolRun result;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    result.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (std::filesystem::exists(book)) result.book = read_book(book);
    return result;
  }

  std::filesystem::path dir_;
  int files_ = 0;
};

const std::string SAMPLE = std::string(TEST_DATA_DIR) + "/book_games.pgn";

struct OptionCase {
  const char* arguments;
  ModelOptions model;
};

TEST_F(BookToolTest, BookOfTheSampleGames) {
  // "-p 0" is modelled as 0x7FFF plies, far beyond any sample game, so it means no limit. "-p 1 -m
  // 3" leaves a single entry: e2e4 opens three of the four games, d2d4 only one.
  const OptionCase cases[] = {
      {"", {}},
      {"--plies 3", {3, 1, false, true}},
      {"-p 0", {0x7FFF, 1, false, true}},
      {"--min-games 2", {40, 2, false, true}},
      {"-p 1 -m 3", {1, 3, false, true}},
      {"--only-winner", {40, 1, true, true}},
      {"-w --draws none", {40, 1, true, false}},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    ToolRun result = run(std::string(c.arguments) + " \"" + SAMPLE + "\"");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.book, expected_book(sample_games(), c.model));
  }
  // The default book holds the castling, en-passant and under-promotion entries.
  ToolRun result = run("\"" + SAMPLE + "\"");
  std::set<int> moves;
  for (const Entry& e : result.book) moves.insert(e.move);
  for (const char* text : {"e1h1", "e8h8", "e8a8", "e5d6", "c7b8n"})
    EXPECT_TRUE(moves.count(polyglot_move(text))) << text;
}

TEST_F(BookToolTest, WeightsAreScaledToSixteenBits) {
  std::string games;
  // 70000 games with the same move exceed the 65535 that a two-byte weight can hold.
  for (int i = 0; i < 70000; i++) games += "1. e4 *\n";
  games += "1. d4 *\n";
  ToolRun result = run("\"" + write_pgn(games) + "\"");
  ASSERT_EQ(result.exit_code, 0);
  uint64_t start = polyglot_key("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  // In proportion, the single d4 game would get 65535 / 70000, about 0.94. The expected 1 means
  // that a rare move must not be rounded down to nothing.
  std::vector<Entry> expected = {{start, polyglot_move("e2e4"), 65535}, {start, polyglot_move("d2d4"), 1}};
  EXPECT_EQ(result.book, expected);
}

struct MalformedCase {
  const char* name;
  const char* pgn;  // one faulty game among good ones
  // Begins with the colon before the line number, which leaves the file name in front of it open.
  const char* message;
  const char* extra_arguments;
};

// The good games around each faulty one: "1. d4 d5 *" and "1. c4 *".
std::vector<Entry> good_games_book() {
  // The en-passant field is '-' here but d3 in the sample games. Both give the same key, as no
  // black pawn stands beside d4.
  return expected_book(
      {{"*", {{START, "d2d4"}, {"rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1", "d7d5"}}},
       {"*", {{START, "c2c4"}}}},
      {});
}

TEST_F(BookToolTest, MalformedGamesAreReportedAndSkippedWhole) {
  const MalformedCase cases[] = {
      {"illegal move", "1. d4 d5 *\n\n[Event \"bad\"]\n\n1. e4 e5\n2. Ke3 Nc6 1-0\n\n1. c4 *\n",
       ":6: illegal move \"Ke3\"; game from line 3 skipped", ""},
      {"ambiguous move", "1. d4 d5 *\n1. Nf3 e6 2. d4 e5 3. Nd2 *\n1. c4 *\n", ":2: ambiguous move \"Nd2\"",
       ""},
      {"promotion without its piece",
       "1. d4 d5 *\n1. e4 Nf6 2. e5 d5 3. exd6 e6 4. dxc7 Qe7 5. cxb8 *\n1. c4 *\n",
       ":2: promotion piece missing in \"cxb8\"", ""},
      {"unreadable move", "1. d4 d5 *\n1. e4 e5 2. Zz9 *\n1. c4 *\n", ":2: cannot read move \"Zz9\"", ""},
      {"null move", "1. d4 d5 *\n1. e4 -- *\n1. c4 *\n", ":2: cannot read move \"--\"", ""},
      {"stray close", "1. d4 d5 *\n1. e4 e5 ) 2. Nf3 *\n1. c4 *\n", ":2: ')' without a variation", ""},
      {"variation not closed", "1. d4 d5 *\n1. e4 (1. Nf3 Nf6\n2. g3 *\n1. c4 *\n",
       ":3: variation not closed", ""},
      {"no result before the next game", "1. d4 d5 *\n[Event \"x\"]\n1. e4 e5\n\n[Event \"y\"]\n1. c4 *\n",
       ":5: game ends without a result; game from line 2 skipped", ""},
      {"no result at the end", "1. d4 d5 *\n1. c4 *\n1. e4 e5\n", ":3: game ends without a result", ""},
      {"malformed tag", "1. d4 d5 *\n[Event \"x]\n1. e4 *\n\n1. c4 *\n", ":2: malformed tag pair", ""},
      {"comment not closed", "1. d4 d5 *\n1. c4 *\n1. e4 {forever\ne5 *\n", ":3: comment not closed", ""},
      {"bad move past the ply limit", "1. d4 d5 *\n1. e4 e5 2. Nf3 Nc6 3. Bb5 Bxb5 *\n1. c4 *\n",
       ":2: illegal move \"Bxb5\"", "-p 2"},
      {"capture mark on a quiet move", "1. d4 d5 *\n1. exe4 *\n1. c4 *\n", ":2: illegal move \"exe4\"", ""},
      {"set-up position", "1. d4 d5 *\n[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n1. Kb2 *\n1. c4 *\n",
       ":2: games from a set-up position (FEN tag) are not supported", ""},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun result = run(std::string(c.extra_arguments) + " \"" + write_pgn(c.pgn) + "\"");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // One line per run: the faulty game is reported once and its good neighbours cause no message.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // Moves played before the fault, such as e2e4, would show up here as extra entries.
    EXPECT_EQ(result.book, good_games_book());
  }
}

// Notations seen in real files, each the game 1. e4 e5 with one quirk.
TEST_F(BookToolTest, AcceptedNotations) {
  // The byte-order mark is a literal of its own because a hexadecimal escape would take in the
  // digit 1 that follows. The last case has legal moves inside nested variations, and none of them
  // may reach the book.
  const char* cases[] = {
      "1.e4 e5 *",
      "1. e4 1... e5 *",
      "1. e4 !? e5 $2 *",
      "1. e2-e4 e7e5 *",
      "\xEF\xBB\xBF"
      "1. e4 e5 *",
      "[Event \"a \\\"quoted\\\" ] name\"]\r\n\r\n1. e4\r\ne5\r\n*\r\n",
      "% an escaped line\n1. e4 e5 1/2-1/2",
      "1. e4 e5 (1... d5 (1... Nf6 {a (comment)}) 2. exd5) (1... c5) *",
  };
  // One expected book serves all cases, although one ends in a draw, because the result plays no
  // part under the default options.
  std::vector<Entry> expected = expected_book({{"*", {{START, "e2e4"}, {AFTER_E4, "e7e5"}}}}, {});
  for (const char* pgn : cases) {
    SCOPED_TRACE(pgn);
    ToolRun result = run("\"" + write_pgn(pgn) + "\"");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.book, expected);
  }
}

TEST_F(BookToolTest, BadArgumentsPrintTheUsage) {
  // In turn: no PGN file, an option without its value, a value that is no number, a minimum below
  // 1, an unknown word for draws and an unknown option.
  const char* cases[] = {"",
                         "--plies",
                         "--plies x \"" TEST_DATA_DIR "/book_games.pgn\"",
                         "-m 0 \"" TEST_DATA_DIR "/book_games.pgn\"",
                         "--draws maybe",
                         "--frobnicate \"" TEST_DATA_DIR "/book_games.pgn\""};
  for (const char* arguments : cases) {
    SCOPED_TRACE(arguments);
    ToolRun result = run(arguments);
    // Status 2 stands for a wrong command line; the PGN file that does not exist, below, gives 1
    // and a message with its name.
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find("usage: make_book"), std::string::npos) << result.err;
    EXPECT_TRUE(result.book.empty());
  }
  ToolRun missing = run("\"" + (dir_ / "no-such.pgn").string() + "\"");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("no-such.pgn"), std::string::npos);
}

}  // namespace
