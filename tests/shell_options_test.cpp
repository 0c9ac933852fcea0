// The option table: setoption parsing, value readers, clamping and the fatal readers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/shell.h"

namespace {

// Drives the option table with the same setoption text an interface would send, then checks what
// the string, flag, number and clamping readers return. The fixture resets the table before each
// test, but thread_count and shell_resources_built are process-wide, so a test that changes one of
// them saves it and puts it back. The listing tests parse the printed options and send them back
// as commands. The fatal readers run as exit tests because they end the process.
class OptionsTest : public testing::Test {
 protected:
  void SetUp() override { option_table_reset(); }
};

// The option column names the option to read back, which need not be the one in the line. Rejected
// lines read Hash and expect its default of 16, as in the NoSuchOption row.
struct SetoptionCase {
  const char* line;
  const char* option;
  const char* expected;
};

TEST_F(OptionsTest, SetoptionParsing) {
  const SetoptionCase cases[] = {
      {"setoption name Hash value 64", "Hash", "64"},
      {"setoption name hash value 32", "Hash", "32"},          // names ignore case
      {"setoption name Hash", "Hash", "16"},                   // no "value "
      {"setoption name Hash value", "Hash", "16"},             // "value" without its blank
      {"setoption name Hash  value 64", "Hash", "16"},         // the name ends with a blank
      {"setoption value 64 name Hash", "Hash", "16"},          // wrong order
      {"setoption Hash value 64", "Hash", "16"},               // no "name "
      {"setoption name value 64", "Hash", "16"},               // empty name
      {"setoption name NoSuchOption value 64", "Hash", "16"},  // unknown name
      {"setoption name BookFile value my book.bin ", "BookFile", "my book.bin "},  // blanks kept
      {"setoption name BookFile value ", "BookFile", ""},
      {"setoption name Max threads value 1", "Max threads", "1"},
      {"setoption name MultiPV value 3", "MultiPV", "3"},
      {"setoption name Bitbases Cache Size value 64", "Bitbases Cache Size", "64"},
  };
  for (const SetoptionCase& c : cases) {
    SCOPED_TRACE(c.line);
    // Rejected rows expect the default, so each row needs a fresh table. Without the reset, the 32
    // set by the second row would still be there in the third, which expects 16.
    option_table_reset();
    shell_setoption(c.line);
    EXPECT_STREQ(option_get(c.option), c.expected);
  }
}

TEST_F(OptionsTest, FlagValues) {
  // The value is matched as a whole, ignoring case. Its trailing blank survives the parsing, so
  // "true " reads as false.
  const std::pair<const char*, bool> cases[] = {
      {"true", true},   {"TRUE", true}, {"Yes", true}, {"1", true}, {"on", false},
      {"false", false}, {"no", false},  {"0", false},  {"", false}, {"true ", false},
  };
  // The rows share one table. "on" comes right after "1", so an ignored command would leave the
  // flag true and fail the row.
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    shell_setoption((std::string("setoption name OwnBook value ") + value).c_str());
    EXPECT_EQ(option_flag("OwnBook"), expected);
  }
}

TEST_F(OptionsTest, NumberConversion) {
  // Leading blanks are skipped, reading stops at the first character that is not a digit, and text
  // without a number gives 0. Values beyond the int range stop at its ends instead of wrapping.
  const std::pair<const char*, int> cases[] = {
      {"42", 42},
      {"  42abc", 42},
      {"-7", -7},
      {"+5", 5},
      {"abc", 0},
      {"", 0},
      {"99999999999999", INT_MAX},
      {"-99999999999999", INT_MIN},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    // A failed assignment would leave the previous row's text in place, so the test stops here
    // rather than judge a stale value.
    ASSERT_TRUE(option_assign("Search Time", value));
    EXPECT_EQ(option_number("Search Time"), expected);
  }
}

