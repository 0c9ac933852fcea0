// `sorrelwick review`: reads the games, reviews the chosen ones on all threads, writes the
// PGN, the graphs and the records, reports bad games on standard error.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/platform.h"
#include "review/review.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Runs a whole review from the options to the exit status. The input is read and the outputs
// opened before the engine is set up, so a bad path stops the run early. A first pass over the
// games counts the positions for the progress bar; a second reviews each chosen game and writes
// its results at once. A game that could not be read is reported and copied back without a review,
// and the run goes on with the next.
constexpr int PROGRESS_BAR_WIDTH = 30;

bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(2) != 0;
#endif
}

struct Progress {
  bool shown;
  int games_total, games_done;
  int64_t positions_total, positions_done;
  std::chrono::steady_clock::time_point start;
};

void progress_draw(void* context) {
  // The context is the Progress that review_run passes along with this function.
  Progress& p = *static_cast<Progress*>(context);
  p.positions_done++;
  if (!p.shown) return;
  // The time left assumes a steady pace: 25 of 100 positions in 10 seconds give 10 / 0.25 - 10 =
  // 30 seconds, with 7 of the 30 cells filled.
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - p.start).count();
  const double share =
      p.positions_total > 0 ? static_cast<double>(p.positions_done) / p.positions_total : 1.0;
  const int filled = static_cast<int>(share * PROGRESS_BAR_WIDTH);
  const int left = share > 0 ? static_cast<int>(elapsed / share - elapsed) : 0;
  // The carriage return redraws the bar over itself. games_done counts finished games, hence the +
  // 1 for the one in progress.
  std::fprintf(stderr, "\r[%s%s] game %d/%d, positions %lld/%lld, %d:%02d left ",
               std::string(filled, '#').c_str(), std::string(PROGRESS_BAR_WIDTH - filled, '.').c_str(),
               p.games_done + 1, p.games_total, static_cast<long long>(p.positions_done),
               static_cast<long long>(p.positions_total), left / 60, left % 60);
  std::fflush(stderr);
}

bool game_chosen(const ReviewOptions& options, int number) {
  if (options.game_sets.empty()) return true;
  for (const auto& range : options.game_sets) {
    // Both ends belong to the range, and overlapping ranges do no harm.
    if (number >= range.first && number <= range.second) return true;
  }
  return false;
}

bool read_input(const std::string& path, std::string& text) {
  if (path == "-") {
    std::ostringstream all;
    // With no input at all this sets the fail bit of `all`, but str() still gives an empty text,
    // which counts as read.
    all << std::cin.rdbuf();
    text = all.str();
    return true;
  }
  // Binary, so that line ends arrive as they are in the file on every platform.
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream all;
  all << file.rdbuf();
  text = all.str();
  return true;
}

std::string game_name(const PgnGame& game) {
  std::string white = "?", black = "?";
  for (const PgnTag& tag : game.tags) {
    if (tag.name == "White") white = tag.value;
    if (tag.name == "Black") black = tag.value;
  }
  return white + " - " + black;
}

}  // namespace

// Returns 2 when the input cannot be read or an output cannot be opened, 1 when a game was bad or
// a graph could not be written, and 0 otherwise.
int review_run(const ReviewOptions& options) {
  std::string text;
  if (!read_input(options.input, text)) {
    std::fprintf(stderr, "review: cannot read %s\n", options.input.c_str());
    return 2;
  }
  // Standard output holds the games or the records alone: a refused Hash or any other notice
  // of the engine goes to standard error.
  std::FILE* standard_out = platform_stdout_set_aside();
  if (standard_out == nullptr) standard_out = stdout;
  std::FILE* out = standard_out;
  if (!options.output.empty() && options.output != "-") {
    out = std::fopen(options.output.c_str(), "wb");
    if (out == nullptr) {
      std::fprintf(stderr, "review: cannot write %s\n", options.output.c_str());
      return 2;
    }
  }
  std::FILE* json = nullptr;
  if (!options.json.empty()) {
    // With "-" the records share the stream of the games if those go to standard output as well.
    json = options.json == "-" ? standard_out : std::fopen(options.json.c_str(), "wb");
    if (json == nullptr) {
      std::fprintf(stderr, "review: cannot write %s\n", options.json.c_str());
      return 2;
    }
  }
  if (!options.graphs.empty()) {
    std::error_code error;
    // The error code keeps this call from throwing; a folder that could not be made shows up when
    // the first graph is written.
    std::filesystem::create_directories(options.graphs, error);
  }

  std::vector<PgnGame> games = pgn_read_games(text);
  Progress progress{options.progress && stderr_is_terminal(), 0, 0, 0, 0, std::chrono::steady_clock::now()};
  for (const PgnGame& game : games) {
    if (!game_chosen(options, game.number) || !game.ok) continue;
    progress.games_total++;
    // One more than the moves, for the starting position. This must match the number of calls
    // review_game makes: a count above the total would make the length of the bar's empty part
    // negative.
    progress.positions_total += static_cast<int64_t>(game.moves.size()) + 1;
  }
  review_engine_setup(options);

  bool failed = false;
  for (const PgnGame& game : games) {
    if (!game_chosen(options, game.number)) continue;
    if (!game.ok) {
      // The extra newline leaves the bar's line, so that the message does not run into it.
      std::fprintf(stderr, "%s%s: game %d (%s), %s\n", progress.shown ? "\n" : "", options.input.c_str(),
                   game.number, game_name(game).c_str(), game.error.c_str());
      // Keeps the game in its place in the output, though it gets no records and no graph.
      const std::string back = pgn_write_unreviewed(game);
      std::fwrite(back.data(), 1, back.size(), out);
      failed = true;
      continue;
    }
    const GameReview review = review_game(game, options, progress_draw, &progress);
    progress.games_done++;
    const std::string pgn = review_write_pgn(game, review);
    std::fwrite(pgn.data(), 1, pgn.size(), out);
    // Flushed after each game, so the finished ones are handed over even if a later one stops the
    // run.
    std::fflush(out);
    if (json != nullptr) {
      const std::string records = review_write_json(game, review);
      std::fwrite(records.data(), 1, records.size(), json);
      std::fflush(json);
    }
    if (!options.graphs.empty()) {
      const std::string path =
          (std::filesystem::path(options.graphs) / ("game-" + std::to_string(game.number) + ".svg")).string();
      std::ofstream svg(path, std::ios::binary);
      svg << review_write_svg(game, review);
      // A file that did not open fails the write too, so this test covers both.
      if (!svg) {
        std::fprintf(stderr, "review: cannot write %s\n", path.c_str());
        failed = true;
      }
    }
  }
  if (progress.shown) std::fputs("\n", stderr);
  // The shared stream may serve as `out`, as `json` or as both, so it is left out here and closed
  // once below, and only if it is not stdout itself.
  if (out != standard_out) std::fclose(out);
  if (json != nullptr && json != standard_out) std::fclose(json);
  std::fflush(standard_out);
  if (standard_out != stdout) std::fclose(standard_out);
  return failed ? 1 : 0;
}
