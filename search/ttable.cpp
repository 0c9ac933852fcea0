// The shared transposition table: sizing, stamps, lookup, the replacement rule, line saves.
#include "search/ttable.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "board/board.h"
#include "platform/platform.h"
#include "search/records.h"
#include "search/search.h"

// TransEntry words:
//   key   bits 0-31 key_low | bits 32-63 key_high: the whole position key; its low k bits select
//         the bucket of a table of 2^k entries
//   data  bits 0-15 move | 16-23 depth | 24-31 stamp << 4 | bound | 32-47 score (int16) | 48-63 zero
struct TransEntry {
  std::atomic<uint64_t> key;
  std::atomic<uint64_t> data;
};
static_assert(sizeof(TransEntry) == 16, "a table entry is 16 bytes");

constexpr int TT_BUCKET = 4;         // entries scanned from the key's index
constexpr int TT_EMPTY_DEPTH = 128;  // depth byte of an entry nobody wrote
constexpr int TT_LINE_DEPTH = -127;  // a line save loses to every real depth
constexpr int TT_LINE_SCORE = -SCORE_MATE;

static TransEntry* table_entries = nullptr;
static uint64_t table_mask = 0;
static uint64_t table_count = 0;
static int table_megabytes = 0;
static bool table_fresh = false;  // the entries of a new table are not built yet
static int table_stamp = 0;
static int stamp_age[16];

static constexpr uint64_t data_pack(int move, int depth, int stamp, int bound, int score) {
  return static_cast<uint64_t>(move & 0xFFFF) | static_cast<uint64_t>(depth & 0xFF) << 16 |
         static_cast<uint64_t>(((stamp & 15) << 4) | (bound & 3)) << 24 |
         static_cast<uint64_t>(score & 0xFFFF) << 32;
}
static constexpr Move data_move(uint64_t data) { return static_cast<Move>(data & 0xFFFF); }
static constexpr int data_depth(uint64_t data) { return static_cast<int>((data >> 16) & 0xFF); }
static constexpr int data_stamp(uint64_t data) { return static_cast<int>((data >> 28) & 15); }
static constexpr int data_bound(uint64_t data) { return static_cast<int>((data >> 24) & 3); }
static constexpr int data_score(uint64_t data) { return static_cast<int16_t>((data >> 32) & 0xFFFF); }

static constexpr uint64_t EMPTY_DATA = data_pack(MOVE_NONE, TT_EMPTY_DEPTH, 0, TT_NONE, 0);

