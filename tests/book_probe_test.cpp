// The book reader on small books written here: lookup, weighted choice, castling and
// promotion translation, stale moves, odd files and the fatal read failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "shell/shell.h"

namespace {

// Writes small Polyglot books to a temporary file and checks what the reader makes of them. A test
// builds a list of these entries, write_book sorts and stores them as 16-byte big-endian records,
// shell_open_book opens the file named by the BookFile option, and pick probes a position. The
// order matters: a book must be written before it is opened, and opened again after the file or an
// option changes. The option table and the open book are shared state, so the fixture resets both
// around each test.
struct RawEntry {
  uint64_t key;
  int move;  // Polyglot encoding
  int weight;
};

// Polyglot move from text such as "e1h1" or "b7b8n".
int book_move(const char* text) {
  // Squares count from a1 = 0 along the ranks, so e2e4 is from 12 to 28 and encodes as (12 << 6) |
  // 28 = 796.
  int from = (text[0] - 'a') + 8 * (text[1] - '1');
  int to = (text[2] - 'a') + 8 * (text[3] - '1');
  int promotion = 0;
  // The position in the string is the piece code, n = 1 to q = 4; the leading space takes slot 0,
  // which stands for no promotion. The letter must be one of these four.
  if (text[4] != '\0') promotion = static_cast<int>(std::string(" nbrq").find(text[4]));
  return (promotion << 12) | (from << 6) | to;
}

std::string move_text(Move move) {
  // Gives "no move" a text of its own, so the case tables can expect it like a move.
  if (move == MOVE_NONE) return "none";
  char buffer[16];
  move_write_text(move, buffer, sizeof buffer);
  return buffer;
}

// Gives the key under which the reader looks the position up, so entries can be filed without key
// constants in the tests.
uint64_t key_of_fen(const char* fen) {
  Board board;
  board_from_fen(board, fen);
  return board.key_full;
}

class BookProbeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { shell_tables_init(); }

