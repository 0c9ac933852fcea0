// Search output: thread clocks and figures, the shared table of reported lines and every
// info/bestmove line the search prints.
#include "shell/output.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/syzygy.h"
#include "platform/platform.h"
#include "search/records.h"
#include "search/strength.h"
#include "search/ttable.h"
#include "shell/io.h"

namespace {

// The rows of the reported lines; guarded, with their printing, by output_lock.
// One line: the deepest (then best) line 0 of any thread. Several lines: blocks of the
// main thread's lines, one depth at a time.
struct Block {
  OutputLine found[MAX_LINES];  // by line index, at found_depth
  int found_count;
  int found_depth;
  OutputLine done[MAX_LINES];  // the last complete block, best first
  int done_count;
  OutputLine shown[MAX_LINES];  // the block last printed
  int shown_count;
  bool shown_final;  // the block last printed is the result
  Move helper_move;  // the deepest line 0 of the workers
  int helper_depth;
  int helper_score;
};

OutputLine best_row;
Block block;
std::mutex output_lock;
// best_row's depth, readable without the lock: a worker's line that is shallower cannot be
// shown, and with hundreds of threads the lock is worth sparing for the lines that can.
std::atomic<int> best_row_depth{0};
Board line_end_board;  // guarded by output_lock

double wall_seconds() { return platform_tick_ms() * 0.001; }

// Elapsed wall time since the restart. The tick wraps at 2^32 ms, so the difference is
// taken on the 32-bit tick itself; a search that spans the wrap still sees a sane time.
double wall_elapsed(const ThreadClock& clock) {
  if (!clock.ticking) return clock.wall_total;
  uint32_t start_tick = static_cast<uint32_t>(static_cast<uint64_t>(clock.wall_start * 1000.0 + 0.5));
  uint32_t ticks = platform_tick_ms() - start_tick;
  return clock.wall_total + ticks * 0.001;
}

// Nodes of all threads per second of the main thread's clock; 0 before any time passed.
double total_speed() {
  const double elapsed = thread_search[0].elapsed.load(std::memory_order_relaxed);
  return elapsed > 0 ? static_cast<double>(search_total_nodes()) / elapsed : 0.0;
}

// With the root in the tables a line shows the tables' outcome, unless the search found a mate.
int shown_score(int score) {
  const int wdl = search_limits.root_table_wdl;
  if (wdl < 0 || score < -SCORE_MATE_BOUND || score > SCORE_MATE_BOUND) return score;
  return syzygy_score(wdl, 0, search_settings.syzygy_rule50);
}

// " tbhits N" once a table probe has answered, else nothing.
void table_hits_text(uint64_t hits, char (&text)[32]) {
  text[0] = '\0';
  if (hits > 0) std::snprintf(text, sizeof(text), " tbhits %" PRIu64, hits);
}

void print_row(int number, const OutputLine& row) {
  const char* bound_word = row.bound == TT_LOWER ? " lowerbound" : row.bound == TT_UPPER ? " upperbound" : "";
  const char* unit = row.mate_moves != 0 ? "mate" : "cp";
  int value = row.mate_moves != 0 ? row.mate_moves : shown_score(row.score);
  char hits[32];
  table_hits_text(row.table_hits, hits);
  char wdl_text[32] = "";
  if (search_settings.show_wdl)
    std::snprintf(wdl_text, sizeof(wdl_text), " wdl %d %d %d", row.wdl.win, row.wdl.draw, row.wdl.loss);
  uci_write_line("info multipv %d depth %d seldepth %d score %s %d%s%s time %.0f nodes %" PRId64 "%s pv %s",
                 number, row.depth, row.sel_depth, unit, value, bound_word, wdl_text, row.time_ms,
                 static_cast<int64_t>(row.nodes), hits, row.pv_text);
}

// Whether an exact 0 is the recogniser's: the root or the end of the line is an ending it
// calls drawn. A 0 from a repetition or a balanced position stays with the model.
bool line_recognised_draw(int thread, const ThreadLine& line) {
  if (line.score != 0 || line.bound != TT_EXACT) return false;
  if (recognize_draw(search_root, thread)) return true;
  line_end_board = search_root;
  UndoRecord undo;
  if (line.pv[0] != line.move) {
    board_play_move(line_end_board, line.move, undo);
  } else {
    for (int i = 0; i < MAX_LINE && line.pv[i] != MOVE_NONE && line.pv[i] != MOVE_NULL; i++)
      board_play_move(line_end_board, line.pv[i], undo);
  }
  return recognize_draw(line_end_board, thread);
}

WinDrawLoss line_wdl(int thread, const ThreadLine& line) {
  const int score = shown_score(line.score);
  // A draw in the tables is as certain as the recogniser's.
  if (score == 0 && search_limits.root_table_wdl >= 0) return WinDrawLoss{0, 1000, 0};
  if (line_recognised_draw(thread, line)) return WinDrawLoss{0, 1000, 0};
  return wdl_from_any_score(score, wdl_material(search_root));
}

void row_fill(OutputLine& row, int thread, const ThreadLine& line) {
  const ThreadSearch& search = thread_search[thread];
  row.mate_moves = score_to_mate_moves(line.score);
  row.depth = line.depth;
  row.sel_depth = search.sel_depth.load(std::memory_order_relaxed);
  row.score = line.score;
  row.bound = line.bound;
  row.time_ms = search.elapsed.load(std::memory_order_relaxed) * 1000.0;
  row.nodes = search_total_nodes();
  row.table_hits = search_total_table_hits();
  row.move = line.move;
  const Move ponder = line.pv[0] == line.move ? line.pv[1] : MOVE_NONE;
  row.ponder = ponder == MOVE_NULL ? MOVE_NONE : ponder;
  line_write_text(line.pv, row.pv_text);
  if (search_settings.show_wdl) row.wdl = line_wdl(thread, line);
}

void block_print() {
  const int visible = strength_rows_shown(block.shown_count);
  for (int r = 0; r < visible; r++) print_row(r + 1, block.shown[r]);
}

// A main-thread report of line line_index of line_total: the rows found at its depth,
// then the last complete block for the lines not found yet.
void block_store(int line_index, int line_total, const ThreadLine& line) {
  if (line.depth != block.found_depth) {
    block.found_depth = line.depth;
    block.found_count = 0;
  }
  const bool completes = line_index + 1 == line_total && block.found_count < line_total;
  row_fill(block.found[line_index], 0, line);
  if (line_index + 1 > block.found_count) block.found_count = line_index + 1;
  const bool complete = block.found_count == line_total;
  if (complete)
    block.done_count = lines_block_rows(block.found, line_total, nullptr, 0, line_total, block.done);
  block.shown_count =
      lines_block_rows(block.found, block.found_count, block.done, block.done_count, line_total, block.shown);
  block.shown_final = complete;
  // A limited search shows fewer rows than it searches: a line below them is news only when
  // it completes the block.
  const bool print =
      (line.depth > 1 || complete) && (line_index < strength_rows_shown(line_total) || completes);
  if (print && !search_settings.unattended) block_print();
}

// Every line with a node total reads and prints it under output_lock: a total read before
// another thread's line but printed after it would make the count go back.
void print_statistics() {
  std::lock_guard<std::mutex> guard(output_lock);
  const ThreadSearch& main = thread_search[0];
  char hits[32];
  table_hits_text(search_total_table_hits(), hits);
  uci_write_line("info time %.0f nodes %" PRId64 " nps %.0f%s cpuload %.0f", main.elapsed.load() * 1000.0,
                 static_cast<int64_t>(search_total_nodes()), total_speed(), hits,
                 main.cpu_load.load() * 1000.0);
}

// Keeps the main thread's time-control flags in step with the score of its best line.
void note_score_trend() {
  RootState& root = root_states[0];
  if (thread_search[0].line_index != 0) return;
  const ThreadLine& line = thread_lines[0][0];
  if (line.depth <= 1) return;
  if (line.score > root.prev_score - SCORE_DROP_MARGIN) {
    root.score_dropping = false;
  } else {
    root.score_dropping = true;
    root.clear_lead = false;
    root.halt_requested = false;
  }
}

}  // namespace

