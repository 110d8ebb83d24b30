/*
 * Builds the temporary installation: the executables and lock folders are created first, then
 * Reload writes BLINIT.INI and the user's INI, refreshes the dataset installation, and makes a
 * name server built from them current. The destructor clears the current server before the owned
 * one is freed.
 */
#include "tests/patcher/support/patch_installation.h"

#include <filesystem>

#include "tests/patcher/support/patch_test_support.h"
#include "tests/testsupport/temp_dir.h"

namespace patchtest {

PatchInstallation::PatchInstallation(const std::string& extraMainIni) {
  std::filesystem::create_directories(OnC("PROG"));
  std::filesystem::create_directories(OnC("LOCK"));
  Reload(extraMainIni);
}

PatchInstallation::~PatchInstallation() { cNameServer::MakeCurrent(nullptr); }

void PatchInstallation::Reload(const std::string& extraMainIni) {
  // The current server is detached before server_.reset frees the old one, so no current pointer
  // ever refers to a deleted server.
  cNameServer::MakeCurrent(nullptr);
  inst_.MainIni(
      "[Login]\r\nUserKuerz=AB\r\nEXEPfad=C:\\PROG\r\nOffPfad=C:\\OFF\r\nAdrPfad=C:\\ADR\r\n"
      "[Network]\r\nLockFile=C:\\LOCK\\LOCK.DAT\r\n"
      "[TarifJahr]\r\nJahr1=21\r\nJahr2=22\r\n" +
      extraMainIni);
  inst_.UserIni("AB", "[Login]\r\nOffTarifJahr=22\r\n[AdrLogin]\r\nAdrDB=MAND1\r\n");
  qeltest::DatasetInstallation::Fresh();
  server_.reset(cNameServer::IniFileCreate());
  cNameServer::MakeCurrent(server_.get());
}

}  // namespace patchtest

namespace patchtest {

std::vector<std::string> PatchInstallation::FailureLines() const {
  const std::string path = OnC("PROG/patchfai.txt");
  if (!std::filesystem::exists(path)) return {};
  return CrLfLines(qeltest::ReadFileBytes(path));
}

}  // namespace patchtest