TEST_F(OptionsTest, ClampedReaders) {
  struct Case {
    const char* option;
    const char* value;
    int (*reader)();
    int expected;
  };
  // Out-of-range values follow two rules. A Hash below 4 falls back to the default, so 3 gives 16
  // and not 4, while MultiPV and the bitbase cache move to the nearest bound: 0 gives 1, 11 gives
  // 10, and 4096 gives 1024.
  const Case cases[] = {
      {"Hash", "64", option_hash_megabytes, 64},
      {"Hash", "4", option_hash_megabytes, 4},
      {"Hash", "3", option_hash_megabytes, 16},  // below the minimum, negative included: the default
      {"Hash", "0", option_hash_megabytes, 16},
      {"Hash", "-1", option_hash_megabytes, 16},
      {"Hash", "-5000", option_hash_megabytes, 16},
      {"Hash", "1025", option_hash_megabytes, WIDE_BUILD ? 1025 : 1024},
      {"Hash", "33554433", option_hash_megabytes, HASH_MEGABYTES_MAX},
      {"Hash", "99999999999", option_hash_megabytes, HASH_MEGABYTES_MAX},
      {"MultiPV", "0", option_multipv, 1},
      {"MultiPV", "-3", option_multipv, 1},
      {"MultiPV", "4", option_multipv, 4},
      {"MultiPV", "11", option_multipv, 10},
      {"Bitbases Cache Size", "1", option_egbb_cache_megabytes, 16},
      {"Bitbases Cache Size", "512", option_egbb_cache_megabytes, 512},
      {"Bitbases Cache Size", "4096", option_egbb_cache_megabytes, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    ASSERT_TRUE(option_assign(c.option, c.value));
    EXPECT_EQ(c.reader(), c.expected);
  }
}

TEST_F(OptionsTest, MaxThreadsIsClampedAndCappedByProcessors) {
  int processors = platform_processor_count();
  // The cap is the smaller of the processor count and MAX_THREADS_AUTO. With 4 processors, "2"
  // stays 2 while "16" and "99" both give 4; with a single one, "2" gives 1.
  int limit = processors < MAX_THREADS_AUTO ? processors : MAX_THREADS_AUTO;
  const std::pair<const char*, int> cases[] = {
      {"1", 1}, {"0", 1}, {"-4", 1}, {"abc", 1}, {"2", 2 < limit ? 2 : limit}, {"16", limit}, {"99", limit},
  };
  // The command changes the process-wide count and not just the table, so the old value must be
  // put back for later tests.
  int saved = thread_count;
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    shell_setoption((std::string("setoption name Max threads value ") + value).c_str());
    EXPECT_EQ(thread_count, expected);
  }
  thread_count = saved;
}

// Threads is taken as given on 64-bit builds, above the processors too; 32-bit builds treat
// it as Max threads. Either name shows the count in force in both, each within its range.
TEST_F(OptionsTest, ThreadsIsTakenAsGivenUpToTheBuildsMaximum) {
  int processors = platform_processor_count();
  int limit = processors < MAX_THREADS_AUTO ? processors : MAX_THREADS_AUTO;
  // With two processors, "3" gives 3 on a wide build and 2 on a narrow one. Zero is raised to 1 on
  // both.
  const std::pair<const char*, int> cases[] = {
      {"0", 1},
      {"3", 3 < limit || WIDE_BUILD ? 3 : limit},
      {"64", WIDE_BUILD ? 64 : limit},
      {"1024", WIDE_BUILD ? 1024 : limit},
      {"5000", WIDE_BUILD ? MAX_THREADS : limit},
  };
  int saved = thread_count;
  // Only the count: no workers for it here.
  const bool built = shell_resources_built.exchange(false);
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    shell_setoption((std::string("setoption name Threads value ") + value).c_str());
    EXPECT_EQ(thread_count, expected);
    EXPECT_EQ(option_number("Threads"), expected);
    // The two names can differ: after 64 on a wide build, Threads shows 64 while Max threads stops
    // at MAX_THREADS_AUTO.
    EXPECT_EQ(option_number("Max threads"), expected < MAX_THREADS_AUTO ? expected : MAX_THREADS_AUTO);
  }
  // The last row left the count at its highest, so this shows that Max threads also lowers it and
  // that both names follow.
  shell_setoption("setoption name Max threads value 64");
  EXPECT_EQ(thread_count, limit);
  EXPECT_EQ(option_number("Threads"), limit);
  EXPECT_EQ(option_number("Max threads"), limit);
  thread_count = saved;
  shell_resources_built = built;
}

struct ListedSpin {
  std::string name;
  long long value, low, high;
};

