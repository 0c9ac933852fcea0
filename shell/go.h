// The go command: its parameters, the time allocation and the settings of a search.
#pragma once

#include <cstdint>

#include "search/search.h"

// The parameters of one go command; times in seconds. Absent values are -1.
struct GoParams {
  double white_time, black_time;
  double white_increment, black_increment;
  double move_time;
  int32_t moves_to_go;
  int32_t depth;
  int32_t mate;
  int64_t nodes;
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
  uint64_t node_limit;  // 0 for none
};

constexpr int MOVES_TO_GO_DEFAULT = 30;
constexpr double CLOCK_USABLE_SHARE = 0.95;
constexpr double FIXED_TIME_SOFT_FACTOR = 5.0;

// Reads the tokens after "go"; fatal when a number-taking keyword ends the line.
void go_params_read(const char* line, GoParams& params);
// The option values that bear on the limits of a go command.
struct GoOptions {
  int32_t search_time;       // seconds; 0 for none
  int32_t search_depth;      // 0 for none
  int32_t move_overhead_ms;  // kept in reserve on the clock
};

// The limits for the side to move.
void go_limits_compute(const GoParams& params, int side, const GoOptions& options, GoLimits& limits);
// What a search takes from the options and the shell's state right now.
SearchSettings shell_search_settings();
void parse_go(const char* line);