void clock_restart(ThreadClock& clock) {
  clock.ticking = false;
  clock.wall_start = clock.cpu_start = clock.wall_total = clock.cpu_total = 0;
  clock.ticking = true;
  clock.wall_start = wall_seconds();
  clock.cpu_start = platform_cpu_seconds();
}

double clock_cpu_load(const ThreadClock& clock) {
  double wall = wall_elapsed(clock);
  if (wall < 0) wall = 0;
  double cpu = clock.cpu_total + (clock.ticking ? platform_cpu_seconds() - clock.cpu_start : 0.0);
  if (cpu < 0) cpu = 0;
  if (wall == 0 || cpu == 0) return 0;
  double load = cpu / wall;
  return load >= 1 ? 1 : load;
}

void thread_stats_update(int thread) {
  ThreadSearch& search = thread_search[thread];
  double elapsed = wall_elapsed(search.clock);
  if (elapsed < 0) elapsed = 0;
  search.elapsed.store(elapsed, std::memory_order_relaxed);
  search.cpu_load.store(clock_cpu_load(search.clock), std::memory_order_relaxed);
}

int score_to_mate_moves(int score) {
  if (score < -SCORE_MATE_BOUND) return -((score + SCORE_MATE) / 2);
  if (score > SCORE_MATE_BOUND) return (SCORE_MATE + 1 - score) / 2;
  return 0;
}

