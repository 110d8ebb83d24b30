// The frame of the translation tests: a platform root and a program folder
// of the test's own (where "menu.ini" is read), the data folder of the
// installation inside it, no locale settings, and no message translator left
// from another test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/text/text.h"
#include "tests/testsupport/temp_dir.h"

namespace translatetest {

class TranslateTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes "menu.ini" of the program folder (the text as Windows-1252 bytes).
  void WriteMenuIni(const std::u16string& text) const;
  std::string MenuIniBytes() const;
  // A file of the data folder (BLINIT.INI, ...), text as Windows-1252.
  void WriteDataFile(const std::string& name, const std::u16string& text) const;
  std::string DataFile(const std::string& name) const { return dir_.file("data/" + name); }
  static void SetLanguage(const char* lang);

  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
};

}  // namespace translatetest
