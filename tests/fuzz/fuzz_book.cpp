// Fuzz target: the opening book reader on arbitrary files.
//
// The input becomes the book file (named by BookFile, with OwnBook on); the book is
// opened and probed from a few positions that books know (the start, castling on
// both wings, a promotion), and looked up by the keys the file itself holds. A file
// that is truncated or not a book at all must never end the process: the reader only
// ever fails fatally on a file error, and a regular file gives none.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "fuzz_support.h"
#include "shell/shell.h"

namespace {

const char* const PROBE_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
    "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1",
    "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1",
    "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    "R3K2R/8/8/8/8/8/8/r3k2r w - - 0 1",
};
constexpr int PROBE_COUNT = sizeof(PROBE_FENS) / sizeof(PROBE_FENS[0]);
constexpr size_t KEYS_LOOKED_UP = 16;

Board probes[PROBE_COUNT];
std::string book_path;

uint64_t key_at(const uint8_t* bytes) {
  uint64_t key = 0;
  for (int i = 0; i < 8; i++) key = (key << 8) | bytes[i];
  return key;
}

bool move_is_legal(Board& position, Move move) {
  MoveList legal;
  movegen_legal(position, legal);
  for (int i = 0; i < legal.count; i++) {
    if (legal.moves[i] == move) return true;
  }
  return false;
}

void write_book(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(book_path.c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    fuzz_fail("cannot write the book file %s\n", book_path.c_str());
}

void probe_book(const uint8_t* data, size_t size) {
  shell_open_book();
  const uint64_t count = size / BOOK_ENTRY_SIZE;
  if (book_entry_count() != count)
    fuzz_fail("book of %zu bytes counts %llu entries\n", size, (unsigned long long)book_entry_count());

  for (Board& position : probes) {
    const Move move = book_pick_move(position);
    if (move != MOVE_NONE && !move_is_legal(position, move)) fuzz_fail("book move %04x is not legal\n", move);
  }
  // Unsorted files give no promise of finding a key, only of answering in range.
  for (uint64_t i = 0; i < count && i < KEYS_LOOKED_UP; i++) {
    const uint64_t key = key_at(data + i * BOOK_ENTRY_SIZE);
    const uint64_t first = book_find_first(key);
    if (first > count)
      fuzz_fail("lookup answers %llu of %llu entries\n", (unsigned long long)first,
                (unsigned long long)count);
    if (first < count) {
      BookEntry entry;
      read_entry(entry, first);
      if (entry.key != key) fuzz_fail("lookup answers an entry with another key\n");
    }
  }
  book_close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_engine_startup(1);
  for (int i = 0; i < PROBE_COUNT; i++) board_from_fen(probes[i], PROBE_FENS[i]);
  const char* directory = std::getenv("TMPDIR");
  std::string pattern = std::string(directory != nullptr && directory[0] != '\0' ? directory : "/tmp") +
                        "/sorrelwick-fuzz-book-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) fuzz_fail("cannot create a temporary book file\n");
  close(fd);
  book_path = pattern;
  std::atexit([] { unlink(book_path.c_str()); });
  option_assign("OwnBook", "true");
  option_assign("BookFile", book_path.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  write_book(data, size);
  auto probe = [&] { probe_book(data, size); };
  const int code = fuzz_catch_exit(probe);
  if (code != FUZZ_NO_EXIT) fuzz_fail("the book reader ends the process (code %d) on a regular file\n", code);
  return 0;
}
