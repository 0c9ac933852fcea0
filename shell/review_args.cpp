// The `review` argument of the executable: `sorrelwick review [OPTIONS] FILE.pgn`.
#include "shell/review_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the words after `review` into a ReviewOptions and starts the run with it.
// shell_review_command hands the words to review_args_read, which goes through them once from left
// to right and stores each value as it comes, so after a refusal the options can be half filled
// and are dropped. A refusal travels back as a message, printed with the usage text on standard
// error with status 2; a help request prints the same text on standard output with status 0.
// Otherwise review_run gets the options and its result is the exit status.
const char REVIEW_HELP[] =
    "usage: sorrelwick review [OPTIONS] FILE.pgn   (FILE '-' reads standard input)\n"
    "Reviews every game of a PGN file: each move evaluated, inaccuracies ($6), mistakes ($2)\n"
    "and blunders ($4) marked with a better line, each side's accuracy; the games come out\n"
    "as PGN with [%eval] comments.\n"
    "\n"
    "Search of each position (default: --nodes 400000):\n"
    "  --depth N        search to depth N\n"
    "  --nodes N        search N nodes (all threads together)\n"
    "  --movetime MS    search MS milliseconds\n"
    "Engine:\n"
    "  --threads N      search threads (default: the engine's, one per processor up to 16)\n"
    "  --hash MB        transposition table size (default 64)\n"
    "  --syzygy PATH    Syzygy tablebase folders, ':'-separated (';' on Windows)\n"
    "  --book FILE      Polyglot book: its moves are marked as book and not judged\n"
    "Games and outputs:\n"
    "  --games LIST     the games to review, by number from 1: 3 or 2-5 or 1,4,7-9\n"
    "  --output FILE    the annotated PGN (default: standard output)\n"
    "  --graphs DIR     an SVG graph per game, DIR/game-N.svg\n"
    "  --json FILE      one JSON record per move ('-' for standard output)\n"
    "  --no-progress    no progress bar (it is drawn only when standard error is a terminal)\n"
    "  --help           this text\n"
    "\n"
    "Exit status: 0 every game reviewed, 1 some game could not be read (it is written back\n"
    "as it came, with a comment saying why), 2 bad options or an unreadable file.\n";

namespace {

// The text must be a number to its last character: "" does not move end, and "40x" stops it at the
// x. An overflowing number is clamped by strtoll and then falls outside the callers' ranges. value
// is written even on refusal.
bool read_number(const char* text, long long low, long long high, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value >= low && value <= high;
}

// Appends one pair per item, in the order given: "1,4,7-9" adds (1,1), (4,4) and (7,9). A second
// --games therefore adds to the first.
bool read_game_sets(const char* text, ReviewOptions& options) {
  std::string list = text;
  size_t start = 0;
  // The <= gives a trailing comma or an empty list one last empty item, which read_number refuses:
  // "3," fails at start 2.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string item = list.substr(start, comma - start);
    // The first dash splits the item, so "-5" fails on its empty left half and "2-5-7" on the
    // right half "5-7".
    const size_t dash = item.find('-');
    long long first = 0, last = 0;
    if (dash == std::string::npos) {
      if (!read_number(item.c_str(), 1, 1LL << 30, first)) return false;
      last = first;
    } else if (!read_number(item.substr(0, dash).c_str(), 1, 1LL << 30, first) ||
               !read_number(item.substr(dash + 1).c_str(), 1, 1LL << 30, last) || last < first) {
      return false;
    }
    options.game_sets.emplace_back(static_cast<int>(first), static_cast<int>(last));
    start = comma + 1;
  }
  return true;
}

}  // namespace

bool review_args_read(int argc, char** argv, ReviewOptions& options, bool& help, std::string& message) {
  help = false;
  options.progress = true;
  for (int i = 0; i < argc; i++) {
    const std::string word = argv[i];
    // Help counts as soon as it is reached, but an earlier bad word fails first, and "--depth
    // --help" takes --help as the depth and refuses it.
    if (word == "--help" || word == "-h") {
      help = true;
      return true;
    }
    if (word == "--no-progress") {
      options.progress = false;
      continue;
    }
    // A lone "-" must fall through to the input file, where it means standard input.
    if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
      // Checked before the name is, so an unknown option in last place is reported as needing a
      // value.
      if (i + 1 >= argc) {
        message = word + " needs a value";
        return false;
      }
      const char* value = argv[++i];
      long long number = 0;
      bool ok = true;
      if (word == "--depth") {
        ok = read_number(value, 1, 63, number);
        options.depth = static_cast<int>(number);
      } else if (word == "--nodes") {
        ok = read_number(value, 1, 1LL << 50, number);
        options.nodes = number;
      } else if (word == "--movetime") {
        ok = read_number(value, 1, 1LL << 30, number);
        options.movetime_ms = static_cast<int>(number);
      } else if (word == "--threads") {
        ok = read_number(value, 1, MAX_THREADS, number);
        options.threads = static_cast<int>(number);
      } else if (word == "--hash") {
        ok = read_number(value, 4, 1LL << 25, number);
        options.hash_mb = static_cast<int>(number);
      } else if (word == "--syzygy") {
        options.syzygy = value;
      } else if (word == "--book") {
        options.book = value;
      } else if (word == "--games") {
        ok = read_game_sets(value, options);
      } else if (word == "--output") {
        options.output = value;
      } else if (word == "--graphs") {
        options.graphs = value;
      } else if (word == "--json") {
        options.json = value;
      } else {
        message = "unknown option " + word;
        return false;
      }
      if (!ok) {
        message = "bad value for " + word + ": " + value;
        return false;
      }
      continue;
    }
    if (!options.input.empty()) {
      message = "more than one input file: " + options.input + " and " + word;
      return false;
    }
    options.input = word;
  }
  if (options.input.empty()) {
    message = "no input file";
    return false;
  }
  return true;
}

int shell_review_command(int argc, char** argv) {
  ReviewOptions options;
  bool help = false;
  std::string message;
  if (!review_args_read(argc, argv, options, help, message)) {
    std::fprintf(stderr, "review: %s\n%s", message.c_str(), REVIEW_HELP);
    return 2;
  }
  // Must come before review_run: with --help the options may hold no input file.
  if (help) {
    std::fputs(REVIEW_HELP, stdout);
    return 0;
  }
  return review_run(options);
}
