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
// What a search takes from the options and the shell's state right now.
SearchSettings shell_search_settings();
void parse_go(const char* line);
