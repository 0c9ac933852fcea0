// Polyglot opening book.
#pragma once

#include <cstdint>

#include "board/types.h"

// One 16-byte book entry, stored big-endian in the file:
//   offset 0  8 bytes  key      position key (the board's key_full)
//   offset 8  2 bytes  move     bits 0-5 to, bits 6-11 from (a1 = 0), bits 12-14 promotion
//                               piece (1 knight, 2 bishop, 3 rook, 4 queen); castling is
//                               written as the king taking its own rook (e1h1, e1a1, ...)
//   offset 10 2 bytes  weight   relative probability of the move
//   offset 12 4 bytes  learn    two 16-bit halves, ignored
// The file is sorted by key, ascending unsigned; a trailing partial entry is never read.
constexpr int BOOK_ENTRY_SIZE = 16;

struct BookEntry {
  uint64_t key;
  uint16_t move;
  uint16_t weight;
  uint16_t learn_high;
  uint16_t learn_low;
};

// Opens the book file at path; a path that names no readable file leaves the book closed.
void book_open(const char* path);
void book_close();
uint64_t book_find_first(uint64_t key);
Move book_pick_move(Board& board);
// Uniform integer in [0, n) from the engine's generator (seeded at start-up).
uint64_t book_random(uint64_t n);

// Low-level access to the open file; both end the process on a read failure.
void read_entry(BookEntry& entry, uint64_t n);
uint64_t read_integer(int size);
// Number of whole entries in the open book, 0 when none is open.
uint64_t book_entry_count();