// Captures the printed listing and keeps only the spin options. The name is everything between the
// two fixed texts, so names with blanks such as "Max threads" stay whole.
std::vector<ListedSpin> listed_spins() {
  testing::internal::CaptureStdout();
  option_print_all();
  std::istringstream lines(testing::internal::GetCapturedStdout());
  std::vector<ListedSpin> spins;
  const std::string head = "option name ", spin = " type spin default ";
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(spin);
    if (line.rfind(head, 0) != 0 || at == std::string::npos) continue;
    ListedSpin row{line.substr(head.size(), at - head.size()), 0, 0, 0};
    // Fewer than three numbers fails the calling test but does not stop it; the fields not read
    // stay 0.
    EXPECT_EQ(std::sscanf(line.c_str() + at + spin.size(), "%lld min %lld max %lld", &row.value, &row.low,
                          &row.high),
              3)
        << line;
    spins.push_back(row);
  }
  return spins;
}

// An interface that sends back what the listing says must get what the engine uses, so
// every listed default lies in its listed range, whatever was sent before.
TEST_F(OptionsTest, EveryListedDefaultLiesInItsRange) {
  const int saved = thread_count;
  // The loop sends 99999 to each spin option. With the flag cleared, a changed thread count starts
  // no workers.
  const bool built = shell_resources_built.exchange(false);
  const std::vector<ListedSpin> spins = listed_spins();
  // An empty or badly parsed listing would let the loops below pass without checking anything.
  ASSERT_GE(spins.size(), 9u);
  for (const ListedSpin& row : spins) {
    for (const char* value : {"-99999", "0", "99999", "2147483647", "abc", "3"}) {
      SCOPED_TRACE(row.name + " " + value);
      shell_setoption(("setoption name " + row.name + " value " + value).c_str());
      // The whole listing is read again after each command, because setting one option can move
      // another, as Threads and Max threads do.
      for (const ListedSpin& listed : listed_spins()) {
        EXPECT_GE(listed.value, listed.low) << listed.name;
        EXPECT_LE(listed.value, listed.high) << listed.name;
      }
    }
  }
  // What the listing shows is what the readers use.
  shell_setoption("setoption name MultiPV value 99");
  // The clamping reader turns 99 into 10, and below a Hash of 2 into 16. The plain number reader
  // must agree, so the corrected value has to be in the table too.
  EXPECT_EQ(option_number("MultiPV"), option_multipv());
  shell_setoption("setoption name Hash value 2");
  EXPECT_EQ(option_number("Hash"), option_hash_megabytes());
  thread_count = saved;
  shell_resources_built = built;
}

// Many interfaces send every listed default back: the thread count must stay the one the
// engine starts with, the processors' up to 16.
TEST_F(OptionsTest, EchoedDefaultsKeepTheStartingThreadCount) {
  const int saved = thread_count;
  const bool built = shell_resources_built.exchange(false);
  const int processors = platform_processor_count();
  const int start = processors < MAX_THREADS_AUTO ? processors : MAX_THREADS_AUTO;
  thread_count = start;
  option_table_reset();
  // The listing is taken once, before the first command, so the values sent are the starting ones
  // even if a command changes another option.
  for (const ListedSpin& row : listed_spins())
    shell_setoption(("setoption name " + row.name + " value " + std::to_string(row.value)).c_str());
  EXPECT_EQ(thread_count, start);
  thread_count = saved;
  shell_resources_built = built;
}

// The call runs in a child process, so its exit does not end the test run. The anchored pattern
// allows no other output on stderr.
TEST_F(OptionsTest, UnknownOptionReadIsFatal) {
  EXPECT_EXIT(option_get("No Such Option"), testing::ExitedWithCode(1),
              "^option_get\\(\\): unknown option \"No Such Option\"\n$");
}

TEST(ShellFatalTest, MessageGoesToStderrAndExitCodeIsOne) {
  EXPECT_EXIT(shell_fatal("parse_go(): missing argument\n"), testing::ExitedWithCode(1),
              "^parse_go\\(\\): missing argument\n$");
}

#if !defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator refuses absurd sizes itself instead of failing.
TEST(ShellFatalTest, AllocationFailureIsFatal) {
  // No allocator can supply half the address space, so malloc fails. The text after the prefix
  // comes from the system and varies, so any non-empty text matches.
  EXPECT_EXIT(my_malloc(SIZE_MAX / 2), testing::ExitedWithCode(1), "^my_malloc\\(\\): malloc\\(\\): .+\n$");
}
#endif

}  // namespace
