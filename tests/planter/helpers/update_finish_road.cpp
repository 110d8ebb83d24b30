// update_finish_road: the finish of an interrupted update (what the menu's
// and Tolvane's start do first), as one program of root or of a member:
//
//   update_finish_road <journal folder> <dest>
//
// Prints "outcome <none|finished|undone|pending|set-aside>", then the
// message (if any) on a line of its own; ends with 0.
#include <cstdio>
#include <string>

#include "updater/update_journal.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: update_finish_road <journal folder> <dest>\n");
    return 2;
  }
  using Outcome = platform::InterruptedUpdate::Outcome;
  const platform::InterruptedUpdate done = platform::FinishInterruptedUpdate(argv[1], argv[2], int64_t{1} << 20);
  const char* outcome = "none";
  switch (done.outcome) {
    case Outcome::kNone: outcome = "none"; break;
    case Outcome::kFinished: outcome = "finished"; break;
    case Outcome::kUndone: outcome = "undone"; break;
    case Outcome::kPending: outcome = "pending"; break;
    case Outcome::kSetAside: outcome = "set-aside"; break;
  }
  std::printf("outcome %s\n", outcome);
  if (!done.message.empty()) std::printf("%s\n", done.message.c_str());
  return 0;
}
