// The `review` argument of the executable: its options read, the review run.
#pragma once

#include <string>

#include "review/review.h"
#include "search/search.h"

// The text `sorrelwick review --help` prints.
extern const char REVIEW_HELP[];
// Reads the words after "review"; false with a message when one cannot be read.
bool review_args_read(int argc, char** argv, ReviewOptions& options, bool& help, std::string& message);
// The whole command: the exit status (0 every game reviewed, 1 some game not, 2 bad usage).
int shell_review_command(int argc, char** argv);
