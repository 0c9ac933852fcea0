// Per-thread search records, search limits and the search layer's internal interfaces.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/types.h"
#include "eval/eval.h"
#include "search/search.h"

// Thrown by the periodic check to abandon a thread's search; caught in driver_iterate.
// The frames between hold no resources, so unwinding them needs no clean-up.
struct SearchAbort {};

// ---- Per-thread clock and figures ------------------------------------------------
struct ThreadClock {
  double wall_start;
  double cpu_start;
  double wall_total;
  double cpu_total;
  bool ticking;
};

// ---- Per-thread control -------------------------------------------------------------
// Per-thread records are cache-line aligned: each thread writes its own counters at every
// node, and a neighbour sharing the line would slow both.
struct alignas(64) ThreadSlot {
  std::atomic<bool> abort_enabled;
  std::atomic<bool> stop;
  std::atomic<bool> finished;
  int32_t poll_countdown;
  int32_t poll_interval;
  double last_progress_time;
  // Table entries this thread gave the current stamp; the table's fill is the sum.
  std::atomic<int64_t> table_fill;
};

struct alignas(64) ThreadSearch {
  Board board;
  ThreadClock clock;
  // Read by the main thread's output while the thread searches: relaxed atomics.
  std::atomic<int32_t> sel_depth;
  int32_t root_depth;
  int32_t line_index;
  std::atomic<uint64_t> nodes;
  std::atomic<uint64_t> table_hits;  // Syzygy probes that answered
  std::atomic<double> elapsed;
  std::atomic<double> cpu_load;
};

struct alignas(64) RootState {
  MoveList list;
  int32_t depth;
  Move current_move;
  int32_t current_index;
  int32_t move_count;
  int32_t prev_score;
  bool score_dropping;
  bool score_dropped;
  bool best_changed;
  bool clear_lead;
  bool halt_requested;
};

struct alignas(64) ThreadLine {
  Move move;
  int32_t score;
  int32_t bound;  // 1 upper, 2 lower, 3 exact
  int32_t depth;
  Move pv[MAX_LINE];
};

struct SearchLimits {
  std::atomic<bool> open_ended;
  std::atomic<bool> depth_capped;
  std::atomic<int32_t> depth_cap;
  std::atomic<bool> clock_limited;
  std::atomic<double> soft_time;
  std::atomic<double> hard_time;
  std::atomic<double> emergency_time;  // the first line search may be cut past it; below 0 for none
  std::atomic<uint64_t> node_limit;    // of all threads together; 0 for none
  int32_t extra_lines;
  // go searchmoves: the root moves allowed (none: all), written before the search starts.
  bool root_restricted;
  MoveList root_moves;
  int32_t root_legal_count;  // before the restriction
  // The root's Syzygy outcome (SYZYGY_LOSS..SYZYGY_WIN) when the tables ranked its moves,
  // else -1; the lines then show it unless the search found a mate.
  int32_t root_table_wdl;
};

// Per-thread records for thread_records_capacity() threads, grown by workers_create while
// no search runs (the arrays move then: nobody keeps a pointer into them across searches).
extern ThreadSlot* thread_slots;
extern ThreadSearch* thread_search;
extern RootState* root_states;
extern ThreadLine (*thread_lines)[MAX_LINES];
extern SearchLimits search_limits;
int thread_records_capacity();
bool thread_records_reserve(int count);  // false, nothing changed, without the memory

// The deepest iteration whose lines count. The first iteration always completes, so a
// requested depth below 1 (go depth 0, go mate 0) still gives its depth-1 line and move.
inline int search_depth_cap() {
  const int cap = search_limits.depth_cap.load(std::memory_order_relaxed);
  return cap < 1 ? 1 : cap;
}
extern MoveList root_move_list;

// The running search's settings and root position, written only while the workers are
// parked: waking them orders the writes before their reads.
extern SearchSettings search_settings;
extern Board search_root;

// The nodes of all threads of the running search.
uint64_t search_total_nodes();
uint64_t search_total_table_hits();
// The running search has a node limit and all threads together have reached it.
bool search_node_limit_reached();

