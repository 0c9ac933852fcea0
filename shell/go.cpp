// The go command: parameters, time allocation, the search and its result.
#include "shell/go.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "eval/syzygy.h"
#include "search/records.h"
#include "search/search.h"
#include "shell/output.h"
#include "shell/shell.h"

namespace {

// Turns a go line into a search and its result. The line is split at blanks, its words fill a
// GoParams, and those values with the side to move and the options give a GoLimits, which parse_go
// copies into the shared search_limits before the driver runs. Words after searchmoves are kept as
// offsets, so go_root_moves needs the very line that go_params_read saw. An absent clock stays at
// -1 while a spent one is 0, which keeps "no limit" apart from "no time left".
constexpr size_t NUMBER_TEXT_MAX = 64;
const char* const NUMBER_KEYWORDS[] = {"binc",     "btime", "depth", "mate", "movestogo",
                                       "movetime", "nodes", "winc",  "wtime"};

// A view into the command line with no terminator of its own, so it is compared by length and is
// valid only while that line lives.
struct Token {
  const char* start;
  size_t length;
};

// Tokens are separated by runs of blanks; other white space belongs to the token.
bool token_next(const char*& cursor, Token& token) {
  while (*cursor == ' ') cursor++;
  if (*cursor == '\0') return false;
  token.start = cursor;
  while (*cursor != '\0' && *cursor != ' ') cursor++;
  token.length = static_cast<size_t>(cursor - token.start);
  return true;
}

bool token_is(const Token& token, const char* word) {
  return token.length == std::strlen(word) && std::memcmp(token.start, word, token.length) == 0;
}

// The standard decimal conversion: blanks, a sign, the digits up to the first non-digit.
long long token_number(const Token& token) {
  char text[NUMBER_TEXT_MAX];
  // Copying cuts the word off from the rest of the line, so the conversion cannot run into the
  // next word. Anything past 63 characters is dropped, and a word without leading digits reads as
  // 0.
  size_t length = token.length < NUMBER_TEXT_MAX - 1 ? token.length : NUMBER_TEXT_MAX - 1;
  std::memcpy(text, token.start, length);
  text[length] = '\0';
  return std::strtoll(text, nullptr, 10);
}

// Clamps instead of wrapping: "depth 3000000000" becomes 2147483647, where a plain cast would turn
// negative and read as an absent depth.
int number_to_int(long long value) {
  if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
  if (value < -0x7FFFFFFF) return -0x7FFFFFFF;
  return static_cast<int>(value);
}

double milliseconds_to_seconds(long long value) { return static_cast<double>(value) * 0.001; }

// A clock that arrives negative (the interface's own count ran over) is an empty clock,
// not an absent one: searching without a limit is the worst answer to no time left.
double clock_seconds(long long value) { return value < 0 ? 0.0 : milliseconds_to_seconds(value); }

}  // namespace

