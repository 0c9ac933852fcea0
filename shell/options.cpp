// The UCI option table, its readers, the setoption handler and the thread count.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval/egbb.h"
#include "eval/eval.h"
#include "eval/syzygy.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/ttable.h"
#include "shell/shell.h"

namespace {

struct OptionRow {
  const char* name;  // null ends the table
  const char* default_value;
  const char* type;
  const char* range;
  char* value;  // private copy from my_malloc
};

OptionRow option_table[] = {
    {"Hash", "16", "spin", WIDE_BUILD ? "min 4 max 33554432" : "min 4 max 1024", nullptr},
    {"Max threads", PLATFORM_HAS_THREADS ? "16" : "1", "spin",
     PLATFORM_HAS_THREADS ? "min 1 max 16" : "min 1 max 1", nullptr},
    {"Search Time", "0", "spin", "min 0 max 3600", nullptr},
    {"Search Depth", "0", "spin", "min 0 max 20", nullptr},
    {"Ponder", "false", "check", "", nullptr},
    {"OwnBook", "true", "check", "", nullptr},
    {"BookFile", "performance.bin", "string", "", nullptr},
    {"Bitbases Path", "c:/egbb/", "string", "", nullptr},
    {"Bitbases Cache Size", "16", "spin", "min 16 max 1024", nullptr},
    {"MultiPV", "1", "spin", "min 1 max 10", nullptr},
    // Added to the first ten, which keep their order: the names today's interfaces send.
    {"Move Overhead", "1000", "spin", "min 0 max 5000", nullptr},
    {"Clear Hash", "", "button", "", nullptr},
    // Listed with the count in force, which at the start is the processors' (at most 16).
    {"Threads", PLATFORM_HAS_THREADS ? "16" : "1", "spin",
     WIDE_BUILD             ? "min 1 max 1024"
     : PLATFORM_HAS_THREADS ? "min 1 max 16"
                            : "min 1 max 1",
     nullptr},
    {"UCI_Chess960", "false", "check", "", nullptr},
    {"UCI_LimitStrength", "false", "check", "", nullptr},
    {"UCI_Elo", "1000", "spin", "min 1000 max 2150", nullptr},
    {"UCI_ShowWDL", "false", "check", "", nullptr},
    // Present only when the probing library is built in.
    {"SyzygyPath", "<empty>", "string", "", nullptr},
    {"SyzygyProbeDepth", "1", "spin", "min 1 max 100", nullptr},
    {"Syzygy50MoveRule", "true", "check", "", nullptr},
    {"SyzygyProbeLimit", "7", "spin", "min 0 max 7", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Without the probing library the Syzygy rows are not there, for the listing and for setoption.
bool option_row_absent(const OptionRow& row) {
  return !syzygy_built() && std::strncmp(row.name, "Syzygy", 6) == 0;
}

OptionRow* option_lookup(const char* name) {
  for (OptionRow* row = option_table; row->name != nullptr; row++) {
    if (text_equal_nocase(row->name, name)) return option_row_absent(*row) ? nullptr : row;
  }
  return nullptr;
}

char* text_copy(const char* text) {
  size_t length = std::strlen(text);
  char* copy = static_cast<char*>(my_malloc(length + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}

void text_replace(char*& slot, const char* text) {
  std::free(slot);
  slot = text_copy(text);
}

int clamp_int(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

void option_assign_number(const char* name, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  option_assign(name, text);
}

// A spin option's value as the engine uses it: the number brought into the listed range.
// The listing then shows what an interface that sends it back gets, and stays in range.
void option_settle_spin(const OptionRow& row) {
  int low, high;
  if (std::strcmp(row.type, "spin") != 0 || std::sscanf(row.range, "min %d max %d", &low, &high) != 2) return;
  int value = option_number(row.name);
  // Below the minimum Hash keeps the table there is, or builds the default size.
  if (std::strcmp(row.name, "Hash") == 0 && value < HASH_MEGABYTES_MIN)
    value = shell_resources_built ? ttable_megabytes() : HASH_MEGABYTES_DEFAULT;
  option_assign_number(row.name, clamp_int(value, low, high));
}

}  // namespace

void option_table_reset() {
  for (OptionRow* row = option_table; row->name != nullptr; row++)
    if (!option_row_absent(*row)) option_assign(row->name, row->default_value);
  // Threads is the name interfaces send back: listed as 16, it would give 16 threads on any
  // machine. Max threads keeps its 16, which the processors cap to the same count.
  option_assign_number("Threads", thread_count);
}

bool option_assign(const char* name, const char* text) {
  OptionRow* row = option_lookup(name);
  if (row == nullptr) return false;
  text_replace(row->value, text);
  return true;
}

const char* option_get(const char* name) {
  OptionRow* row = option_lookup(name);
  if (row == nullptr) shell_fatal("option_get(): unknown option \"%s\"\n", name);
  return row->value;
}

bool option_flag(const char* name) {
  const char* value = option_get(name);
  return text_equal_nocase(value, "true") || text_equal_nocase(value, "yes") || text_equal_nocase(value, "1");
}

int option_number(const char* name) {
  // Decimal conversion that saturates instead of overflowing on absurd values.
  errno = 0;
  long value = std::strtol(option_get(name), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int option_hash_megabytes() {
  int megabytes = option_number("Hash");
  if (megabytes < HASH_MEGABYTES_MIN) return HASH_MEGABYTES_DEFAULT;
  return megabytes > HASH_MEGABYTES_MAX ? HASH_MEGABYTES_MAX : megabytes;
}

int option_move_overhead_ms() {
  return clamp_int(option_number("Move Overhead"), MOVE_OVERHEAD_MS_MIN, MOVE_OVERHEAD_MS_MAX);
}

int option_multipv() { return clamp_int(option_number("MultiPV"), 1, MAX_LINES); }

int option_strength_elo() {
  if (!option_flag("UCI_LimitStrength")) return 0;
  return clamp_int(option_number("UCI_Elo"), STRENGTH_ELO_MIN, STRENGTH_ELO_MAX);
}

int option_syzygy_probe_limit() { return clamp_int(option_number("SyzygyProbeLimit"), 0, SYZYGY_LIMIT_MAX); }

int option_syzygy_probe_depth() {
  return clamp_int(option_number("SyzygyProbeDepth"), 1, SYZYGY_PROBE_DEPTH_MAX);
}

int option_egbb_cache_megabytes() {
  return clamp_int(option_number("Bitbases Cache Size"), EGBB_CACHE_MEGABYTES_MIN, EGBB_CACHE_MEGABYTES_MAX);
}

void option_print_all() {
  for (const OptionRow* row = option_table; row->name != nullptr; row++) {
    if (option_row_absent(*row)) continue;
    if (std::strcmp(row->type, "button") == 0) {
      uci_write_line("option name %s type button", row->name);
    } else if (row->range[0] != '\0') {
      uci_write_line("option name %s type %s default %s %s", row->name, row->type, row->value, row->range);
    } else {
      uci_write_line("option name %s type %s default %s", row->name, row->type, row->value);
    }
  }
}

bool text_equal_nocase(const char* a, const char* b) {
  for (;; a++, b++) {
    int x = std::tolower(static_cast<unsigned char>(*a));
    int y = std::tolower(static_cast<unsigned char>(*b));
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

void shell_load_bitbases() {
  uint32_t cache_bytes = static_cast<uint32_t>(option_egbb_cache_megabytes()) << 20;
  egbb_available = egbb_load(option_get("Bitbases Path"), cache_bytes);
  if (!egbb_available) std::printf("EgbbProbe not Loaded!\n");
}

static void syzygy_note(const char* text) { uci_write_line("info string %s", text); }

void shell_load_syzygy() {
  const SyzygyLoad load = syzygy_load(option_get("SyzygyPath"), syzygy_note);
  uci_write_line("info string Syzygy: %d WDL and %d DTZ tables, up to %d men", load.wdl_tables,
                 load.dtz_tables, load.largest);
}

// A button has no value: "setoption name Clear Hash" acts at once.
static bool option_is_button(const char* name) {
  const OptionRow* row = option_lookup(name);
  return row != nullptr && std::strcmp(row->type, "button") == 0;
}

static void option_press_button(const char* name) {
  // Before the first use there is no table to empty.
  if (text_equal_nocase(name, "Clear Hash") && shell_resources_built) ttable_wipe(thread_count);
}

void shell_setoption(const char* line) {
  const char* name_mark = std::strstr(line, "name ");
  if (name_mark == nullptr) return;
  const char* value_mark = std::strstr(name_mark, "value ");
  const char* name_start = name_mark + 5;
  if (value_mark == nullptr) {
    if (option_is_button(name_start)) option_press_button(name_start);
    return;
  }
  if (name_mark >= value_mark) return;

  // The name ends one character before "value " (normally the separating blank).
  const char* name_end = value_mark - 1;
  size_t name_length = name_end > name_start ? static_cast<size_t>(name_end - name_start) : 0;
  char name[COMMAND_BUFFER_SIZE];
  std::memcpy(name, name_start, name_length);
  name[name_length] = '\0';
  const char* value = value_mark + 6;

  if (option_is_button(name)) {
    option_press_button(name);
    return;
  }
  if (!option_assign(name, value)) return;
  const bool threads = text_equal_nocase(name, "Threads");
  const bool new_table = text_equal_nocase(name, "Hash") && option_number("Hash") >= HASH_MEGABYTES_MIN;
  if (!threads && !text_equal_nocase(name, "Max threads")) option_settle_spin(*option_lookup(name));

  if (text_equal_nocase(name, "Bitbases Path") || text_equal_nocase(name, "Bitbases Cache Size")) {
    shell_load_bitbases();
  }
  if (text_equal_nocase(name, "SyzygyPath")) shell_load_syzygy();
  // Before the table exists it is simply created later, at first use, from the new value.
  // Afterwards a value below the minimum keeps the table there is.
  if (shell_resources_built && new_table) shell_build_table();
  if (threads || text_equal_nocase(name, "Max threads")) {
    threads_configure(threads);
    // A raised count needs its workers and caches before the next search.
    if (shell_resources_built) shell_start_workers();
    threads_show();
  }
}

void threads_configure(bool given_count) {
  // Testers and interfaces set Threads to what they mean, more than the processors included.
  if (given_count && WIDE_BUILD) {
    thread_count = clamp_int(option_number("Threads"), 1, MAX_THREADS);
    return;
  }
  int limit = platform_processor_count();
  if (limit > MAX_THREADS_AUTO) limit = MAX_THREADS_AUTO;
  int wanted = clamp_int(option_number(given_count ? "Threads" : "Max threads"), 1, MAX_THREADS_AUTO);
  thread_count = wanted < limit ? wanted : limit;
}

// Two names for one count: both show the count in force, each within its own range, so that
// sending either back gives that count (Max threads up to its 16).
void threads_show() {
  option_assign_number("Threads", thread_count);
  option_assign_number("Max threads", clamp_int(thread_count, 1, MAX_THREADS_AUTO));
}

void shell_start_workers() {
  const int wanted = thread_count;
  const int running = workers_create(wanted);
  eval_caches_init(running < wanted ? running : wanted);
  if (running >= wanted) return;
  thread_count = running;
  uci_write_line(
      "info string Threads %d refused: the system will not start that many threads; %d threads run", wanted,
      running);
  threads_show();
}

bool shell_build_table() {
  const int wanted = option_hash_megabytes();
  const TableResult result = ttable_create(wanted, thread_count);
  if (result == TABLE_BUILT) return true;
  const int kept = ttable_megabytes();
  char outcome[64];
  if (kept > 0)
    std::snprintf(outcome, sizeof outcome, "the table of %d MB is kept", kept);
  else
    std::snprintf(outcome, sizeof outcome, "a table of %d MB is built", HASH_MEGABYTES_DEFAULT);
  uint64_t total = 0, available = 0;
  if (result == TABLE_TOO_LARGE && platform_memory(total, available))
    uci_write_line("info string Hash %d MB refused: the machine has %llu MB, %llu MB of them free; %s",
                   wanted, static_cast<unsigned long long>(total >> 20),
                   static_cast<unsigned long long>(available >> 20), outcome);
  else
    uci_write_line("info string Hash %d MB refused: the system cannot give that much memory; %s", wanted,
                   outcome);
  // No table yet (first use), or none left: the default size, which every machine holds.
  if (kept == 0 && ttable_create(HASH_MEGABYTES_DEFAULT, thread_count) != TABLE_BUILT)
    shell_fatal("my_malloc(): malloc(): %s\n", std::strerror(ENOMEM));
  // The listing shows the size in force.
  option_assign_number("Hash", ttable_megabytes());
  return false;
}
