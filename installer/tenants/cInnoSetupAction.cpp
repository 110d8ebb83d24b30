/*
 * Builds an ini-file name server in the initialiser list and makes it current; the destructor
 * makes current again whatever MakeCurrent had returned.
 */
#include "installer/tenants/cInnoSetupAction.h"

#include "dataset/names/cNameServer.h"

namespace tarnwick {

cInnoSetupAction::cInnoSetupAction() : FOwnServer(cNameServer::IniFileCreate()) {
  FNameServer = cNameServer::MakeCurrent(FOwnServer.get());
}

cInnoSetupAction::~cInnoSetupAction() { cNameServer::MakeCurrent(FNameServer); }

}  // namespace tarnwick