// ---- Move ordering (search/ordering.cpp) -----------------------------------------------
void order_tables_reset(int thread);
int order_move_score(Move move, const Board& board, int ply, Move hash_move, int thread);
void move_list_sort(MoveList& list);

// ---- Searches (search/alphabeta.cpp, search/quiesce.cpp) --------------------------------------
int search_alpha_beta(Board& board, int alpha, int beta, int depth, int height, Move* pv, int node_kind,
                      bool capture_extended, int thread);
int search_quiesce(Board& board, int alpha, int beta, int qdepth, int height, Move* pv, int thread,
                   int qs_check_limit);
int score_to_table(int score, int height);
int score_from_table(int score, int height);
// The static evaluation counted from the root: it gives decided scores relative to the node,
// as the table keeps them.
inline int search_eval(int thread, const Board& board, int height, int alpha, int beta) {
  return score_from_table(eval_position(thread, board, alpha, beta), height);
}

// ---- Root search and driver (search/root.cpp, search/driver.cpp) ---------------------------
int root_search(MoveList& list, Board& board, int alpha, int beta, int depth, bool first, int thread);
void driver_iterate(int thread);

// ---- Driver, root list and worker threads (search/driver.cpp) ----------------------------
constexpr int DRIVER_MAX_DEPTH = 63;
// Nodes between periodic checks. The check is cheap next to 1000 nodes, and a longer
// interval costs time at fast controls twice: the main thread overshoots its limit by up
// to one interval, then waits for every worker to reach its own next check.
constexpr int POLL_INTERVAL = 1000;
// Under a node limit every thread checks the count of all more often, and each stops at its
// first check past the limit: whatever the scheduling, together they pass it by at most
// threads x interval: the interval is max(1000, limit / 100) over this many times the threads.
constexpr int NODE_LIMIT_MARGIN_SHARES = 4;
constexpr int SINGLE_MOVE_DEPTH_CAP = 4;  // a root with fewer than two moves needs no deep search
constexpr int ASPIRATION_FULL_DEPTH = 3;  // below this depth the window is the full range
constexpr int ASPIRATION_HALF_WIDTH = 20;
constexpr int CLEAR_LEAD_MARGIN = 150;  // depth-1 lead that ends the search at 0.2 x soft time
constexpr int SCORE_DROP_MARGIN = 50;   // a line this far below the last score counts as a drop
// A search at height 255 needs about 1.5 MB (frames of about 5.5 KB); reserved, not resident.
constexpr size_t WORKER_STACK_BYTES = size_t{16} << 20;
// Held while workers start (see workers_create): for what follows the starts, and per start
// for the thread's evaluation caches (about 270 KB).
constexpr size_t WORKER_START_ROOM_BYTES = size_t{64} << 20;
constexpr size_t WORKER_CACHE_ROOM_BYTES = size_t{1} << 20;

int driver_aspiration(int depth, int thread, MoveList& list, Board& board, bool first);
void worker_main(int index);
extern std::atomic<bool> workers_quit;
void workers_resume();
// Sets the stop flag of the workers 1..count-1, then waits until each has finished.
void driver_stop_workers(int count);
void driver_await_workers(int count);
int workers_count();  // threads that exist, the main thread included
// Runs task(part, parts) for every part 0..parts-1 at once, part 0 on the calling thread and
// the others on parked workers; returns when all are done. Fewer parts when fewer workers
// exist. Only while no search runs.
void workers_share_task(void (*task)(int part, int parts), int parts);
// Keeps the moves of list that allowed holds, in list's order; all of them when none is.
void root_list_restrict(MoveList& list, const MoveList& allowed);
// With the root in the Syzygy tables: keeps the moves of the best rank among those in the
// list, so that a win is converted within the fifty-move rule and a draw is kept.
void root_list_keep_table_best(MoveList& list);
void root_list_seed_order(MoveList& list);
void root_list_copy(MoveList& destination, const MoveList& source);
void root_list_prepare(Board& board, MoveList& list, int thread);

// ---- Bench (search/bench.cpp) ------------------------------------------------------------------
// One bench search of the position to the depth on one thread; its nodes.
uint64_t bench_search_position(const char* fen, int depth, bool bitbases);
