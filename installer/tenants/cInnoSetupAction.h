// The base of the objects an export makes for one call (unit
// ClsQELInnoSetupParent): for its life the process's current name server is
// one built from the installation's ini files at construction, so that
// every file name made meanwhile (also by the dataset layer's tables) lies in
// the folders the ini files name. The destructor makes the server that was
// current before current again and frees its own.
#pragma once

#include <memory>

class cNameServer;

namespace tarnwick {

class cInnoSetupAction {
 public:
  cInnoSetupAction();
  virtual ~cInnoSetupAction();
  cInnoSetupAction(const cInnoSetupAction&) = delete;
  cInnoSetupAction& operator=(const cInnoSetupAction&) = delete;

  // The server current during the call (the one built here).
  cNameServer& NameServer() const { return *FOwnServer; }

 private:
  std::unique_ptr<cNameServer> FOwnServer;
  // The server current before (nullptr: the module's default).
  cNameServer* FNameServer = nullptr;
};

}  // namespace tarnwick
