/*
 * Builds a temporary program folder for the menu tests, with a MENUDATA subfolder and loader
 * options for the "local" file system. Tests add check sets with AddSet and then save them all
 * with WriteCheckList. WriteMenu writes QELFOLIO.TXT, and MenuFile names it as a backslash path.
 * Installed and InstalledVersion place files through the check context, the latter as a generated
 * PE with the given version. DescriptionLine, MustExist and NewerThan build description lines and
 * checks for callers.
 */
#include "tests/menu/visible/support/menu_fixture.h"

#include <filesystem>

#include "core/text/codec.h"
#include "menu/checks/cSetupInstChkFileExists.h"
#include "menu/checks/cSetupInstChkVersDate.h"
#include "menu/checks/cStreamIO.h"
#include "menu/loader/DataLoader.h"
#include "menu/loader/DataLoaderOptions.h"
#include "menu/loader/DataLoaderRegistration.h"
#include "tests/testsupport/pe_fixture.h"

namespace visibletest {

// Fields are separated by tabs. Fields not held in Entry are written as fixed empty, "0" or "1"
// values, so only id, parent, captions, program, jump, check set and the new-installation flag
// vary.
std::string DescriptionLine(const Entry& e) {
  const std::string tab = "\t";
  return std::to_string(e.id) + tab + std::to_string(e.parent) + tab + UnicodeToUtf8(e.caption) + tab +
         UnicodeToUtf8(e.french) + tab + "" + tab + UnicodeToUtf8(e.program) + tab + "" + tab + "0" + tab + "1" + tab +
         "1" + tab + "1" + tab + std::to_string(e.jump) + tab + tab + tab + tab + tab + std::to_string(e.checkSet) +
         tab + (e.newInstallation ? "1" : "0");
}

// The file is looked up under sptBrellock, the same path type NewerThan and the installed files
// use.
CheckPtr MustExist(const std::u16string& file, TSetupCheckTypes types) {
  auto c = std::make_unique<cSetupInstChkFileExists>();
  c->FCheckType = types;
  c->FExistCheck = secMustExist;
  c->FFileName = menutest::Files(sptBrellock, file);
  return c;
}

CheckPtr NewerThan(const std::u16string& version, const std::u16string& file) {
  return menutest::VersDateCheck(srByVersion, srtValue, version, sptBrellock, file);
}

MenuFolder::MenuFolder() {
  std::filesystem::create_directories(prog_.file("MENUDATA"));
  // Any loaders left from an earlier fixture are freed before the new options are installed.
  cDataLoader::freeDataLoaders();
  const String local = u"local";
  auto options = std::make_unique<cDataLoaderOptions>(Utf8ToUnicode(prog_.path()), &local);
  options->initStartParams({u"menu"});
  cDataLoaderOptions::setInstance(std::move(options));
  registerStandardDataLoaders();
}

MenuFolder::~MenuFolder() {
  // The loaders are freed before their options are removed.
  cDataLoader::freeDataLoaders();
  cDataLoaderOptions::setInstance(nullptr);
}

void MenuFolder::WriteMenu(const std::vector<Entry>& entries) {
  // The byte order mark makes the description read as UTF-8, since captions contain umlauts.
  std::string bytes = "\xEF\xBB\xBF";
  for (const Entry& e : entries) bytes += DescriptionLine(e) + "\r\n";
  qeltest::WriteFileBytes(prog_.file("MENUDATA/QELFOLIO.TXT"), bytes);
}

void MenuFolder::AddSet(int32_t idx, std::vector<CheckPtr> checks) {
  // Each set is named "Satz " plus its index, for example "Satz 3".
  checks_.AddSet(menutest::MakeSet(idx, u"Satz " + Utf8ToUnicode(std::to_string(idx)), std::move(checks)));
}

void MenuFolder::WriteCheckList() {
  auto writer = cStreamIO::ForWriting(2);
  checks_.saveToStream(*writer);
  // The whole list is written at once. Sets added later reach the file only on the next call.
  writer->SaveToFile(Utf8ToUnicode(prog_.file("MENUDATA/CHKLIST.TXT")));
}

String MenuFolder::MenuFile() const { return Utf8ToUnicode(prog_.path()) + u"\\MENUDATA\\QELFOLIO.TXT"; }

void MenuFolder::Installed(const std::string& name, const std::string& bytes) {
  qeltest::WriteFileBytes(ctx_.ExeFile(name), bytes);
}

void MenuFolder::InstalledVersion(const std::string& name, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  qeltest::PeOptions options;
  options.version[0] = a, options.version[1] = b, options.version[2] = c, options.version[3] = d;
  Installed(name, qeltest::BuildPe(options));
}

}  // namespace visibletest
