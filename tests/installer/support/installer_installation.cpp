/*
 * Gives each installer test a drive C: of its own under a private platform root and resets the
 * installer library's process-wide state before and after the test. The constructor maps the
 * drive, optionally creates the data folder and names it in the registry, and then calls Fresh;
 * the destructor calls Fresh again. Registry setters release the configuration cache after
 * writing, so the next read sees the new value. File helpers take paths relative to drive C: and
 * resolve them through OnC.
 */
#include "tests/installer/support/installer_installation.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "core/config/QELInFGl.h"
#include "core/config/cQELRegConfig.h"
#include "dataset/headers/cQELHdr.h"
#include "installer/actions/cSetupActions.h"
#include "installer/components/QELComponents.h"
#include "installer/engine/ClsQELSetupVornixs.h"
#include "installer/frame/InstallerWindow.h"
#include "installer/ini/ClsInnoSetupIniFile.h"
#include "installer/ini/ShortPath.h"
#include "installer/setup/ClsInnoSetupInitialisation.h"
#include "platform/path.h"
#include "platform/win/registry.h"

namespace qeltest {

namespace {
// Key under the current user's hive that holds both the data folder value "Dir" and the value
// "WorkStation".
const char kConfig[] = "Software\\Qelmont Systems\\Config";
}

InstallerInstallation::InstallerInstallation(bool withConfiguration) {
  unsetenv("WORK_STATION_1");
  // Every later "C:\..." path the library resolves lands in the temporary folder, so the test
  // stops here if the mapping fails.
  if (!platform::SetDriveMapping("C", drive_c_.path())) throw std::runtime_error("drive C: not mapped");
  // The folder is created before the registry names it, so a configured installation never points
  // at a missing data folder.
  if (withConfiguration) {
    std::filesystem::create_directories(OnC("DORNAKE/BLDAT"));
    DataFolderSetting("C:\\DORNAKE\\BLDAT");
  }
  Fresh();
}

InstallerInstallation::~InstallerInstallation() { Fresh(); }

// Clears the cached configuration and directory first, then the installer's singletons, so no test
// sees queued actions, components or engine state left over from another test.
void InstallerInstallation::Fresh() {
  cQELRegConfig::releaseRegConfig();
  ClearCachedQELDir();
  tarnwick::ResetInstallationState();
  tarnwick::SetSetupTarifJahr(u"");
  tarnwick::cSetupActions::getInstance().Clear();
  tarnwick::SetInstallerWindow(0);
  tarnwick::SetShortPathFunction(nullptr);
  tarnwick::cCompList::freeInstance();
  tarnwick::ResetVornixsState();
  cQELHdr::FreeDBHeader();  // the headers read for the files of an earlier test
}

std::string InstallerInstallation::OnC(const std::string& relative) const { return drive_c_.file(relative); }

void InstallerInstallation::Write(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path path(OnC(relative));
  std::filesystem::create_directories(path.parent_path());
  WriteFileBytes(path.string(), bytes);
}

std::string InstallerInstallation::Read(const std::string& relative) const {
  // A missing file reads as an empty string instead of throwing, so tests can compare contents of
  // files that may not exist.
  return Exists(relative) ? ReadFileBytes(OnC(relative)) : std::string();
}

bool InstallerInstallation::Exists(const std::string& relative) const {
  return std::filesystem::exists(OnC(relative));
}

// An empty path deletes the value, and a failed write throws; the cache is released in both cases.
void InstallerInstallation::DataFolderSetting(const std::string& windowsPath) const {
  if (windowsPath.empty())
    platform::RegDeleteValue(platform::RegHive::kCurrentUser, kConfig, "Dir");
  else if (!platform::RegSetString(platform::RegHive::kCurrentUser, kConfig, "Dir", windowsPath))
    throw std::runtime_error("registry not written");
  cQELRegConfig::releaseRegConfig();
}

// Unlike DataFolderSetting, this does not check the result of the registry write.
void InstallerInstallation::Workstation(const std::string& number) const {
  if (number.empty())
    platform::RegDeleteValue(platform::RegHive::kCurrentUser, kConfig, "WorkStation");
  else
    platform::RegSetString(platform::RegHive::kCurrentUser, kConfig, "WorkStation", number);
  cQELRegConfig::releaseRegConfig();
}

}  // namespace qeltest
