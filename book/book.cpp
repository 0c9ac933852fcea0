// Polyglot opening book: lower-bound lookup by position key and a weighted move
// choice, read straight from the open file on every probe (no cache).
#include "book/book.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "shell/io.h"

// Book state: used by the main thread only, while no search runs.
static FILE* book_file = nullptr;
static uint64_t book_count = 0;

// Polyglot squares (file + 8 * rank) of the castling kings and rooks.
constexpr int BOOK_E1 = 4, BOOK_A1 = 0, BOOK_C1 = 2, BOOK_G1 = 6, BOOK_H1 = 7;
constexpr int BOOK_E8 = 60, BOOK_A8 = 56, BOOK_C8 = 58, BOOK_G8 = 62, BOOK_H8 = 63;

static const char* error_text() { return std::strerror(errno); }

// Some paths open for reading yet yield no bytes (a directory does on POSIX, with an
// absurd size); such a file is no book, just like a missing one.
static bool book_file_is_readable(FILE* file, long size) {
  if (size == 0) return true;
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  int byte = std::fgetc(file);
  bool readable = byte != EOF || !std::ferror(file);
  std::clearerr(file);
  return readable;
}

void book_open(const char* path) {
  book_close();
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return;
  if (std::fseek(file, 0, SEEK_END) != 0) shell_fatal("book_open(): fseek(): %s\n", error_text());
  long size = std::ftell(file);
  if (size < 0) shell_fatal("book_open(): ftell(): %s\n", error_text());
  if (!book_file_is_readable(file, size)) {
    std::fclose(file);
    return;
  }
  book_file = file;
  book_count = static_cast<uint64_t>(size) / BOOK_ENTRY_SIZE;
}

void book_close() {
  if (book_file == nullptr) return;
  FILE* file = book_file;
  book_file = nullptr;
  book_count = 0;
  if (std::fclose(file) != 0) shell_fatal("book_close(): fclose(): %s\n", error_text());
}

uint64_t book_entry_count() { return book_file == nullptr ? 0 : book_count; }

uint64_t read_integer(int size) {
  uint64_t value = 0;
  for (int i = 0; i < size; i++) {
    int byte = std::fgetc(book_file);
    if (byte == EOF) {
      if (std::feof(book_file)) shell_fatal("read_integer(): fgetc(): EOF reached\n");
      shell_fatal("read_integer(): fgetc(): %s\n", error_text());
    }
    value = (value << 8) | static_cast<uint64_t>(byte);
  }
  return value;
}

void read_entry(BookEntry& entry, uint64_t n) {
  if (std::fseek(book_file, static_cast<long>(n * BOOK_ENTRY_SIZE), SEEK_SET) != 0)
    shell_fatal("read_entry(): fseek(): %s\n", error_text());
  entry.key = read_integer(8);
  entry.move = static_cast<uint16_t>(read_integer(2));
  entry.weight = static_cast<uint16_t>(read_integer(2));
  entry.learn_high = static_cast<uint16_t>(read_integer(2));
  entry.learn_low = static_cast<uint16_t>(read_integer(2));
}

uint64_t book_find_first(uint64_t key) {
  if (book_file == nullptr || book_count == 0) return book_count;
  BookEntry entry;
  uint64_t lo = 0, hi = book_count - 1;
  while (lo < hi) {
    uint64_t mid = (lo + hi) / 2;
    read_entry(entry, mid);
    if (entry.key < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  read_entry(entry, lo);
  return entry.key == key ? lo : book_count;
}

// floor(r / (RAND_MAX + 1) * n). Scaling by the library's own range keeps the draw
// uniform where rand() reaches far beyond 32767.
uint64_t book_random(uint64_t n) {
  uint64_t r = static_cast<uint64_t>(std::rand());
  return r * n / (static_cast<uint64_t>(RAND_MAX) + 1);
}

// Every entry replaces the earlier choice with probability weight / running sum, so
// each move is played in proportion to its weight and a weight of 0 never is.
static int book_choose_entry_move(uint64_t key, uint64_t first) {
  BookEntry entry;
  uint64_t sum = 0;
  int chosen = 0;
  for (uint64_t i = first; i < book_count; i++) {
    read_entry(entry, i);
    if (entry.key != key) break;
    sum += entry.weight;
    if (book_random(sum) < entry.weight) chosen = entry.move;
  }
  return chosen;
}

// The book writes castling as the king taking its own rook.
static int book_translate_castling(const Board& board, int book_move) {
  int from = (book_move >> 6) & 63, to = book_move & 63;
  if (!piece_is_king(board.cells[square_of_index[from]])) return book_move;
  if (from == BOOK_E1 && to == BOOK_H1) return move_make(BOOK_E1, BOOK_G1);
  if (from == BOOK_E1 && to == BOOK_A1) return move_make(BOOK_E1, BOOK_C1);
  if (from == BOOK_E8 && to == BOOK_H8) return move_make(BOOK_E8, BOOK_G8);
  if (from == BOOK_E8 && to == BOOK_A8) return move_make(BOOK_E8, BOOK_C8);
  return book_move;
}

// The book's promotion code of a promotion move: knight 1, bishop 2, rook 3, queen 4.
static int book_promotion_piece(Move move) { return ((move >> 12) & 3) + 1; }

Move book_pick_move(Board& board) {
  if (book_file == nullptr || book_count == 0) return MOVE_NONE;
  uint64_t first = book_find_first(board.key_full);
  if (first >= book_count) return MOVE_NONE;
  int book_move = book_choose_entry_move(board.key_full, first);
  if (book_move == 0) return MOVE_NONE;
  book_move = book_translate_castling(board, book_move);

  // Squares alone name the move unless it promotes: then the entry's piece decides. An
  // entry without a piece takes the first promotion generated, the queen.
  const int piece = (book_move >> 12) & 7;
  MoveList list;
  movegen_legal(board, list);
  for (int i = 0; i < list.count; i++) {
    const Move move = list.moves[i];
    if ((move & 0xFFF) != (book_move & 0xFFF)) continue;
    if (piece == 0 || !move_is_promotion(move) || book_promotion_piece(move) == piece) return move;
  }
  return MOVE_NONE;
}