  void SetUp() override {
    option_table_reset();
    // The random number and the test name keep test processes that run at the same time from
    // sharing a file.
    path_ = (std::filesystem::temp_directory_path() /
             ("sorrelwick_book_" + std::to_string(std::random_device{}()) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin"))
                .string();
    option_assign("BookFile", path_.c_str());
  }

  void TearDown() override {
    // The book is closed before its file is removed, since some systems refuse to delete an open
    // file.
    book_close();
    option_table_reset();
    std::filesystem::remove(path_);
  }

  // Writes the entries (sorted by key, as books are) followed by `tail` stray bytes.
  void write_book(std::vector<RawEntry> entries, int tail = 0) {
    // The reader's binary search needs ascending keys. The stable sort keeps entries of one key in
    // the order given, so a test can tell which of them comes first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RawEntry& a, const RawEntry& b) { return a.key < b.key; });
    FILE* file = std::fopen(path_.c_str(), "wb");
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(file, nullptr);
    for (const RawEntry& e : entries) {
      // The key goes out high byte first; the mask keeps the lowest byte of each shifted value.
      for (int shift = 56; shift >= 0; shift -= 8) std::fputc(int(e.key >> shift) & 0xFF, file);
      // The last two values fill the learn fields with recognisable numbers, which
      // FindsTheFirstEntryOfEveryKey reads back.
      const int halves[4] = {e.move, e.weight, 0x1234, 0x5678};
      for (int half : halves) {
        std::fputc((half >> 8) & 0xFF, file);
        std::fputc(half & 0xFF, file);
      }
    }
    for (int i = 0; i < tail; i++) std::fputc(0xAB, file);
    std::fclose(file);
  }

  // Probes the book that is open at the moment, so shell_open_book has to run first.
  Move pick(const char* fen) {
    Board board;
    board_from_fen(board, fen);
    return book_pick_move(board);
  }

  std::string path_;
};

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* CASTLES = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
constexpr const char* CASTLES_BLACK = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
// The king is on a1 here, so e1h1 must stay a rook move, while the same bits in CASTLES mean
// castling.
constexpr const char* ROOK_ON_E1 = "7k/8/8/8/8/8/8/K3R3 w - - 0 1";
constexpr const char* PROMOTION = "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
constexpr const char* AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

// moves and weights run in parallel: weights[i] belongs to moves[i], so both lists need the same
// length.
struct PickCase {
  const char* name;
  const char* fen;                 // position probed, and the key of the first entries
  std::vector<const char*> moves;  // entries for that key, with the weights below
  std::vector<int> weights;
  const char* expected;  // UCI text or "none"
  bool castle;           // the answer must be the engine's castling move
};

TEST_F(BookProbeTest, PicksTheMoveOfThePosition) {
  const PickCase cases[] = {
      {"one entry", START, {"e2e4"}, {1}, "e2e4", false},
      {"weight-0 entries only", START, {"e2e4", "d2d4"}, {0, 0}, "none", false},
      {"weight 0 beside a weighted move", START, {"e2e4", "d2d4"}, {0, 5}, "d2d4", false},
      {"illegal stale move", START, {"e2e5"}, {7}, "none", false},
      {"the other side's move", START, {"e7e5"}, {7}, "none", false},
      {"e1h1 with the king on e1 castles", CASTLES, {"e1h1"}, {1}, "e1g1", true},
      {"e1a1 with the king on e1 castles long", CASTLES, {"e1a1"}, {1}, "e1c1", true},
      {"e8h8 for Black", CASTLES_BLACK, {"e8h8"}, {1}, "e8g8", true},
      {"e8a8 for Black", CASTLES_BLACK, {"e8a8"}, {1}, "e8c8", true},
      {"e1g1 as a plain move also castles", CASTLES, {"e1g1"}, {1}, "e1g1", true},
      {"e1h1 with a rook on e1 is the rook move", ROOK_ON_E1, {"e1h1"}, {1}, "e1h1", false},
      {"knight promotion", PROMOTION, {"b7b8n"}, {1}, "b7b8n", false},
      {"bishop promotion", PROMOTION, {"b7b8b"}, {1}, "b7b8b", false},
      {"rook promotion", PROMOTION, {"b7b8r"}, {1}, "b7b8r", false},
      {"queen promotion", PROMOTION, {"b7b8q"}, {1}, "b7b8q", false},
      {"promotion without piece bits", PROMOTION, {"b7b8"}, {1}, "b7b8q", false},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t key = key_of_fen(c.fen);
    // Decoys with the neighbouring keys sit directly before and after the probed entries. A lookup
    // that is off by one would meet a2a3 with weight 9 instead of the expected move.
    std::vector<RawEntry> entries = {{key - 1, book_move("a2a3"), 9}, {key + 1, book_move("a2a3"), 9}};
    for (size_t i = 0; i < c.moves.size(); i++) entries.push_back({key, book_move(c.moves[i]), c.weights[i]});
    write_book(entries);
    shell_open_book();
    Move move = pick(c.fen);
    EXPECT_EQ(move_text(move), c.expected);
    if (move != MOVE_NONE) {
      // The text alone cannot tell castling from a plain king move, since both read e1g1, so the
      // move's type is checked too.
      EXPECT_EQ(move_is_castle(move), c.castle);
    }
  }
}

TEST_F(BookProbeTest, PositionWithoutEntriesHasNoMove) {
  // The only entry belongs to another position, and finding it afterwards shows that the first
  // miss was not caused by an unopened book.
  write_book({{key_of_fen(AFTER_E4), book_move("e7e5"), 3}});
  shell_open_book();
  EXPECT_EQ(pick(START), MOVE_NONE);
  EXPECT_EQ(move_text(pick(AFTER_E4)), "e7e5");
}

// Many keys around the probed ones, so that the lower bound has to search: the first
// entry of a key is found wherever it sits, at both ends of the file included.
TEST_F(BookProbeTest, FindsTheFirstEntryOfEveryKey) {
  std::vector<RawEntry> entries;
  // Keys rise with k and have one, two or three copies in turn, 193 entries in all. The move field
  // is just a number here, because these entries are looked up but never played.
  for (uint64_t k = 0; k < 97; k++) {
    uint64_t key = k * 0x0123456789ABCDEFULL + 1;
    for (int copy = 0; copy < int(k % 3) + 1; copy++) entries.push_back({key, int(k), 1});
  }
  // Key 0 sorts to the very front and the all-ones key to the very end, giving 195 entries.
  entries.push_back({0, 1, 1});
  entries.push_back({~0ULL, 2, 1});
  write_book(entries);
  shell_open_book();
  // Same sort as in write_book, so index i in this vector is also the entry's position in the
  // file.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const RawEntry& a, const RawEntry& b) { return a.key < b.key; });
  ASSERT_EQ(book_entry_count(), entries.size());
  for (size_t i = 0; i < entries.size(); i++) {
    // Further copies of a key are skipped, because the lookup must return the first one.
    if (i > 0 && entries[i].key == entries[i - 1].key) continue;
    EXPECT_EQ(book_find_first(entries[i].key), i);
  }
  // An absent key yields the entry count, one past the last entry, both near the front and just
  // below the highest key.
  EXPECT_EQ(book_find_first(2), entries.size());
  EXPECT_EQ(book_find_first(~0ULL - 1), entries.size());

  BookEntry entry;
  read_entry(entry, entries.size() - 1);
  EXPECT_EQ(entry.key, ~0ULL);
  EXPECT_EQ(entry.move, 2);
  EXPECT_EQ(entry.learn_high, 0x1234);
  EXPECT_EQ(entry.learn_low, 0x5678);
}

TEST_F(BookProbeTest, WeightedChoiceFollowsTheWeights) {
  write_book({{key_of_fen(START), book_move("d2d4"), 1}, {key_of_fen(START), book_move("e2e4"), 3}});
  shell_open_book();
  // A fixed seed makes draws from std::rand repeat from run to run with the same C library.
  std::srand(20240601);
  int first = 0, second = 0;
  for (int draw = 0; draw < 4000; draw++) {
    std::string text = move_text(pick(START));
    first += text == "d2d4";
    second += text == "e2e4";
  }
  // The sum shows that no draw came back empty or with another move.
  EXPECT_EQ(first + second, 4000);
  // Weights 1 and 3 should give about 1000 and 3000 draws, a ratio of 3. The bounds accept roughly
  // 889 to 1111 draws of d2d4, about four standard deviations either way.
  double ratio = double(second) / first;
  EXPECT_GT(ratio, 2.6);
  EXPECT_LT(ratio, 3.5);
}

struct FileCase {
  const char* name;
  int entries;  // whole entries for the start position
  int tail;     // stray bytes after them
  uint64_t count;
  const char* expected;
};

TEST_F(BookProbeTest, OddFilesNeverBreakTheReader) {
  const FileCase cases[] = {
      {"empty file", 0, 0, 0, "none"},
      {"shorter than one entry", 0, 15, 0, "none"},
      {"trailing partial entry", 1, 7, 1, "e2e4"},
      {"trailing partial entry after two", 2, 15, 2, "e2e4"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RawEntry> entries;
    // The entries are identical, so the expected move does not depend on which one is drawn.
    for (int i = 0; i < c.entries; i++) entries.push_back({key_of_fen(START), book_move("e2e4"), 1});
    write_book(entries, c.tail);
    shell_open_book();
    // Only whole entries count: 16 + 7 bytes hold one, 32 + 15 bytes hold two, and 15 bytes hold
    // none.
    EXPECT_EQ(book_entry_count(), c.count);
    EXPECT_EQ(move_text(pick(START)), c.expected);
  }
}

TEST_F(BookProbeTest, NoBookWhenOffMissingOrNotAFile) {
  // A valid book is on disk, so the first misses below come from the option and not from the file.
  write_book({{key_of_fen(START), book_move("e2e4"), 1}});

  option_assign("OwnBook", "false");
  shell_open_book();
  EXPECT_EQ(book_entry_count(), 0u);
  EXPECT_EQ(pick(START), MOVE_NONE);

  // Turning the option off closes a book that was open.
  option_assign("OwnBook", "true");
  shell_open_book();
  // Shows that the book really was open before the option is turned off again.
  EXPECT_EQ(book_entry_count(), 1u);
  option_assign("OwnBook", "false");
  shell_open_book();
  EXPECT_EQ(pick(START), MOVE_NONE);

  option_assign("OwnBook", "true");
  option_assign("BookFile", (path_ + ".missing").c_str());
  // A missing book file must be silent: no move is found and nothing reaches stderr.
  testing::internal::CaptureStderr();
  shell_open_book();
  EXPECT_EQ(pick(START), MOVE_NONE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A directory opens for reading on some systems but holds no entries.
  option_assign("BookFile", std::filesystem::temp_directory_path().string().c_str());
  shell_open_book();
  EXPECT_EQ(book_entry_count(), 0u);
  EXPECT_EQ(pick(START), MOVE_NONE);
}

TEST_F(BookProbeTest, FileCutShortAfterOpeningIsFatal) {
  // In this style the child process runs the test again from its start, with its own SetUp and its
  // own file. The statement under test runs only there, so the parent's file stays whole.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Larger than the stream's buffer, so that the cut end is read from the file itself.
  constexpr int COUNT = 1000;
  std::vector<RawEntry> entries;
  for (int i = 0; i < COUNT; i++) entries.push_back({uint64_t(i) + 1, book_move("e2e4"), 1});
  write_book(entries);
  // The cut must come after opening, since a partial entry present at opening is simply not
  // counted. 999 * 16 + 4 bytes leave the last entry half of its key, and the search for key 1000
  // has to read it, so the reader reports the end of file and exits with code 1.
  EXPECT_EXIT(
      {
        shell_open_book();
        std::filesystem::resize_file(path_, (COUNT - 1) * BOOK_ENTRY_SIZE + 4);
        book_find_first(COUNT);  // the last entry, now cut short
      },
      testing::ExitedWithCode(1), "read_integer\\(\\): fgetc\\(\\): EOF reached");
}

}  // namespace
