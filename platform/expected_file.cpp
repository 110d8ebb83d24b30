/*
 * Keeps a list of expected files in the environment variable QEL_EXPECTED_FILES, one
 * "device:inode:path\n" line each, so programs this process starts see it too. An ExpectedFile
 * appends its line when built and removes it when destroyed; MeetsExpectation checks an open
 * descriptor against the lines naming the same path.
 */
#include "platform/expected_file.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>

namespace platform {

namespace {

constexpr const char* kVariable = "QEL_EXPECTED_FILES";

std::string Current() {
  const char* text = ::getenv(kVariable);
  return text == nullptr ? std::string() : std::string(text);
}

void Store(const std::string& text) {
  // An emptied list removes the variable instead of leaving it set to "".
  if (text.empty()) ::unsetenv(kVariable);
  else ::setenv(kVariable, text.c_str(), 1);
}

std::string LineOf(const std::string& native, uint64_t device, uint64_t inode) {
  return std::to_string(device) + ":" + std::to_string(inode) + ":" + native + "\n";
}

}  // namespace

ExpectedFile::ExpectedFile(const std::string& native, const FileIdentity& identity)
    : line_(LineOf(native, identity.device, identity.inode)) {
  Store(Current() + line_);
}

ExpectedFile::~ExpectedFile() {
  std::string text = Current();
  const size_t at = text.find(line_);
  // Only the first occurrence goes, so two objects with the same line each remove one copy.
  if (at != std::string::npos) text.erase(at, line_.size());
  Store(text);
}

bool MeetsExpectation(const std::string& native, int fd) {
  const char* text = ::getenv(kVariable);
  // No variable means nothing is expected, so every file passes.
  if (text == nullptr) return true;
  const std::string all(text);
  const std::string tail = ":" + native + "\n";
  bool expected = false;
  struct stat st {};
  bool looked = false;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\n', start);
    end = end == std::string::npos ? all.size() : end + 1;
    const std::string line = all.substr(start, end - start);
    start = end;
    // For native "/a/b", a line "5:7:/a/b\n" ends in the tail ":/a/b\n" and is kept; the line must
    // be longer than the tail to hold the numbers.
    if (line.size() <= tail.size() || line.compare(line.size() - tail.size(), tail.size(), tail) != 0) continue;
    unsigned long long device = 0, inode = 0;
    if (std::sscanf(line.c_str(), "%llu:%llu:", &device, &inode) != 2) continue;
    // The name's part of a line is after the second colon: a longer path
    // that merely ends in this one is another file.
    const size_t second = line.find(':', line.find(':') + 1);
    if (second != line.size() - tail.size()) continue;
    expected = true;
    // fstat runs at most once, at the first matching line; its failure answers false.
    if (!looked && ::fstat(fd, &st) != 0) return false;
    looked = true;
    if (static_cast<uint64_t>(st.st_dev) == device && static_cast<uint64_t>(st.st_ino) == inode) return true;
  }
  // A path listed only with other device and inode pairs fails; a path not listed at all passes.
  return !expected;
}

}  // namespace platform
