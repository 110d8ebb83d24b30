/*
 * Builds a throwaway installation for dataset tests. The constructor clears WORK_STATION_1, maps
 * drive C: to a temporary folder, creates DORNAKE/BLDAT there, and stores that folder's C: path as
 * "Dir" in the current user's registry config. It throws if the mapping or the registry write
 * fails. Fresh runs in both the constructor and the destructor, so each test starts and ends with
 * the shared state dropped. Write, MainIni and UserIni place files under the mapped drive.
 */
#include "tests/dataset/support/dataset_installation.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "core/config/QELInFGl.h"
#include "core/config/QELLastUser.h"
#include "core/config/cQELRegConfig.h"
#include "dataset/headers/cQELHdr.h"
#include "dataset/names/cNameServer.h"
#include "platform/path.h"
#include "platform/win/registry.h"

namespace qeltest {

namespace {
const char kConfig[] = "Software\\Qelmont Systems\\Config";
}

DatasetInstallation::DatasetInstallation() {
  // Removes any inherited WORK_STATION_1, so every installation starts without it in the
  // environment.
  unsetenv("WORK_STATION_1");
  if (!platform::SetDriveMapping("C", drive_c_.path())) throw std::runtime_error("drive C: not mapped");
  std::filesystem::create_directories(OnC("DORNAKE/BLDAT"));
  if (!platform::RegSetString(platform::RegHive::kCurrentUser, kConfig, "Dir", "C:\\DORNAKE\\BLDAT"))
    throw std::runtime_error("registry not written");
  Fresh();
}

DatasetInstallation::~DatasetInstallation() { Fresh(); }

void DatasetInstallation::Fresh() {
  cQELRegConfig::releaseRegConfig();
  ResetLastUser();
  ClearCachedQELDir();
  cNameServer::MakeCurrent(nullptr);
  cQELHdr::FreeDBHeader();
}

std::string DatasetInstallation::OnC(const std::string& relative) const { return drive_c_.file(relative); }

void DatasetInstallation::Write(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path path(OnC(relative));
  std::filesystem::create_directories(path.parent_path());
  WriteFileBytes(path.string(), bytes);
}

void DatasetInstallation::MainIni(const std::string& text) const { Write("DORNAKE/BLDAT/BLINIT.INI", text); }

void DatasetInstallation::UserIni(const std::string& user, const std::string& text) const {
  Write("DORNAKE/BLDAT/BLINIT" + user + ".INI", text);
}

void DatasetInstallation::Workstation(const std::string& number) const {
  // An empty number deletes the registry value instead of storing an empty string.
  if (number.empty()) platform::RegDeleteValue(platform::RegHive::kCurrentUser, kConfig, "WorkStation");
  else platform::RegSetString(platform::RegHive::kCurrentUser, kConfig, "WorkStation", number);
  // The registry config instance is released so it is not kept from before this change.
  cQELRegConfig::releaseRegConfig();
}

}  // namespace qeltest
