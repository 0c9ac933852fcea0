// Start-up sequence, the command loop, the dispatcher and the lazy first-use set-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "book/book.h"
#include "eval/egbb.h"
#include "eval/eval.h"
#include "eval/pst.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/ttable.h"
#include "shell/go.h"
#include "shell/output.h"
#include "shell/review_args.h"
#include "shell/shell.h"

std::atomic<int> thread_count{1};
std::atomic<bool> engine_initialised{false};
std::atomic<bool> search_running{false};
std::atomic<bool> hold_requested{false};
std::atomic<bool> result_held{false};
std::atomic<bool> startup_search_running{false};
std::atomic<bool> egbb_available{false};
std::atomic<bool> shell_resources_built{false};
Board current_board;

namespace {

const char STARTUP_SEARCH_FEN[] = "2rq1rk1/1b2ppbp/p1np1np1/1p6/4P1PP/1NN1BP2/PPPQB3/2KR2R1 w - - 0 0";
constexpr int PERFT_DEPTH_MAX = 63;

bool line_begins_with(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

bool line_equals(const char* line, const char* text) { return std::strcmp(line, text) == 0; }

// A search is running in either form: the main thread is inside the dispatcher's poll.
bool shell_searching() { return search_running || startup_search_running; }

void shell_print_identification() {
  uci_write_line("id name Sorrelwick 1.0 beta");
  uci_write_line("id author Wrenhollow");
  option_print_all();
  if (PLATFORM_OPTION_NOTE != nullptr) uci_write_line("info string %s", PLATFORM_OPTION_NOTE);
  uci_write_line("uciok");
}

// A result held for ponderhit or stop is printed once either arrives.
void shell_release_held_result() {
  if (!result_held) return;
  report_final_result();
  result_held = false;
}

// A refused position leaves the one before in force, so a GUI's next "go" still answers.
void shell_position_command(const char* line) {
  BoardVerdict verdict;
  if (!position_command(current_board, line, option_flag("UCI_Chess960"), verdict)) {
    char why[96];
    board_verdict_write(verdict, why, sizeof why);
    uci_write_line("info string position refused: %s; the position before it stays", why);
    return;
  }
  solved_endings_request(current_board);
}

void shell_perft_command(const char* line) {
  long depth = std::strtol(line + 6, nullptr, 10);
  if (depth < 1 || depth > PERFT_DEPTH_MAX) return;
  perft_divide(current_board, static_cast<int>(depth));
}

}  // namespace

void shell_open_book() {
  if (option_flag("OwnBook"))
    book_open(option_get("BookFile"));
  else
    book_close();
}

bool shell_is_idle() { return !search_running && !result_held && !startup_search_running; }

void shell_read_command(char* buffer) {
  if (!my_file_read_line(buffer, COMMAND_BUFFER_SIZE)) shell_exit(0);
}

void shell_dispatch_line() {
  // One buffer per call: the poll inside a search dispatches while parse_go's line lives on.
  char line[COMMAND_BUFFER_SIZE];
  shell_read_command(line);

  if (line_begins_with(line, "debug ")) return;
  if (line_begins_with(line, "go ")) {
    if (shell_is_idle()) {
      shell_first_use_init();
      parse_go(line);
    }
    return;
  }
  if (line_equals(line, "isready")) {
    if (shell_is_idle()) shell_first_use_init();
    uci_write_line("readyok");
    return;
  }
  if (line_equals(line, "ponderhit")) {
    if (search_running) {
      driver_clear_open_ended();
      hold_requested = false;
    } else {
      shell_release_held_result();
    }
    return;
  }
  if (line_begins_with(line, "position ")) {
    if (shell_is_idle()) {
      shell_first_use_init();
      shell_position_command(line);
    }
    return;
  }
  if (line_equals(line, "quit")) {
    workers_release_for_quit();
    shell_exit(0);
  }
  if (line_begins_with(line, "setoption ")) {
    if (shell_is_idle()) {
      shell_setoption(line);
      shell_open_book();
      pst_build();
    }
    return;
  }
  if (line_equals(line, "stop")) {
    // The start-up search has no shell flags of its own, but "stop" must end it too.
    if (shell_searching()) {
      driver_stop_all();
      hold_requested = false;
    } else {
      shell_release_held_result();
    }
    return;
  }
  if (line_equals(line, "uci")) {
    shell_print_identification();
    return;
  }
  if (line_equals(line, "ucinewgame")) {
    if (shell_is_idle() && engine_initialised) ttable_wipe(thread_count);
    return;
  }

  // Debugging commands, answered only when idle; they run the engine's own code paths.
  if (line_begins_with(line, "perft ")) {
    if (shell_is_idle()) shell_perft_command(line);
    return;
  }
  if (line_equals(line, "eval")) {
    if (shell_is_idle()) {
      shell_first_use_init();
      eval_print(current_board);
    }
    return;
  }
  if (line_equals(line, "bench")) {
    if (shell_is_idle()) {
      shell_first_use_init();
      bench_run(egbb_available);
    }
  }
}

void shell_first_use_init() {
  if (engine_initialised) return;
  engine_initialised = true;
  shell_open_book();
  pawn_rank_factor_init();
  pst_build();
  piece_tables_init();
  // Creates only the workers that do not exist yet; they help to clear the table.
  shell_start_workers();
  // A second pass (after the start-up search) keeps the table, whose size a Hash
  // change in between has already followed.
  if (!shell_resources_built) shell_build_table();
  shell_resources_built = true;
}

void shell_startup_search() {
  shell_first_use_init();
  board_from_fen(current_board, STARTUP_SEARCH_FEN);
  driver_clear_search_state();
  // Commands that would change the position, options or tables under this search are
  // ignored while it runs; "stop", "quit", "isready" and "uci" are served.
  startup_search_running = true;
  driver_run_search(current_board, shell_search_settings());
  startup_search_running = false;
}

void shell_command_loop() {
  engine_initialised = false;
  search_running = false;
  hold_requested = false;
  result_held = false;
  driver_clear_search_state();
  board_from_fen(current_board, START_FEN);
  for (;;) shell_dispatch_line();
}

void shell_tables_init() {
  board_tables_init_squares();
  board_tables_init_pieces();
  pawn_masks_init();
  board_tables_init_values();
  square_distance_init();
  attack_tables_init();
  board_tables_init_castling();
  castle_key_init();
  ttable_startup();
}

int shell_main(int argc, char** argv) {
  int processors = platform_processor_count();
  thread_count = processors < MAX_THREADS_AUTO ? processors : MAX_THREADS_AUTO;

  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // "review" writes its games on standard output: no banner and no bitbase notice there.
  if (argc >= 2 && std::strcmp(argv[1], "review") == 0) {
    option_table_reset();
    shell_tables_init();
    shell_exit(shell_review_command(argc - 2, argv + 2));
  }
  std::printf("Sorrelwick 1.0 beta based on Vellox.\n");

  option_table_reset();

  shell_tables_init();

  // The book starts closed; the first book_open comes with the first-use set-up.
  // The options still hold their defaults here: "c:/egbb/" and 16 MB.
  shell_load_bitbases();

  // "bench" alone runs the bench and ends, as test frameworks expect; any other
  // argument starts the start-up search.
  if (argc == 2 && std::strcmp(argv[1], "bench") == 0) {
    shell_first_use_init();
    bench_run(egbb_available);
    shell_exit(0);
  }
  if (argc > 1) shell_startup_search();
  shell_command_loop();
}
