// The line reader and the availability test on a pipe in place of standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "shell/shell.h"

namespace {

int failures = 0;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "failed: %s\n", what);
    failures++;
  }
}

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) std::_Exit(3);
    done += static_cast<size_t>(n);
  }
}

// Runs in a child process: the reader's state (its buffer, the end of input) is
// process-wide and stays behind after the end of input.
void reader_dialogue() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0 || dup2(pipe_fds[0], 0) < 0) std::_Exit(2);
  int writer = pipe_fds[1];
  // Room for every line below, so the writes never wait for the reader.
  if (fcntl(writer, F_SETPIPE_SZ, 1 << 20) < 0) std::_Exit(2);
  static char line[COMMAND_BUFFER_SIZE];

  check(!stdin_has_input(), "nothing waiting");
  write_all(writer, "isre");
  check(!stdin_has_input(), "half a line is not a line");
  write_all(writer, "ady\nstop\r\nuci\n");
  check(stdin_has_input(), "complete line waiting");
  check(my_file_read_line(line, COMMAND_BUFFER_SIZE) && std::strcmp(line, "isready") == 0, "first line");
  check(stdin_has_input(), "buffered lines are seen");
  check(my_file_read_line(line, COMMAND_BUFFER_SIZE) && std::strcmp(line, "stop") == 0, "CR dropped");
  check(my_file_read_line(line, COMMAND_BUFFER_SIZE) && std::strcmp(line, "uci") == 0, "third line");
  check(!stdin_has_input(), "buffer drained");

  // 65535 characters come whole, longer lines in pieces of that size.
  std::string longest(PLATFORM_LINE_MAX, 'a');
  write_all(writer, longest + "\n" + std::string(PLATFORM_LINE_MAX + 10, 'b') + "\n");
  check(stdin_has_input(), "long line waiting");
  check(my_file_read_line(line, COMMAND_BUFFER_SIZE) && std::string(line) == longest, "longest line whole");
  check(my_file_read_line(line, COMMAND_BUFFER_SIZE) && std::strlen(line) == PLATFORM_LINE_MAX,
        "first piece");
  check(my_file_read_line(line, COMMAND_BUFFER_SIZE) && std::string(line) == std::string(10, 'b'),
        "last piece");

  write_all(writer, "last line without feed\r");
  check(!stdin_has_input(), "unfinished last line");
  close(writer);
  check(stdin_has_input(), "end of input is waiting input");
  check(my_file_read_line(line, COMMAND_BUFFER_SIZE) && std::strcmp(line, "last line without feed") == 0,
        "last line at end of input");
  check(stdin_has_input(), "end of input stays visible");
  check(!my_file_read_line(line, COMMAND_BUFFER_SIZE), "end of input");
  std::_Exit(failures == 0 ? 0 : 1);
}

TEST(LineReaderTest, PipeDialogue) { EXPECT_EXIT(reader_dialogue(), testing::ExitedWithCode(0), "^$"); }

}  // namespace
