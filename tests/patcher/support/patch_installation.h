// A temporary installation for the patch-file tests: drive C: on a
// temporary folder, "BLINIT.INI" with the folders below and the tariff
// years 21 and 22, the user "AB" on tariff year 22 and tenant "MAND1", and
// the name server filled from them installed as the current one.
//
//   executables  C:\PROG            offer folder  C:\OFF
//   data folder  C:\DORNAKE\BLDAT   address folder C:\ADR
//   lock file    C:\LOCK\LOCK.DAT (the library's own tasks register there,
//                as the tests' engine does: never the lock file beside the
//                test's program, which parallel tests with objects folders
//                of their own would share)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataset/names/cNameServer.h"
#include "tests/dataset/support/dataset_installation.h"

namespace patchtest {

class PatchInstallation {
 public:
  // extraMainIni is appended to "BLINIT.INI".
  explicit PatchInstallation(const std::string& extraMainIni = "");
  ~PatchInstallation();
  PatchInstallation(const PatchInstallation&) = delete;
  PatchInstallation& operator=(const PatchInstallation&) = delete;

  // The native path of a path on drive C: ("OFF/21/ARTIKEL.DAT").
  std::string OnC(const std::string& relative) const { return inst_.OnC(relative); }
  void Write(const std::string& relative, const std::string& bytes) const { inst_.Write(relative, bytes); }
  // The name server's folders changed in BLINIT.INI: a fresh server.
  void Reload(const std::string& extraMainIni);
  cNameServer& server() { return *server_; }
  // The lines of "patchfai.txt" in the executables folder (CR LF removed);
  // empty when it is missing.
  std::vector<std::string> FailureLines() const;

 private:
  qeltest::DatasetInstallation inst_;
  std::unique_ptr<cNameServer> server_;
};

}  // namespace patchtest
