// Per-thread search records, search limits and the search layer's internal interfaces.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/types.h"
#include "shell/shell.h"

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
};

struct alignas(64) ThreadSearch {
  Board board;
  ThreadClock clock;
  // Read by the main thread's output while the thread searches: relaxed atomics.
  std::atomic<int32_t> sel_depth;
  int32_t root_depth;
  int32_t line_index;
  std::atomic<uint64_t> nodes;
  std::atomic<double> elapsed;
  std::atomic<double> speed;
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

constexpr int MAX_LINES = 10;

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
  int32_t extra_lines;
};

extern ThreadSlot thread_slots[MAX_THREADS];
extern ThreadSearch thread_search[MAX_THREADS];
extern RootState root_states[MAX_THREADS];
extern ThreadLine thread_lines[MAX_THREADS][MAX_LINES];
extern SearchLimits search_limits;
extern MoveList root_move_list;

// ---- Transposition table (search/ttable.cpp) --------------------------------------------
constexpr int TT_NONE = 0, TT_UPPER = 1, TT_LOWER = 2, TT_EXACT = 3;

struct TableHit {
  Move move;
  int32_t depth;  // 0..255
  int32_t bound;  // 0..3
  int32_t score;  // sign-extended stored form
};

bool ttable_lookup(uint64_t key, TableHit& hit);
void ttable_save(uint64_t key, Move move, int depth, int bound, int score);
void ttable_save_line(const Move* line, Board& board);
void ttable_set_stamp(int stamp);
void ttable_next_stamp();
uint32_t ttable_fill_count();
uint32_t ttable_entry_count();

// ---- Move ordering (search/ordering.cpp) -----------------------------------------------
void order_tables_reset(int thread);
int order_move_score(Move move, const Board& board, int ply, Move hash_move, int thread);
void move_list_sort(MoveList& list);

// ---- Per-move rules (search/rules.cpp) ----------------------------------------------------
bool move_gives_check(Board& board, Move move);

// ---- Searches (search/alphabeta.cpp, search/quiesce.cpp) --------------------------------------
int search_alpha_beta(Board& board, int alpha, int beta, int depth, int height, Move* pv, int node_kind,
                      bool capture_extended, int thread);
int search_quiesce(Board& board, int alpha, int beta, int qdepth, int height, Move* pv, int thread,
                   int qs_check_limit);
int score_to_table(int score, int height);
int score_from_table(int score, int height);

// ---- Root search and driver (search/root.cpp, search/driver.cpp) ---------------------------
int root_search(MoveList& list, Board& board, int alpha, int beta, int depth, bool first, int thread);
void driver_iterate(int thread);
// Depth for a root move after its extension; capture_extended tells whether the capture rule gave it.
int root_move_depth(Board& board, const MoveList& list, Move move, int depth, bool& capture_extended);

// ---- Output lines, clocks (shell/output.cpp) and the periodic check (shell/poll.cpp) -------
void clock_restart(ThreadClock& clock);
void thread_stats_update(int thread);
int score_to_mate_moves(int score);
void lines_clear();
void lines_publish(int thread);
void report_current_move(int thread);
void report_hashfull();
void report_progress(int thread);
void output_lock_init();
void search_poll(int thread);

// ---- Driver, root list and worker threads (search/driver.cpp) ----------------------------
constexpr int DRIVER_MAX_DEPTH = 63;
// Nodes between periodic checks. The check is cheap next to 1000 nodes, and a longer
// interval costs time at fast controls twice: the main thread overshoots its limit by up
// to one interval, then waits for every worker to reach its own next check.
constexpr int POLL_INTERVAL = 1000;
constexpr int SINGLE_MOVE_DEPTH_CAP = 4;  // a root with fewer than two moves needs no deep search
constexpr int ASPIRATION_FULL_DEPTH = 3;  // below this depth the window is the full range
constexpr int ASPIRATION_HALF_WIDTH = 20;
constexpr int CLEAR_LEAD_MARGIN = 150;  // depth-1 lead that ends the search at 0.2 x soft time
constexpr int SCORE_DROP_MARGIN = 50;   // a line this far below the last score counts as a drop
// A search at height 255 needs about 1.5 MB (frames of about 5.5 KB); reserved, not resident.
constexpr size_t WORKER_STACK_BYTES = size_t{16} << 20;

int driver_aspiration(int depth, int thread, MoveList& list, Board& board, bool first);
void worker_main(int index);
void workers_resume();
// Sets the stop flag of the workers 1..count-1, then waits until each has finished.
void driver_stop_workers(int count);
void driver_await_workers(int count);
int workers_count();  // threads that exist, the main thread included
void root_list_seed_order(MoveList& list);
void root_list_copy(MoveList& destination, const MoveList& source);
void root_list_prepare(Board& board, MoveList& list, int thread);

// ---- Output lines (shell/output.cpp) -------------------------------------------------------
struct OutputLine {
  int32_t mate_moves;
  int32_t depth;
  int32_t sel_depth;
  int32_t score;
  double time_ms;
  uint64_t nodes;
  char pv_text[512];
};

// Set while a search runs without an interface (bench, tests): it prints no search lines
// and reads no input.
extern std::atomic<bool> search_unattended;

double clock_cpu_load(const ThreadClock& clock);
// Whether a line-0 report of (depth, score) replaces the shared row 0 of (shared_depth, shared_score).
bool lines_admitted(int shared_depth, int shared_score, int depth, int score);
// Stores a report of line line_index into the rows: line 0 overwrites row 0; a later
// line goes above the first earlier row with a lower score.
void lines_store_row(OutputLine* rows, int line_index, const OutputLine& row);
void report_iteration_start(int depth);
void report_iteration_end(int depth);
// The thread whose line 0 is deepest (then best scored, then lowest numbered).
int report_choose_thread();

// ---- Go parsing and time allocation (shell/go.cpp) -------------------------------------------
// The parameters of one go command; times in seconds. Absent values are -1.
struct GoParams {
  double white_time, black_time;
  double white_increment, black_increment;
  double move_time;
  int32_t moves_to_go;
  int32_t depth;
  int32_t mate;
  bool infinite;
  bool ponder;
};

struct GoLimits {
  bool open_ended;
  bool depth_capped;
  int32_t depth_cap;
  bool clock_limited;
  double soft_time;
  double hard_time;
};

constexpr int MOVES_TO_GO_DEFAULT = 30;
constexpr double CLOCK_USABLE_SHARE = 0.95;
constexpr double CLOCK_RESERVE_SECONDS = 1.0;
constexpr double FIXED_TIME_SOFT_FACTOR = 5.0;

// Reads the tokens after "go"; fatal when a number-taking keyword ends the line.
void go_params_read(const char* line, GoParams& params);
// The limits for the side to move, with the Search Time and Search Depth option values.
void go_limits_compute(const GoParams& params, int side, int option_search_time, int option_search_depth,
                       GoLimits& limits);

// ---- Bench (search/bench.cpp) ------------------------------------------------------------------
// One bench search of the position to the depth on the current thread settings; its nodes.
uint64_t bench_search_position(const char* fen, int depth);
