// A temporary installation for the installer library's tests: a platform
// root of its own, the drive C: mapped to a temporary folder, and (unless
// asked for none) the registry naming "C:\DORNAKE\BLDAT" as the data folder,
// which then exists. The library's process-wide state (installation state,
// setup tariff year, action queue, installer window, shortener, component
// list, engine task and engine test) and the configuration caches it reads
// through are fresh at the start and dropped at the end.
#pragma once

#include <string>

#include "tests/testsupport/temp_dir.h"

namespace qeltest {

class InstallerInstallation {
 public:
  explicit InstallerInstallation(bool withConfiguration = true);
  ~InstallerInstallation();
  InstallerInstallation(const InstallerInstallation&) = delete;
  InstallerInstallation& operator=(const InstallerInstallation&) = delete;

  // The native path of a path on drive C: ("DORNAKE/BLDAT/BLINIT.INI").
  std::string OnC(const std::string& relative) const;
  // Writes a file on drive C:, creating its folders; reads one ("" when
  // missing); whether a file or folder exists.
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // "DORNAKE/BLDAT/BLINIT.INI" and the other files of the data folder.
  void MainIni(const std::string& text) const { Write("DORNAKE/BLDAT/BLINIT.INI", text); }
  std::string MainIniText() const { return Read("DORNAKE/BLDAT/BLINIT.INI"); }
  void DataFile(const std::string& name, const std::string& text) const { Write("DORNAKE/BLDAT/" + name, text); }

  // The registry's data folder ("Dir" of the current user; empty removes it)
  // and workstation number.
  void DataFolderSetting(const std::string& windowsPath) const;
  void Workstation(const std::string& number) const;

  // The platform root (registry hives, drive table).
  const std::string& PlatformRoot() const { return root_.path(); }

  // Drops the process-wide state (see above).
  static void Fresh();

 private:
  ScopedPlatformRoot root_;
  TempDir drive_c_;
};

}  // namespace qeltest
