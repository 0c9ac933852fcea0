// Search output: thread clocks and figures, the shared table of reported lines and every
// info/bestmove line the search prints.
#include "shell/output.h"

#include <cinttypes>
#include <cstring>
#include <mutex>

#include "board/board.h"
#include "platform/platform.h"
#include "search/records.h"
#include "search/ttable.h"
#include "shell/io.h"

namespace {

// Rows of the reported lines; guarded, with their printing, by output_lock.
OutputLine output_lines[MAX_LINES];
std::mutex output_lock;

double wall_seconds() { return platform_tick_ms() * 0.001; }

// Elapsed wall time since the restart. The tick wraps at 2^32 ms, so the difference is
// taken on the 32-bit tick itself; a search that spans the wrap still sees a sane time.
double wall_elapsed(const ThreadClock& clock) {
  if (!clock.ticking) return clock.wall_total;
  uint32_t start_tick = static_cast<uint32_t>(static_cast<uint64_t>(clock.wall_start * 1000.0 + 0.5));
  uint32_t ticks = platform_tick_ms() - start_tick;
  return clock.wall_total + ticks * 0.001;
}

double total_speed() {
  double sum = 0;
  for (int t = 0; t < search_settings.threads; t++)
    sum += thread_search[t].speed.load(std::memory_order_relaxed);
  return sum;
}

void print_row(int number, const OutputLine& row, int bound) {
  const char* bound_word = bound == TT_LOWER ? " lowerbound" : bound == TT_UPPER ? " upperbound" : "";
  const char* unit = row.mate_moves != 0 ? "mate" : "cp";
  int value = row.mate_moves != 0 ? row.mate_moves : row.score;
  uci_write_line("info multipv %d depth %d seldepth %d score %s %d%s time %.0f nodes %" PRId64 " pv %s",
                 number, row.depth, row.sel_depth, unit, value, bound_word, row.time_ms,
                 static_cast<int64_t>(row.nodes), row.pv_text);
}

void print_statistics() {
  const ThreadSearch& main = thread_search[0];
  uci_write_line("info time %.0f nodes %" PRId64 " nps %.0f cpuload %.0f", main.elapsed.load() * 1000.0,
                 static_cast<int64_t>(search_total_nodes()), total_speed(), main.cpu_load.load() * 1000.0);
}

// Keeps the main thread's time-control flags in step with the score of every reported line.
void note_score_trend() {
  RootState& root = root_states[0];
  const ThreadLine& line = thread_lines[0][thread_search[0].line_index];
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
  double nodes = static_cast<double>(search.nodes.load(std::memory_order_relaxed));
  search.elapsed.store(elapsed, std::memory_order_relaxed);
  search.speed.store(elapsed >= 1 ? nodes / elapsed : 0, std::memory_order_relaxed);
  search.cpu_load.store(clock_cpu_load(search.clock), std::memory_order_relaxed);
}

int score_to_mate_moves(int score) {
  if (score < -SCORE_MATE_BOUND) return -((score + SCORE_MATE) / 2);
  if (score > SCORE_MATE_BOUND) return (SCORE_MATE + 1 - score) / 2;
  return 0;
}

void lines_clear() {
  std::lock_guard<std::mutex> guard(output_lock);
  std::memset(output_lines, 0, sizeof(output_lines));
}

bool lines_admitted(int shared_depth, int shared_score, int depth, int score) {
  return shared_depth < depth || (shared_depth == depth && shared_score < score);
}

void lines_store_row(OutputLine* rows, int line_index, const OutputLine& row) {
  if (line_index == 0) {
    rows[0] = row;
    return;
  }
  // A later line goes above the first earlier row it beats, pushing the rest down.
  int place = line_index;
  for (int r = 0; r < line_index; r++) {
    if (rows[r].score < row.score) {
      place = r;
      break;
    }
  }
  for (int r = line_index; r > place; r--) rows[r] = rows[r - 1];
  rows[place] = row;
}

void lines_publish(int thread) {
  std::lock_guard<std::mutex> guard(output_lock);
  thread_stats_update(thread);
  ThreadSearch& search = thread_search[thread];
  const int line_index = search.line_index;
  const ThreadLine& first = thread_lines[thread][0];
  bool admitted = line_index > 0 ||
                  lines_admitted(output_lines[0].depth, output_lines[0].score, first.depth, first.score);
  if (admitted) {
    const ThreadLine& line = thread_lines[thread][line_index];
    OutputLine row;
    row.mate_moves = score_to_mate_moves(line.score);
    row.depth = line.depth;
    row.sel_depth = search.sel_depth.load(std::memory_order_relaxed);
    row.score = line.score;
    row.time_ms = search.elapsed.load(std::memory_order_relaxed) * 1000.0;
    row.nodes = search.nodes.load(std::memory_order_relaxed);
    line_write_text(line.pv, row.pv_text);

    lines_store_row(output_lines, line_index, row);

    const int line_total = search_limits.extra_lines + 1;
    bool print = row.depth > 1 || (row.depth == 1 && line_index == line_total - 1);
    if (print && !search_settings.unattended) {
      for (int r = 0; r < line_total && r < MAX_LINES; r++) {
        // A worker's deeper first line can arrive before the main thread has found the
        // later lines of this search: a row not found yet has nothing to show.
        if (output_lines[r].depth == 0) continue;
        print_row(r + 1, output_lines[r], line.bound);
      }
    }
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
  const ThreadSearch& main = thread_search[0];
  uci_write_line("info depth %d seldepth %d time %.0f nodes %" PRId64 " nps %.0f", depth,
                 main.sel_depth.load(), main.elapsed.load() * 1000.0,
                 static_cast<int64_t>(search_total_nodes()), total_speed());
}

void report_hashfull() {
  if (search_settings.unattended) return;
  uint32_t count = ttable_entry_count();
  double fill =
      count == 0 ? 0.0 : static_cast<double>(ttable_fill_count()) * 1000.0 / static_cast<double>(count);
  uci_write_line("info hashfull %.0f", fill);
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

int report_choose_thread() {
  int chosen = 0;
  for (int t = 1; t < search_settings.threads; t++) {
    const ThreadLine& candidate = thread_lines[t][0];
    const ThreadLine& best = thread_lines[chosen][0];
    if (candidate.depth > best.depth || (candidate.depth == best.depth && candidate.score > best.score))
      chosen = t;
  }
  return chosen;
}

void report_final_result() {
  print_statistics();
  report_hashfull();
  const ThreadLine& line = thread_lines[report_choose_thread()][0];
  Move best = line.move;
  if (best == MOVE_NONE) {
    // No legal move at the root: "(none)" is what interfaces read as "no move".
    uci_write_line("bestmove (none)");
    return;
  }
  char best_text[8];
  move_write_text(best, best_text, sizeof(best_text));
  Move ponder = line.pv[1];
  if (line.pv[0] == best && ponder != MOVE_NONE && ponder != MOVE_NULL) {
    char ponder_text[8];
    move_write_text(ponder, ponder_text, sizeof(ponder_text));
    uci_write_line("bestmove %s ponder %s", best_text, ponder_text);
  } else {
    uci_write_line("bestmove %s", best_text);
  }
}