void lines_clear() {
  std::lock_guard<std::mutex> guard(output_lock);
  best_row = OutputLine{};
  best_row_depth.store(0, std::memory_order_relaxed);
  block = Block{};
}

bool lines_admitted(int shared_depth, int shared_score, int depth, int score) {
  return shared_depth < depth || (shared_depth == depth && shared_score < score);
}

int lines_block_rows(const OutputLine* found, int found_count, const OutputLine* done, int done_count,
                     int wanted, OutputLine* rows) {
  int count = 0;
  // Best first; of equal scores the earlier line stays first.
  for (int i = 0; i < found_count && count < wanted; i++) {
    int place = count;
    while (place > 0 && rows[place - 1].score < found[i].score) {
      rows[place] = rows[place - 1];
      place--;
    }
    rows[place] = found[i];
    count++;
  }
  const int newest = count;
  for (int i = 0; i < done_count && count < wanted; i++) {
    bool shown = false;
    for (int r = 0; r < newest; r++) shown = shown || rows[r].move == done[i].move;
    if (!shown) rows[count++] = done[i];
  }
  return count;
}

Move lines_helper_move(int depth) {
  std::lock_guard<std::mutex> guard(output_lock);
  return block.helper_depth >= depth ? block.helper_move : MOVE_NONE;
}

bool lines_have_result() {
  if (search_limits.extra_lines > 0) return thread_lines[0][0].pv[0] != MOVE_NONE;
  return best_row_depth.load(std::memory_order_relaxed) > 0;
}

