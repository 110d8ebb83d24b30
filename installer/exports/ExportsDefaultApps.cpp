// The exports of the default-program registration (QELDefaultApps.h): each
// sets the install folder to the program folder, builds the list of
// programs and works on the one of the index; an index without program, and
// a key that cannot be written or deleted, answer 0.
#include "include/tarnwick.h"
#include "installer/defapps/QELDefaultApps.h"
#include "installer/frame/ExportFrame.h"
#include "installer/setup/ClsInnoSetupInitialisation.h"

using namespace tarnwick;

namespace {

template <typename Operation>
int32_t OnProgram(int32_t index, Operation&& operation) {
  cQELDefAppOptions::getInstance().setInstallDir(GetProgPath());
  cQELDefAppPrograms programs;
  const cQELDefAppProgram* program = programs.getItems(index);
  return program != nullptr && operation(*program) ? 1 : 0;
}

}  // namespace

extern "C" {

int32_t QELSetupRegisterAsDefApp(int32_t index) {
  return Guard("QELSetupRegisterAsDefApp", 0,
               [&] { return OnProgram(index, [](const cQELDefAppProgram& p) { return p.doRegister(); }); });
}

int32_t QELSetupUnRegisterAsDefApp(int32_t index) {
  return Guard("QELSetupUnRegisterAsDefApp", 0,
               [&] { return OnProgram(index, [](const cQELDefAppProgram& p) { return p.doUnRegister(); }); });
}

int32_t QELSetupIsRegisteredAsDefApp(int32_t index) {
  return Guard("QELSetupIsRegisteredAsDefApp", 0,
               [&] { return OnProgram(index, [](const cQELDefAppProgram& p) { return p.isRegistered(); }); });
}

}  // extern "C"
