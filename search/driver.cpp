// The search driver: per-thread records, iterative deepening, the root list and the
// worker threads that search beside the main thread.
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "eval/syzygy.h"
#include "platform/platform.h"
#include "search/picker.h"
#include "search/records.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/ttable.h"
#include "shell/io.h"
#include "shell/output.h"

// Thread 0's records exist from the start, so that the searches can run without workers.
static ThreadSlot thread_slots_first[1];
static ThreadSearch thread_search_first[1];
static RootState root_states_first[1];
static ThreadLine thread_lines_first[1][MAX_LINES];
ThreadSlot* thread_slots = thread_slots_first;
ThreadSearch* thread_search = thread_search_first;
RootState* root_states = root_states_first;
ThreadLine (*thread_lines)[MAX_LINES] = thread_lines_first;
SearchLimits search_limits;
MoveList root_move_list;
SearchSettings search_settings{1, 1, false, false, false, 0};
Board search_root;
std::atomic<bool> workers_quit{false};

namespace {

// A parked worker waits for its generation to move on. The count, not a one-shot
// signal, carries the wake-up, so a resume issued before the worker has parked after
// its last search still starts its next one.
struct WorkerPark {
  std::mutex mutex;
  std::condition_variable wake;
  uint64_t generation;  // guarded by mutex
};

// Allocated with their worker and never destroyed: workers may still wait on them when the
// process ends.
WorkerPark* worker_parks[MAX_THREADS];
int worker_indexes[MAX_THREADS];
int workers_created = 1;  // thread 0 is the main thread; only the main thread changes this
int records_capacity = 1;

// The task workers_share_task hands to the workers it wakes; none for a search. Written
// before the wake-up, which orders it before the workers read it.
using WorkerTask = void (*)(int part, int parts);
std::atomic<WorkerTask> worker_task{nullptr};
std::atomic<int> worker_task_parts{0};

// Copies one record into a fresh one. The atomics are copied by value: no search runs while
// the records grow, so nothing writes them meanwhile.
template <typename Record>
void record_copy(Record& to, const Record& from) {
  static_assert(std::is_trivially_copyable_v<Record>, "records with atomics need their own copy");
  to = from;
}

template <typename Value>
void atomic_copy(std::atomic<Value>& to, const std::atomic<Value>& from) {
  to.store(from.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void record_copy(ThreadSlot& to, const ThreadSlot& from) {
  atomic_copy(to.abort_enabled, from.abort_enabled);
  atomic_copy(to.stop, from.stop);
  atomic_copy(to.finished, from.finished);
  to.poll_countdown = from.poll_countdown;
  to.poll_interval = from.poll_interval;
  to.last_progress_time = from.last_progress_time;
  atomic_copy(to.table_fill, from.table_fill);
}

void record_copy(ThreadSearch& to, const ThreadSearch& from) {
  to.board = from.board;
  to.clock = from.clock;
  atomic_copy(to.sel_depth, from.sel_depth);
  to.root_depth = from.root_depth;
  to.line_index = from.line_index;
  atomic_copy(to.nodes, from.nodes);
  atomic_copy(to.table_hits, from.table_hits);
  atomic_copy(to.elapsed, from.elapsed);
  atomic_copy(to.cpu_load, from.cpu_load);
}

// The old_count records and count - old_count value-initialised ones in a new array, or
// false (the array unchanged) when there is no memory for it. The first array, thread 0's
// static one, is not freed.
template <typename Record>
bool records_grow(Record*& records, int old_count, int count, bool free_old) {
  Record* grown = new (std::nothrow) Record[count]();
  if (grown == nullptr) return false;
  for (int i = 0; i < old_count; i++) record_copy(grown[i], records[i]);
  if (free_old) delete[] records;
  records = grown;
  return true;
}
void worker_entry(void* argument) { worker_main(*static_cast<int*>(argument)); }

void line_clear(ThreadLine& line) {
  line.move = MOVE_NONE;
  line.score = 0;
  line.bound = 0;
  line.depth = 0;
  line.pv[0] = MOVE_NONE;
}

// The main thread's verdict after one line search: whether the limits say stop.
void driver_check_limits(int depth, int line) {
  RootState& root = root_states[0];
  if (search_limits.depth_capped.load(std::memory_order_relaxed) && line >= search_limits.extra_lines &&
      depth >= search_limits.depth_cap.load(std::memory_order_relaxed))
    root.halt_requested = true;
  if (search_node_limit_reached()) root.halt_requested = true;
  if (!search_limits.clock_limited.load(std::memory_order_relaxed)) return;
  double elapsed = thread_search[0].elapsed.load(std::memory_order_relaxed);
  double soft = search_limits.soft_time.load(std::memory_order_relaxed);
  // Several lines end on the clock between blocks, so that the last block is whole; only
  // a best line that has used up the time already ends a block early.
  const bool block_end = line == search_limits.extra_lines;
  if (soft <= elapsed && !root.score_dropped && (block_end || line == 0)) root.halt_requested = true;
  if (!block_end) return;
  if (soft * 0.2 <= elapsed && root.clear_lead) root.halt_requested = true;
  if (soft * 0.6 <= elapsed && !root.score_dropped && !root.best_changed) root.halt_requested = true;
}

int driver_poll_interval(uint64_t node_limit, int threads) {
  if (node_limit == 0) return POLL_INTERVAL;
  const uint64_t margin = node_limit / 100 > 1000 ? node_limit / 100 : 1000;
  const uint64_t interval = margin / (NODE_LIMIT_MARGIN_SHARES * static_cast<uint64_t>(threads));
  return interval < 1 ? 1 : interval > POLL_INTERVAL ? POLL_INTERVAL : static_cast<int>(interval);
}

void driver_iterate_worker(int thread) {
  ThreadSearch& search = thread_search[thread];
  RootState& root = root_states[thread];
  for (int depth = 1; depth <= DRIVER_MAX_DEPTH; depth++) {
    // Past a requested depth a worker's result would not count.
    if (!search_limits.open_ended.load(std::memory_order_relaxed) &&
        search_limits.depth_capped.load(std::memory_order_relaxed) && depth > search_depth_cap())
      return;
    thread_slots[thread].abort_enabled.store(true, std::memory_order_relaxed);
    search.root_depth = depth;
    search.board = search_root;
    driver_aspiration(depth, thread, root.list, search.board, depth == 1);
    thread_stats_update(thread);
  }
}

// A worker that has reached this depth ahead of the main thread lends its best move: the
// main thread's block at this depth searches it first.
void root_list_lead_with(MoveList& list, int depth) {
  const Move lead = lines_helper_move(depth);
  if (lead == MOVE_NONE) return;
  for (int i = 1; i < list.count; i++) {
    if (list.moves[i] != lead) continue;
    const int16_t value = list.values[i];
    for (int j = i; j > 0; j--) {
      list.moves[j] = list.moves[j - 1];
      list.values[j] = list.values[j - 1];
    }
    list.moves[0] = lead;
    list.values[0] = value;
    return;
  }
}

void driver_iterate_main() {
  ThreadSearch& search = thread_search[0];
  RootState& root = root_states[0];
  ThreadSlot& slot = thread_slots[0];
  for (int depth = 1; depth <= DRIVER_MAX_DEPTH; depth++) {
    for (int line = 0; line <= search_limits.extra_lines; line++) {
      search.line_index = line;
      if (line == 0) {
        report_iteration_start(depth);
        if (search_limits.extra_lines > 0 && search_settings.threads > 1)
          root_list_lead_with(root.list, depth);
      }
      search.root_depth = depth;
      // The time rules follow the best line: the later lines score lower by their nature.
      if (line == 0) {
        root.score_dropping = false;
        root.best_changed = false;
      }
      search.board = search_root;
      driver_aspiration(depth, 0, root.list, search.board, depth == 1);
      thread_stats_update(0);
      if (line == search_limits.extra_lines) report_iteration_end(depth);
      // A limited search plays from a complete block of lines: its first one is never cut short.
      const bool block_pending = strength_plan.active && depth == 1 && line < search_limits.extra_lines;
      if (!block_pending) slot.abort_enabled.store(true, std::memory_order_relaxed);
      // The depth-1 scores are exact and sorted, so the lead is read off the first two.
      if (depth == 1 && root.list.count >= 2 &&
          root.list.values[0] >= root.list.values[1] + CLEAR_LEAD_MARGIN)
        root.clear_lead = true;
      if (depth > 1 && line == 0) {
        root.score_dropped = root.score_dropping;
        root.score_dropping = false;
      }
      root.prev_score = thread_lines[0][0].score;
      driver_check_limits(depth, line);
      if (block_pending) continue;
      if (slot.stop.load(std::memory_order_relaxed)) return;
      // In open-ended mode the search goes on; a later ponderhit ends it at the next check.
      if (root.halt_requested && !search_limits.open_ended.load(std::memory_order_relaxed)) return;
      // A level's budget ends its search on the opponent's time too; the result then waits.
      if (strength_plan.active && search_node_limit_reached()) return;
    }
  }
}

}  // namespace

uint64_t search_total_table_hits() {
  uint64_t sum = 0;
  for (int t = 0; t < search_settings.threads; t++)
    sum += thread_search[t].table_hits.load(std::memory_order_relaxed);
  return sum;
}

uint64_t search_total_nodes() {
  uint64_t sum = 0;
  for (int t = 0; t < search_settings.threads; t++)
    sum += thread_search[t].nodes.load(std::memory_order_relaxed);
  return sum;
}

bool search_node_limit_reached() {
  const uint64_t node_limit = search_limits.node_limit.load(std::memory_order_relaxed);
  return node_limit > 0 && search_total_nodes() >= node_limit;
}

void driver_clear_search_state() {
  search_limits.soft_time = 0;
  search_limits.hard_time = 0;
  search_limits.emergency_time = -1;
  search_limits.open_ended = false;
  search_limits.depth_capped = false;
  search_limits.clock_limited = false;
  search_limits.depth_cap = 0;
  search_limits.node_limit = 0;
  search_limits.root_restricted = false;
  search_limits.root_moves.count = 0;
  search_limits.root_legal_count = 0;
  search_limits.root_table_wdl = -1;
  for (int i = 0; i < records_capacity; i++) {
    ThreadSlot& slot = thread_slots[i];
    slot.last_progress_time = 0;
    slot.poll_countdown = slot.poll_interval = POLL_INTERVAL;
    slot.abort_enabled = false;
    slot.stop = false;
    slot.finished = false;
    ThreadSearch& search = thread_search[i];
    search.elapsed = 0;
    search.cpu_load = 0;
    search.sel_depth = 0;
    search.nodes = 0;
    search.table_hits = 0;
    for (ThreadLine& line : thread_lines[i]) line_clear(line);
    RootState& root = root_states[i];
    root.depth = 0;
    root.current_move = MOVE_NONE;
    root.current_index = 0;
    root.move_count = 0;
    root.prev_score = 0;
    root.score_dropping = root.score_dropped = root.best_changed = root.clear_lead = root.halt_requested =
        false;
  }
}

void driver_run_search(const Board& root, const SearchSettings& settings) {
  search_settings = settings;
  search_root = root;
  search_limits.root_table_wdl = -1;  // until the tables rank the root moves
  strength_plan_search(settings.strength_elo, settings.lines);
  // A level is a budget for one searcher: more threads would make it another level.
  if (strength_plan.active) {
    search_settings.threads = 1;
    search_settings.syzygy_men = 0;  // a level plays as it would without tables
    search_limits.node_limit = strength_node_limit(search_limits.node_limit.load());
  }
  // Cheap when nothing is missing; covers a thread count raised since the first use. The
  // search runs on the threads there are.
  const int running = workers_create(search_settings.threads);
  if (search_settings.threads > running) search_settings.threads = running;
  const int count = search_settings.threads;
  eval_caches_init(count);

  lines_clear();
  search_limits.extra_lines = strength_plan.lines - 1;
  const int interval = driver_poll_interval(search_limits.node_limit.load(), count);
  for (int t = 0; t < count; t++) {
    thread_search[t].line_index = 0;
    thread_slots[t].poll_countdown = thread_slots[t].poll_interval = interval;
  }

  if (settings.own_book && !search_limits.open_ended && !search_limits.root_restricted) {
    Move book_move = book_pick_move(search_root);
    if (book_move != MOVE_NONE) {
      // The book's line reports this move's time and no nodes.
      clock_restart(thread_search[0].clock);
      ThreadLine& line = thread_lines[0][0];
      line.move = book_move;
      line.score = 1;
      line.bound = TT_EXACT;
      line.depth = 1;
      line.pv[0] = book_move;
      line.pv[1] = MOVE_NONE;
      lines_publish(0);
      return;
    }
  }

  movegen_legal(search_root, root_move_list);
  // A forced move needs no deep search; one move chosen by searchmoves is to be analysed.
  search_limits.root_legal_count = root_move_list.count;
  if (root_move_list.count < 2) {
    search_limits.depth_capped = true;
    search_limits.depth_cap = SINGLE_MOVE_DEPTH_CAP;
  }
  root_list_restrict(root_move_list, search_limits.root_moves);
  root_list_keep_table_best(root_move_list);
  if (root_move_list.count < search_limits.extra_lines + 1)
    search_limits.extra_lines = root_move_list.count - 1;
  ttable_next_stamp();
  workers_resume();
  driver_iterate(0);
  if (count > 1) {
    driver_stop_workers(count);
    driver_await_workers(count);
  }
}

void driver_stop_workers(int count) {
  for (int w = 1; w < count; w++) thread_slots[w].stop.store(true, std::memory_order_relaxed);
}

void driver_await_workers(int count) {
  // A stopped worker leaves within one poll interval, so the wait is short.
  for (int w = 1; w < count; w++) {
    while (!thread_slots[w].finished.load(std::memory_order_acquire)) std::this_thread::yield();
  }
}

void driver_iterate(int thread) {
  try {
    ThreadSearch& search = thread_search[thread];
    RootState& root = root_states[thread];
    root_list_copy(root.list, root_move_list);
    search.board = search_root;
    clock_restart(search.clock);
    order_tables_reset(thread);
    root_list_prepare(search.board, root.list, thread);
    if (thread == 0) {
      driver_iterate_main();
    } else {
      driver_iterate_worker(thread);
    }
  } catch (const SearchAbort&) {
    // Abandoned from the periodic check: the board is stale and is rebuilt at the next start.
  }
  thread_stats_update(thread);
}

int driver_aspiration(int depth, int thread, MoveList& list, Board& board, bool first) {
  int alpha = -SCORE_MATE, beta = SCORE_MATE;
  if (depth >= ASPIRATION_FULL_DEPTH) {
    int previous = root_states[thread].prev_score;
    // Workers keep no previous score: they probe the zero window around the draw score.
    if (previous == 0) {
      alpha = -1;
      beta = 1;
    } else {
      alpha = previous - ASPIRATION_HALF_WIDTH;
      beta = previous + ASPIRATION_HALF_WIDTH;
    }
  }
  return root_search(list, board, alpha, beta, depth, first, thread);
}

void root_list_restrict(MoveList& list, const MoveList& allowed) {
  int kept = 0;
  for (int i = 0; i < list.count; i++) {
    for (int a = 0; a < allowed.count; a++) {
      if (allowed.moves[a] != list.moves[i]) continue;
      list.moves[kept++] = list.moves[i];
      break;
    }
  }
  // None of them legal: the whole list stays.
  if (kept > 0) list.count = kept;
}

void root_list_keep_table_best(MoveList& list) {
  const SearchSettings& settings = search_settings;
  if (settings.syzygy_men == 0 || search_root.total_count > settings.syzygy_men || list.count == 0) return;
  // The main thread's alone, like the library's root probe.
  static MoveList legal;
  static int ranks[MOVE_LIST_CAPACITY];
  movegen_legal(search_root, legal);
  if (!syzygy_rank_root(search_root, settings.syzygy_rule50, legal.moves, legal.count, ranks)) return;
  std::atomic<uint64_t>& hits = thread_search[0].table_hits;
  hits.store(hits.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  int best = INT32_MIN;
  for (int i = 0; i < list.count; i++) list.values[i] = 0;
  for (int i = 0; i < list.count; i++) {
    for (int j = 0; j < legal.count; j++) {
      if (legal.moves[j] != list.moves[i]) continue;
      list.values[i] = static_cast<int16_t>(ranks[j]);
      if (ranks[j] > best) best = ranks[j];
    }
  }
  int kept = 0;
  for (int i = 0; i < list.count; i++)
    if (list.values[i] == best) list.moves[kept++] = list.moves[i];
  list.count = kept;
  search_limits.root_table_wdl = syzygy_rank_wdl(best, settings.syzygy_rule50);
}

void root_list_seed_order(MoveList& list) {
  // Descending sort of these values orders by from-square, to-square, then flag bits.
  for (int i = 0; i < list.count; i++) {
    Move m = list.moves[i];
    list.values[i] = static_cast<int16_t>(-(((m & 4095) * 4) | ((m >> 12) & 3)));
  }
}

void root_list_copy(MoveList& destination, const MoveList& source) {
  destination.count = source.count;
  for (int i = 0; i < source.count; i++) {
    destination.moves[i] = source.moves[i];
    destination.values[i] = source.values[i];
  }
}

void root_list_prepare(Board& board, MoveList& list, int thread) {
  root_list_seed_order(list);
  move_list_sort(list);
  TableHit hit;
  Move hash_move = ttable_lookup(board.key_full, hit) ? hit.move : MOVE_NONE;
  if (list.count >= 2) {
    for (int i = 0; i < list.count; i++)
      list.values[i] = static_cast<int16_t>(order_move_score(list.moves[i], board, 0, hash_move, thread));
  }
  move_list_sort(list);
}

// ---- Per-thread records and worker threads ------------------------------------------------------
int thread_records_capacity() { return records_capacity; }

// Every array grows, or none: a failure leaves all at the old capacity.
bool thread_records_reserve(int count) {
  if (count > MAX_THREADS) count = MAX_THREADS;
  if (count <= records_capacity) return true;
  const bool free_old = records_capacity > 1;
  ThreadSlot* slots = thread_slots;
  ThreadSearch* searches = thread_search;
  RootState* roots = root_states;
  OrderTables* orders = order_tables;
  ThreadLine* lines = thread_lines[0];
  const int old = records_capacity;
  const bool grown = records_grow(slots, old, count, false) && records_grow(searches, old, count, false) &&
                     records_grow(roots, old, count, false) && records_grow(orders, old, count, false) &&
                     records_grow(lines, old * MAX_LINES, count * MAX_LINES, false);
  // Each array either moved (the old one is freed when it was not the first) or failed
  // (the new ones made so far are freed).
  auto settle = [&](auto*& fresh, auto*& current) {
    if (fresh == current) return;
    if (grown) {
      if (free_old) delete[] current;
      current = fresh;
    } else {
      delete[] fresh;
    }
  };
  settle(slots, thread_slots);
  settle(searches, thread_search);
  settle(roots, root_states);
  settle(orders, order_tables);
  ThreadLine* current_lines = thread_lines[0];
  settle(lines, current_lines);
  if (!grown) return false;
  thread_lines = reinterpret_cast<ThreadLine(*)[MAX_LINES]>(current_lines);
  for (int i = old; i < count; i++) {
    thread_slots[i].poll_countdown = thread_slots[i].poll_interval = POLL_INTERVAL;
    for (ThreadLine& line : thread_lines[i]) line_clear(line);
  }
  records_capacity = count;
  return true;
}

// Address space held while the workers start, per start and for all: starts fail when the
// address space, the memory or the processes run out, and what is held then stays for what
// the engine needs after them (each thread's evaluation caches, a table of the default size).
void* start_rooms[MAX_THREADS];

int workers_create(int count) {
  if (count > MAX_THREADS) count = MAX_THREADS;
  if (count <= workers_created) return workers_created;
  if (!thread_records_reserve(count)) count = records_capacity;
  // Mapped, not allocated: the compiler may drop a malloc whose memory is never used.
  void* room = platform_large_alloc(WORKER_START_ROOM_BYTES);
  const int first = workers_created;
  for (int index = first; room != nullptr && index < count; index++) {
    start_rooms[index] = platform_large_alloc(WORKER_CACHE_ROOM_BYTES);
    if (start_rooms[index] == nullptr) break;
    // The park outlives a failed start: nothing else knows of it, and it is small.
    if (worker_parks[index] == nullptr) worker_parks[index] = new (std::nothrow) WorkerPark{};
    if (worker_parks[index] == nullptr) break;
    worker_indexes[index] = index;
    thread_slots[index].finished = false;
    if (!platform_thread_start(worker_entry, &worker_indexes[index], WORKER_STACK_BYTES)) break;
    workers_created = index + 1;
  }
  for (int index = first; index < count; index++) {
    platform_large_free(start_rooms[index], WORKER_CACHE_ROOM_BYTES);
    start_rooms[index] = nullptr;
  }
  platform_large_free(room, WORKER_START_ROOM_BYTES);
  return workers_created;
}

int workers_count() { return workers_created; }

void worker_main(int index) {
  WorkerPark& park = *worker_parks[index];
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(park.mutex);
      park.wake.wait(lock, [&] { return park.generation != seen || workers_quit.load(); });
      if (workers_quit.load()) return;
      seen = park.generation;
    }
    const WorkerTask task = worker_task.load(std::memory_order_relaxed);
    if (task != nullptr)
      task(index, worker_task_parts.load(std::memory_order_relaxed));
    else
      driver_iterate(index);
    thread_slots[index].finished.store(true, std::memory_order_release);
  }
}

static void worker_wake(int index) {
  WorkerPark& park = *worker_parks[index];
  {
    std::lock_guard<std::mutex> guard(park.mutex);
    park.generation++;
  }
  park.wake.notify_one();
}

void workers_share_task(void (*task)(int part, int parts), int parts) {
  if (parts > workers_created) parts = workers_created;
  if (parts < 1) parts = 1;
  worker_task.store(task, std::memory_order_relaxed);
  worker_task_parts.store(parts, std::memory_order_relaxed);
  for (int w = 1; w < parts; w++) {
    thread_slots[w].finished.store(false, std::memory_order_relaxed);
    worker_wake(w);
  }
  task(0, parts);
  driver_await_workers(parts);
  worker_task.store(nullptr, std::memory_order_relaxed);
}

void workers_resume() {
  for (int w = 1; w < search_settings.threads && w < workers_created; w++) worker_wake(w);
}

void workers_release_for_quit() {
  workers_quit = true;
  // Taking each lock orders the flag before the wake-up, so no parked worker misses it.
  for (int w = 1; w < workers_created; w++) {
    WorkerPark& park = *worker_parks[w];
    { std::lock_guard<std::mutex> guard(park.mutex); }
    park.wake.notify_one();
  }
}

void driver_stop_all() {
  for (int t = 0; t < search_settings.threads; t++)
    thread_slots[t].stop.store(true, std::memory_order_relaxed);
}

void driver_clear_open_ended() { search_limits.open_ended = false; }
