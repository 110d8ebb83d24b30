/*
 * Gives each test its own prog and data folders in the temporary directory and points the
 * translator and the cached installation folder there. It resets the registry config, the last
 * user, the workstation variable, the locale and the message translator, and TearDown clears the
 * same globals.
 */
#include "translate_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "core/config/QELInFGl.h"
#include "core/config/QELLastUser.h"
#include "core/config/cQELRegConfig.h"
#include "core/text/codec.h"
#include "menu/translate/TQELTranslate.h"
#include "menu/translate/cMenuTranslater.h"

namespace translatetest {

void TranslateTest::SetUp() {
  std::filesystem::create_directories(dir_.file("prog"));
  std::filesystem::create_directories(dir_.file("data"));
  TQELTranslate::SetProgramFolder(Utf8ToUnicode(dir_.file("prog")));
  SetCachedQELDir(Utf8ToUnicode(dir_.file("data")));
  cQELRegConfig::releaseRegConfig();
  ResetLastUser();
  unsetenv("WORK_STATION_1");
  SetLanguage(nullptr);
  cMenuTranslater::releaseInstance();
}

void TranslateTest::TearDown() {
  cMenuTranslater::releaseInstance();
  TQELTranslate::SetProgramFolder(String());
  ClearCachedQELDir();
  cQELRegConfig::releaseRegConfig();
  ResetLastUser();
}

void TranslateTest::SetLanguage(const char* lang) {
  // LC_ALL and LC_MESSAGES take precedence over LANG, so both are cleared and LANG alone picks the
  // locale; a null lang leaves no locale variable set.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  if (lang != nullptr) setenv("LANG", lang, 1);
  else unsetenv("LANG");
}

void TranslateTest::WriteMenuIni(const std::u16string& text) const {
  qeltest::WriteFileBytes(dir_.file("prog/menu.ini"), UnicodeToAnsi(text));
}

std::string TranslateTest::MenuIniBytes() const { return qeltest::ReadFileBytes(dir_.file("prog/menu.ini")); }

void TranslateTest::WriteDataFile(const std::string& name, const std::u16string& text) const {
  qeltest::WriteFileBytes(DataFile(name), UnicodeToAnsi(text));
}

}  // namespace translatetest
