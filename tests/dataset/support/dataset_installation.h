// A temporary installation for the dataset layer's tests: a platform root of
// its own, the drive C: mapped to a temporary folder, and the registry naming
// "C:\DORNAKE\BLDAT" as the data folder (the folder of "BLINIT.INI"), which
// is also the default data folder of the name server. The process-wide state
// that the ini files feed (registry instance, last user, cached data folder,
// the module's name servers and header table) is fresh at the start and
// dropped at the end.
#pragma once

#include <string>

#include "tests/testsupport/temp_dir.h"

namespace qeltest {

class DatasetInstallation {
 public:
  DatasetInstallation();
  ~DatasetInstallation();
  DatasetInstallation(const DatasetInstallation&) = delete;
  DatasetInstallation& operator=(const DatasetInstallation&) = delete;

  // The native path of a path on drive C: ("DORNAKE/BLDAT/BLINIT.INI").
  std::string OnC(const std::string& relative) const;
  // Writes a file on drive C:, creating its folders.
  void Write(const std::string& relative, const std::string& bytes) const;
  // Writes "BLINIT.INI" and a user ini file ("AB" gives "BLINITAB.INI") of
  // the data folder.
  void MainIni(const std::string& text) const;
  void UserIni(const std::string& user, const std::string& text) const;
  // The registry's workstation number (empty removes it).
  void Workstation(const std::string& number) const;
  // Drops the process-wide state (see above).
  static void Fresh();

 private:
  ScopedPlatformRoot root_;
  TempDir drive_c_;
};

}  // namespace qeltest