// Each thread counts into its own slot, so the count is exact but for entries that two
// threads claim at the same moment.
static void fill_count_one(int thread) {
  std::atomic<int64_t>& count = thread_slots[thread].table_fill;
  count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// ---- Life cycle ------------------------------------------------------------------------------------

uint64_t ttable_index_range(int megabytes) {
  const uint64_t limit = static_cast<uint64_t>(megabytes) << 16;  // 16-byte entries, 2^k <= size / 16
  uint64_t range = 1;
  while (range * 2 <= limit) range *= 2;
  return range;
}

uint64_t ttable_bucket_index(uint64_t key, uint64_t mask) { return key & mask; }

void ttable_startup() {
  table_entries = nullptr;
  table_mask = 0;
  table_count = 0;
  ttable_set_stamp(0);
  ttable_wipe();
}

static size_t ttable_bytes(uint64_t count) { return static_cast<size_t>(count * sizeof(TransEntry)); }

// Pages the engine may still fill: no more than the machine has, nor than is free now plus
// what the current table gives back before the new one is touched.
static bool ttable_fits(uint64_t bytes) {
  uint64_t total = 0, available = 0;
  if (!platform_memory(total, available)) return true;
  return bytes <= total && bytes <= available + ttable_bytes(table_count);
}

TableResult ttable_create(int megabytes, int threads) {
  const uint64_t range = ttable_index_range(megabytes);
  const uint64_t count = range + TT_BUCKET - 1;  // the last bucket runs past the range, never wraps
  // On a 32-bit build the size must fit the address space before anything else.
  if (count > SIZE_MAX / sizeof(TransEntry) || !ttable_fits(count * sizeof(TransEntry)))
    return TABLE_TOO_LARGE;
  void* memory = platform_large_alloc(ttable_bytes(count));
  if (memory == nullptr && table_entries != nullptr) {
    // Where address space is short (32-bit builds) the two tables may not fit side by side:
    // the new one gets the old one's room, and failing that the old size comes back, empty.
    const int previous = table_megabytes;
    ttable_destroy();
    memory = platform_large_alloc(ttable_bytes(count));
    if (memory == nullptr) {
      ttable_create(previous, threads);
      return TABLE_REFUSED;
    }
  }
  if (memory == nullptr) return TABLE_REFUSED;
  ttable_destroy();
  table_entries = static_cast<TransEntry*>(memory);
  table_megabytes = megabytes;
  table_mask = range - 1;
  table_count = count;
  table_fresh = true;
  ttable_wipe(threads);
  return TABLE_BUILT;
}

void ttable_destroy() {
  platform_large_free(table_entries, ttable_bytes(table_count));
  table_entries = nullptr;
  table_count = 0;
  table_mask = 0;
  table_megabytes = 0;
}

// Entries per part, whole huge pages apart so that no two threads fault in the same page.
constexpr uint64_t TT_CLEAR_ALIGN = (uint64_t{2} << 20) / sizeof(TransEntry);
// A part smaller than this is not worth waking a thread for.
constexpr uint64_t TT_CLEAR_PART_MIN = (uint64_t{32} << 20) / sizeof(TransEntry);

static void ttable_clear_part(int part, int parts) {
  uint64_t share = (table_count + parts - 1) / parts;
  share = (share + TT_CLEAR_ALIGN - 1) / TT_CLEAR_ALIGN * TT_CLEAR_ALIGN;
  const uint64_t begin = share * part < table_count ? share * part : table_count;
  const uint64_t end = begin + share < table_count ? begin + share : table_count;
  if (table_fresh) {
    for (uint64_t i = begin; i < end; ++i) new (&table_entries[i]) TransEntry{{0}, {EMPTY_DATA}};
    return;
  }
  for (uint64_t i = begin; i < end; ++i) {
    table_entries[i].key.store(0, std::memory_order_relaxed);
    table_entries[i].data.store(EMPTY_DATA, std::memory_order_relaxed);
  }
}

void ttable_wipe(int threads) {
  ttable_set_stamp(0);
  if (table_count == 0) return;
  const uint64_t most = table_count / TT_CLEAR_PART_MIN + 1;
  const int parts = static_cast<uint64_t>(threads) < most ? threads : static_cast<int>(most);
  if (parts <= 1)
    ttable_clear_part(0, 1);
  else
    workers_share_task(ttable_clear_part, parts);
  table_fresh = false;
}

void ttable_set_stamp(int stamp) {
  table_stamp = stamp;
  for (int i = 0; i < 16; ++i) stamp_age[i] = (stamp - i + 16) % 16;
  for (int t = 0; t < thread_records_capacity(); ++t)
    thread_slots[t].table_fill.store(0, std::memory_order_relaxed);
}

void ttable_next_stamp() { ttable_set_stamp((table_stamp + 1) % 16); }

uint64_t ttable_fill_count() {
  int64_t total = 0;
  for (int t = 0; t < thread_records_capacity(); ++t)
    total += thread_slots[t].table_fill.load(std::memory_order_relaxed);
  // Threads that claim one entry at the same moment both count it: with hundreds of them
  // a full table would count more entries than it has.
  const uint64_t count = static_cast<uint64_t>(total);
  return count < table_count ? count : table_count;
}
uint64_t ttable_entry_count() { return table_count; }
int ttable_megabytes() { return table_megabytes; }

// ---- Lookup and save ------------------------------------------------------------------------------

bool ttable_lookup(uint64_t key, TableHit& hit) {
  if (table_entries == nullptr) return false;
  const TransEntry* bucket = table_entries + ttable_bucket_index(key, table_mask);
  for (int i = 0; i < TT_BUCKET; ++i) {
    if (bucket[i].key.load(std::memory_order_relaxed) != key) continue;
    const uint64_t data = bucket[i].data.load(std::memory_order_relaxed);
    hit.move = data_move(data);
    hit.depth = data_depth(data);
    hit.bound = data_bound(data);
    hit.score = data_score(data);
    return true;
  }
  return false;
}

// A bucket starts at any entry, so its four entries often straddle two cache lines.
void ttable_prefetch(uint64_t key) {
  if (table_entries == nullptr) return;
  const TransEntry* bucket = table_entries + ttable_bucket_index(key, table_mask);
  __builtin_prefetch(bucket);
  __builtin_prefetch(bucket + TT_BUCKET - 1);
}

// Updates the entry of the same position: a deeper result keeps its depth, bound and score.
static void entry_update(TransEntry& entry, uint64_t data, Move move, int depth, int bound, int score,
                         int thread) {
  if (data_stamp(data) != table_stamp) fill_count_one(thread);
  uint64_t updated;
  if (data_depth(data) > depth) {
    const Move kept = data_move(data) != MOVE_NONE ? data_move(data) : move;
    updated = data_pack(kept, data_depth(data), table_stamp, data_bound(data), data_score(data));
  } else {
    const Move kept = move != MOVE_NONE ? move : data_move(data);
    updated = data_pack(kept, depth, table_stamp, bound, score);
  }
  // Threads often save what the entry already holds; an unchanged line stays shared in
  // every processor's cache instead of being taken away from them.
  if (updated != data) entry.data.store(updated, std::memory_order_relaxed);
}

void ttable_save(uint64_t key, Move move, int depth, int bound, int score, int thread) {
  if (table_entries == nullptr) return;
  TransEntry* bucket = table_entries + ttable_bucket_index(key, table_mask);
  TransEntry* victim = bucket;
  int victim_value = -1 << 30;
  for (int i = 0; i < TT_BUCKET; ++i) {
    const uint64_t data = bucket[i].data.load(std::memory_order_relaxed);
    if (bucket[i].key.load(std::memory_order_relaxed) == key) {
      entry_update(bucket[i], data, move, depth, bound, score, thread);
      return;
    }
    // Older searches go first, then shallower entries, then weaker bounds.
    const int value = (stamp_age[data_stamp(data)] * 256 - data_depth(data)) * 4 - data_bound(data);
    if (value > victim_value) {
      victim_value = value;
      victim = &bucket[i];
    }
  }
  if (data_stamp(victim->data.load(std::memory_order_relaxed)) != table_stamp) fill_count_one(thread);
  victim->key.store(key, std::memory_order_relaxed);
  victim->data.store(data_pack(move, depth, table_stamp, bound, score), std::memory_order_relaxed);
}

// Deepest position first, so the root's move is written last.
void ttable_save_line(const Move* line, Board& board, int thread) {
  const Move move = line[0];
  if (move == MOVE_NONE || move == MOVE_NULL) return;
  UndoRecord undo;
  board_play_move(board, move, undo);
  ttable_save_line(line + 1, board, thread);
  board_take_back(board, undo, move);
  ttable_save(board.key_full, move, TT_LINE_DEPTH, TT_NONE, TT_LINE_SCORE, thread);
}