void go_params_read(const char* line, GoParams& params) {
  params.white_time = params.black_time = -1;
  params.white_increment = params.black_increment = -1;
  params.move_time = -1;
  params.moves_to_go = params.depth = params.mate = -1;
  params.nodes = -1;
  params.infinite = params.ponder = params.searchmoves = false;
  params.searchmove_count = 0;

  const char* cursor = line;
  Token token;
  bool searching_moves = false;
  if (!token_next(cursor, token)) return;  // the "go" itself
  while (token_next(cursor, token)) {
    if (token_is(token, "infinite")) {
      params.infinite = true;
      searching_moves = false;
      continue;
    }
    if (token_is(token, "ponder")) {
      params.ponder = true;
      searching_moves = false;
      continue;
    }
    if (token_is(token, "searchmoves")) {
      // The flag stays set even when no move follows, and a repeated keyword adds to the same
      // list.
      params.searchmoves = searching_moves = true;
      continue;
    }
    const char* keyword = nullptr;
    // The match is kept as the table's terminated string, because the strcmp calls below could not
    // work on the token itself.
    for (const char* candidate : NUMBER_KEYWORDS) {
      if (token_is(token, candidate)) keyword = candidate;
    }
    if (keyword == nullptr) {
      // The words after searchmoves up to the next keyword are its moves; others are skipped.
      if (searching_moves && params.searchmove_count < SEARCHMOVES_MAX)
        params.searchmove_tokens[params.searchmove_count++] = {static_cast<uint32_t>(token.start - line),
                                                               static_cast<uint32_t>(token.length)};
      continue;
    }
    searching_moves = false;
    Token number;
    // The next word is consumed as the number whatever it says: in "wtime btime 5000" the word
    // btime gives White a clock of 0, and 5000 is then skipped as an unknown word.
    if (!token_next(cursor, number)) shell_fatal("parse_go(): missing argument\n");
    long long value = token_number(number);
    if (std::strcmp(keyword, "wtime") == 0) params.white_time = clock_seconds(value);
    if (std::strcmp(keyword, "btime") == 0) params.black_time = clock_seconds(value);
    if (std::strcmp(keyword, "winc") == 0) params.white_increment = milliseconds_to_seconds(value);
    if (std::strcmp(keyword, "binc") == 0) params.black_increment = milliseconds_to_seconds(value);
    // A negative fixed time would otherwise mean an unlimited search.
    if (std::strcmp(keyword, "movetime") == 0) params.move_time = clock_seconds(value);
    if (std::strcmp(keyword, "movestogo") == 0) params.moves_to_go = number_to_int(value);
    if (std::strcmp(keyword, "depth") == 0) params.depth = number_to_int(value);
    if (std::strcmp(keyword, "mate") == 0) params.mate = number_to_int(value);
    if (std::strcmp(keyword, "nodes") == 0) params.nodes = value;
  }
}

void go_limits_compute(const GoParams& params, int side, const GoOptions& options, GoLimits& limits) {
  limits = GoLimits{};
  limits.emergency_time = -1;
  // A positive option overrides the command's depth, and either one takes precedence over mate. A
  // negative depth counts as absent.
  int depth = options.search_depth > 0 ? options.search_depth : params.depth;
  if (depth >= 0) {
    limits.depth_capped = true;
    limits.depth_cap = depth;
  } else if (params.mate >= 0) {
    // Mate in 3 needs three own moves and two replies, hence a cap of 2 * 3 - 1 = 5 plies.
    limits.depth_capped = true;
    // A mate distance past any reachable depth must not overflow the doubling.
    limits.depth_cap = params.mate > 0x3FFFFFFF ? 0x7FFFFFFF : 2 * params.mate - 1;
  }

  double time = side == WHITE ? params.white_time : params.black_time;
  double increment = side == WHITE ? params.white_increment : params.black_increment;
  int moves_to_go = params.moves_to_go;
  // An absent, zero or negative count becomes 30, which also keeps the division below valid;
  // larger counts are planned as 30.
  if (moves_to_go <= 0 || moves_to_go > MOVES_TO_GO_DEFAULT) moves_to_go = MOVES_TO_GO_DEFAULT;
  if (increment < 0) increment = 0;

  double fixed = options.search_time > 0 ? options.search_time : params.move_time;
  if (fixed >= 0) {
    limits.clock_limited = true;
    limits.soft_time = FIXED_TIME_SOFT_FACTOR * fixed;
    limits.hard_time = fixed;
  } else if (time >= 0) {
    limits.clock_limited = true;
    // With 60 s left, a 1 s increment, 100 ms overhead and 30 moves, available is 57 - 0.1 = 56.9,
    // total is 56.9 + 29 = 85.9, soft about 2.86 and hard 42.95. Increments still to come count
    // towards total but cannot be spent yet, so both limits are capped at available: 1 s left with
    // a 2 s increment and no overhead gives 0.95 for both.
    double available = time * CLOCK_USABLE_SHARE - milliseconds_to_seconds(options.move_overhead_ms);
    if (available < 0) available = 0;
    double total = available + (moves_to_go - 1) * increment;
    double soft = total / moves_to_go;
    if (soft > available) soft = available;
    double hard = soft > total / 2 ? soft : total / 2;
    if (hard > available) hard = available;
    limits.soft_time = soft;
    limits.hard_time = hard;
    // A depth-1 search of a long capture sequence can outlast a nearly empty clock.
    limits.emergency_time = time * EMERGENCY_CLOCK_SHARE;
  }
  // Below 1 means no node limit.
  limits.node_limit = params.nodes > 0 ? static_cast<uint64_t>(params.nodes) : 0;
  // The time limits above are filled in for a ponder search too, so they are already in place when
  // ponderhit clears the open end.
  limits.open_ended = params.infinite || params.ponder;
}

