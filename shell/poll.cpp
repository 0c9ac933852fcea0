// The periodic check every search thread runs once per poll interval of its nodes.
#include "platform/platform.h"
#include "search/records.h"
#include "search/strength.h"
#include "shell/output.h"
#include "shell/shell.h"

namespace {

// Serves every command line that is waiting, without ever blocking.
void poll_serve_input() {
  ThreadSlot& slot = thread_slots[0];
  if (slot.stop.load(std::memory_order_relaxed)) return;
  while (stdin_has_input()) {
    shell_dispatch_line();
    if (slot.stop.load(std::memory_order_relaxed)) return;
  }
}

// The first line search is whole before a stop or the clock may end it, but once there is a
// move to play a node limit and a nearly empty clock must hold even there: one capture-heavy
// depth-1 search can take fifty times a small node limit, or longer than the clock has left.
// A worker's line will do: the main thread may have been off the processor while the others
// used up the nodes.
bool poll_first_line_may_end() {
  if (!lines_have_result() || search_limits.open_ended.load(std::memory_order_relaxed)) return false;
  // A strength level's first block of lines is its choice: its budget waits for the block.
  if (search_node_limit_reached() && !strength_plan.active) return true;
  const double emergency = search_limits.emergency_time.load(std::memory_order_relaxed);
  return emergency >= 0 && thread_search[0].elapsed.load(std::memory_order_relaxed) >= emergency;
}

void poll_apply_limits() {
  RootState& root = root_states[0];
  if (search_limits.depth_capped.load(std::memory_order_relaxed) &&
      root.depth > search_limits.depth_cap.load(std::memory_order_relaxed))
    root.halt_requested = true;
  if (search_node_limit_reached()) root.halt_requested = true;
  if (!search_limits.clock_limited.load(std::memory_order_relaxed)) return;
  double elapsed = thread_search[0].elapsed.load(std::memory_order_relaxed);
  if (elapsed >= search_limits.hard_time.load(std::memory_order_relaxed)) root.halt_requested = true;
  // Still on the first root move with no drop known: the answer will not change in time.
  if (elapsed >= search_limits.soft_time.load(std::memory_order_relaxed) && !root.score_dropping &&
      !root.score_dropped && root.current_index == 0)
    root.halt_requested = true;
}

}  // namespace

void search_poll(int thread) {
  ThreadSlot& slot = thread_slots[thread];
  if (thread != 0) {
    if (slot.stop.load(std::memory_order_relaxed)) throw SearchAbort{};
    // A worker ends on the node limit by itself: the main thread may be slow to notice.
    if (search_node_limit_reached() && !search_limits.open_ended.load(std::memory_order_relaxed))
      throw SearchAbort{};
    return;
  }
  report_progress(0);
  // Bench reads no input: its own "quit" must wait until it has finished.
  if (!search_settings.unattended) poll_serve_input();
  poll_apply_limits();
  if (!slot.abort_enabled.load(std::memory_order_relaxed) && !poll_first_line_may_end()) return;
  if (slot.stop.load(std::memory_order_relaxed)) throw SearchAbort{};
  if (strength_plan.active && search_node_limit_reached()) throw SearchAbort{};
  if (root_states[0].halt_requested && !search_limits.open_ended.load(std::memory_order_relaxed))
    throw SearchAbort{};
}
