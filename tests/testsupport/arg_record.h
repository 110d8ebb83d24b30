// The file of the argument recorder (tests/platform/helpers/arg_recorder.cpp):
// the working folder of the recorded program, then each of its arguments,
// every one followed by a zero byte. The recorder writes it aside and renames
// it, so a file that exists is whole.
#pragma once

#include <string>
#include <vector>

namespace qeltest {

// The parts of the file: working folder first, then the arguments; empty
// when the file cannot be read.
std::vector<std::string> ReadArgRecord(const std::string& file);

// For a program nobody waits for: waits (up to 10 s) for the file, then reads
// it. Empty when it did not appear.
std::vector<std::string> AwaitArgRecord(const std::string& file);

// Whether the file appears within the time (for a program that must not run).
bool FileAppearsWithin(const std::string& file, int milliseconds);

}  // namespace qeltest
