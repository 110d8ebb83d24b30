/*
 * Splits the argument recorder's zero-separated file into its parts, and polls for such a file
 * every 2 ms until it exists before reading it.
 */
#include "tests/testsupport/arg_record.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/testsupport/temp_dir.h"

namespace qeltest {

std::vector<std::string> ReadArgRecord(const std::string& file) {
  const std::string bytes = ReadFileBytes(file);
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos < bytes.size()) {
    // A last part without a zero is still kept, and a trailing zero adds no empty part: "/w\0a\0"
    // gives "/w" and "a".
    size_t end = bytes.find('\0', pos);
    if (end == std::string::npos) end = bytes.size();
    parts.push_back(bytes.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

bool FileAppearsWithin(const std::string& file, int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<std::string> AwaitArgRecord(const std::string& file) {
  // An empty result means nothing appeared within 10 s.
  if (!FileAppearsWithin(file, 10000)) return {};
  return ReadArgRecord(file);
}

}  // namespace qeltest