void lines_publish(int thread) {
  // The thread's own figures need no lock (the processor time it reads is slow to get with
  // many threads).
  thread_stats_update(thread);
  ThreadSearch& search = thread_search[thread];
  const int line_index = search.line_index;
  const ThreadLine& line = thread_lines[thread][line_index];
  const int line_total = search_limits.extra_lines + 1;
  if (thread != 0 && line_total == 1 && line.depth < best_row_depth.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> guard(output_lock);
  // A worker that runs on past a requested depth shows nothing of it.
  if (!search_limits.open_ended.load(std::memory_order_relaxed) &&
      search_limits.depth_capped.load(std::memory_order_relaxed) && line.depth > search_depth_cap())
    return;
  if (line_total == 1) {
    if (lines_admitted(best_row.depth, best_row.score, line.depth, line.score)) {
      row_fill(best_row, thread, line);
      best_row_depth.store(best_row.depth, std::memory_order_relaxed);
      if (!search_settings.unattended) print_row(1, best_row);
    }
  } else if (thread != 0) {
    // Several lines come from the main thread alone; a worker's line adds to the main
    // thread's root order (and to the table), never to the rows.
    if (line.depth > block.helper_depth ||
        (line.depth == block.helper_depth && line.score > block.helper_score)) {
      block.helper_move = line.move;
      block.helper_depth = line.depth;
      block.helper_score = line.score;
    }
  } else {
    block_store(line_index, line_total, line);
  }
  if (thread == 0) note_score_trend();
}

void report_current_move(int thread) {
  if (thread != 0) return;
  thread_stats_update(0);
  if (thread_search[0].elapsed.load(std::memory_order_relaxed) < 1) return;
  if (search_settings.unattended) return;
  char text[8];
  move_write_text(root_states[0].current_move, text, sizeof(text));
  uci_write_line("info currmove %s currmovenumber %d", text, root_states[0].current_index + 1);
}

void report_iteration_start(int depth) {
  if (search_settings.unattended) return;
  uci_write_line("info depth %d", depth);
}

void report_iteration_end(int depth) {
  if (search_settings.unattended) return;
  std::lock_guard<std::mutex> guard(output_lock);
  const ThreadSearch& main = thread_search[0];
  char hits[32];
  table_hits_text(search_total_table_hits(), hits);
  uci_write_line("info depth %d seldepth %d time %.0f nodes %" PRId64 " nps %.0f%s", depth,
                 main.sel_depth.load(), main.elapsed.load() * 1000.0,
                 static_cast<int64_t>(search_total_nodes()), total_speed(), hits);
}

int report_hashfull_permille(uint64_t filled, uint64_t count) {
  if (count == 0) return 0;
  // Threads that fill one entry at the same moment each count it, so the sum can pass the
  // size of the table; the protocol's figure is per mille, never above 1000.
  const uint64_t permille = (filled * 1000 + count / 2) / count;
  return permille > 1000 ? 1000 : static_cast<int>(permille);
}

void report_hashfull() {
  if (search_settings.unattended) return;
  uci_write_line("info hashfull %d", report_hashfull_permille(ttable_fill_count(), ttable_entry_count()));
}

void report_progress(int thread) {
  thread_stats_update(thread);
  if (thread != 0) return;
  ThreadSlot& slot = thread_slots[0];
  double elapsed = thread_search[0].elapsed.load(std::memory_order_relaxed);
  if (elapsed < slot.last_progress_time + 1) return;
  slot.last_progress_time = elapsed;
  if (search_settings.unattended) return;
  print_statistics();
  report_hashfull();
}

const OutputLine* report_result_row() {
  std::lock_guard<std::mutex> guard(output_lock);
  if (search_limits.extra_lines == 0) return best_row.depth > 0 ? &best_row : nullptr;
  // A block left incomplete gives way to the last complete one, shown once more. Before
  // the first complete block nothing was shown: the lines a search found so far are shown
  // once, so that the move played comes with a score (a book move, with no nodes, stays
  // silent), and the best of them is played.
  const bool complete = block.found_count == search_limits.extra_lines + 1;
  if (!complete && block.done_count > 0) {
    block.shown_count = lines_block_rows(block.done, block.done_count, nullptr, 0, MAX_LINES, block.shown);
    if (!block.shown_final && !search_settings.unattended) block_print();
    block.shown_final = true;
  } else if (!complete) {
    block.shown_count = lines_block_rows(block.found, block.found_count, nullptr, 0, MAX_LINES, block.shown);
    if (block.shown_count > 0 && block.shown[0].nodes > 0 && !block.shown_final &&
        !search_settings.unattended)
      block_print();
    block.shown_final = true;
  }
  return block.shown_count > 0 ? &block.shown[0] : nullptr;
}

const OutputLine* report_strength_row(const OutputLine* row) {
  std::lock_guard<std::mutex> guard(output_lock);
  if (row != &block.shown[0]) return row;
  int scores[MAX_LINES], bounds[MAX_LINES];
  for (int r = 0; r < block.shown_count; r++) {
    scores[r] = block.shown[r].score;
    bounds[r] = block.shown[r].bound;
  }
  const int chosen = strength_choose_row(scores, bounds, block.shown_count);
  if (chosen == 0) return row;
  if (!search_settings.unattended) print_row(1, block.shown[chosen]);
  return &block.shown[chosen];
}

void report_final_result() {
  print_statistics();
  report_hashfull();
  const OutputLine* row = report_result_row();
  if (strength_plan.active) row = report_strength_row(row);
  if (row == nullptr) {
    // No legal move at the root: mated or stalemated, then "(none)", which interfaces
    // read as "no move".
    const Board& root = search_root;
    const bool mated = square_attacked_by(root, root.side ^ 1, root.piece_list[root.side][0]);
    if (search_settings.show_wdl)
      uci_write_line(mated ? "info depth 0 score mate 0 wdl 0 0 1000"
                           : "info depth 0 score cp 0 wdl 0 1000 0");
    else
      uci_write_line(mated ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
    uci_write_line("bestmove (none)");
    return;
  }
  char best_text[8];
  move_write_text(row->move, best_text, sizeof(best_text));
  if (row->ponder != MOVE_NONE) {
    char ponder_text[8];
    move_write_text(row->ponder, ponder_text, sizeof(ponder_text));
    uci_write_line("bestmove %s ponder %s", best_text, ponder_text);
  } else {
    uci_write_line("bestmove %s", best_text);
  }
}
