/*
 * Gathers names for interface tests. It runs nm through popen and keeps the first field of each
 * line, and it splits a written list into words.
 */
#include "tests/testsupport/export_names.h"

#include <cstdio>
#include <sstream>

namespace qeltest {

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
  std::set<std::string> names;
  FILE* pipe = popen(("nm -D --defined-only --format=posix '" + library + "'").c_str(), "r");
  // A failed popen gives an empty set.
  if (pipe == nullptr) return names;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    std::string name;
    in >> name;
    if (!name.empty()) names.insert(name);
  }
  pclose(pipe);
  return names;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    // Only one trailing comma is dropped: "IdxOpen," gives "IdxOpen".
    if (word.back() == ',') word.pop_back();
    words.push_back(word);
  }
  return words;
}

}  // namespace qeltest
