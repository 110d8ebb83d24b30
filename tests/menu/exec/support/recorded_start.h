// What the platform's argument recorder wrote for a program the menu
// started: it is not waited for, so the test waits for the recorder's file.
#pragma once

#include <string>
#include <vector>

namespace exectest {

// Waits (up to 10 s) for the file and answers its parts: the working folder,
// then each argument. Empty when the file did not appear.
std::vector<std::string> AwaitRecord(const std::string& file);

// Whether the file appears within the time (it should not).
bool AppearsWithin(const std::string& file, int milliseconds);

}  // namespace exectest