// Walking the legal moves on the outside means a move named twice is kept once and a word that
// names no legal move has no effect.
void go_root_moves(const char* line, const GoParams& params, Board& board, MoveList& moves) {
  MoveList legal;
  movegen_legal(board, legal);
  moves.count = 0;
  for (int i = 0; i < legal.count; i++) {
    char text[8];
    move_write_text(legal.moves[i], text, sizeof(text));
    const size_t length = std::strlen(text);
    for (int t = 0; t < params.searchmove_count; t++) {
      const GoToken& token = params.searchmove_tokens[t];
      if (token.length == length && std::memcmp(line + token.start, text, length) == 0) {
        moves.moves[moves.count++] = legal.moves[i];
        break;
      }
    }
  }
}

SearchSettings shell_search_settings() {
  // Polyglot books hold standard chess only.
  const bool own_book = option_flag("OwnBook") && !option_flag("UCI_Chess960");
  SearchSettings settings{
      thread_count.load(),   option_multipv(),          own_book, egbb_available.load(), false,
      option_strength_elo(), option_flag("UCI_ShowWDL")};
  settings.syzygy_largest = syzygy_largest();
  if (settings.syzygy_largest > 0) {
    // Tables of up to 5 men with a probe limit of 7 give 5; a lower limit wins over larger tables.
    settings.syzygy_men = std::min(settings.syzygy_largest, option_syzygy_probe_limit());
    settings.syzygy_depth = option_syzygy_probe_depth();
    settings.syzygy_rule50 = option_flag("Syzygy50MoveRule");
  }
  return settings;
}

void parse_go(const char* line) {
  GoParams params;
  go_params_read(line, params);
  driver_clear_search_state();

  GoLimits limits;
  const GoOptions options{option_number("Search Time"), option_number("Search Depth"),
                          option_move_overhead_ms()};
  go_limits_compute(params, current_board.side, options, limits);
  search_limits.depth_capped = limits.depth_capped;
  search_limits.depth_cap = limits.depth_cap;
  search_limits.clock_limited = limits.clock_limited;
  search_limits.soft_time = limits.soft_time;
  search_limits.hard_time = limits.hard_time;
  search_limits.emergency_time = limits.emergency_time;
  search_limits.open_ended = limits.open_ended;
  search_limits.node_limit = limits.node_limit;
  // No book move for a restricted root; no legal move named means every move.
  search_limits.root_restricted = params.searchmoves;
  go_root_moves(line, params, current_board, search_limits.root_moves);

  // These flags must be set before the driver runs, because commands are dispatched from inside
  // the search: stop and ponderhit look at search_running to choose between acting on the search
  // and releasing a held result, and both clear hold_requested.
  search_running = true;
  hold_requested = limits.open_ended;
  result_held = false;
  const SearchSettings settings = shell_search_settings();
  driver_run_search(current_board, settings);
  for (int t = 0; t < settings.threads; t++) thread_stats_update(t);
  search_running = false;
  // If the hold is still requested, an open-ended search ended before stop or ponderhit came. The
  // result then stays unprinted, the shell does not count as idle, and whichever of the two
  // arrives next prints it.
  result_held = hold_requested.load();
  if (result_held) return;
  report_final_result();
}
