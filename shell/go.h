// The go command: its parameters, the time allocation and the settings of a search.
#pragma once

#include <cstdint>

#include "search/search.h"

constexpr int SEARCHMOVES_MAX = MOVE_LIST_CAPACITY;  // tokens read after "searchmoves"

// A word of the go line: its offset and length.
struct GoToken {
  uint32_t start;
  uint32_t length;
};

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
  bool searchmoves;  // the keyword was given
  int32_t searchmove_count;
  GoToken searchmove_tokens[SEARCHMOVES_MAX];  // up to the next keyword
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
// The legal moves the searchmoves tokens name, in the order the generator gives them.
void go_root_moves(const char* line, const GoParams& params, Board& board, MoveList& moves);
// What a search takes from the options and the shell's state right now.
SearchSettings shell_search_settings();
void parse_go(const char* line);
