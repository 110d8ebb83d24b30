// The dataset layer reaches the engine only through the module's entry
// table: its library neither defines nor refers to any symbol that the
// engine's libraries define, the exported function names included.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "tests/testsupport/export_names.h"

namespace {

// The symbols of an archive or library as nm lists them: with
// definedOnly the strong definitions (code, data, read-only data, bss), else
// also the undefined references; weak symbols (inline functions and
// templates that every user instantiates) are left out.
std::set<std::string> Symbols(const std::string& file, bool definedOnly) {
  std::set<std::string> names;
  const std::string command = "nm --format=posix " + std::string(definedOnly ? "--defined-only " : "") + "'" +
                              file + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[4096];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    std::string name;
    std::string type;
    in >> name >> type;
    if (name.empty() || type.size() != 1 || name.back() == ':') continue;  // archive member headers
    const char t = type[0];
    const bool strong = t == 'T' || t == 'D' || t == 'B' || t == 'R';
    if (strong || (!definedOnly && t == 'U')) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(DatasetLinks, NothingOfTheEngine) {
  std::set<std::string> engine = Symbols(QEL_ENGINE_ARCHIVE, true);
  const std::set<std::string> exportsLib = Symbols(QEL_ENGINE_EXPORTS_ARCHIVE, true);
  engine.insert(exportsLib.begin(), exportsLib.end());
  const std::set<std::string> library = qeltest::DefinedDynamicSymbols(QEL_ENGINE_LIBRARY);
  engine.insert(library.begin(), library.end());
  ASSERT_GT(engine.size(), 500u);
  ASSERT_TRUE(engine.count("IdxOpen"));
  ASSERT_TRUE(engine.count("InitIdxForProcess"));

  const std::set<std::string> dataset = Symbols(QEL_DATASET_ARCHIVE, false);
  ASSERT_GT(dataset.size(), 100u);
  std::string shared;
  for (const std::string& name : dataset)
    if (engine.count(name)) shared += name + "\n";
  EXPECT_EQ(shared, "");
}

}  // namespace
