#include "engine/locking/cMutex.h"

#include "core/text/codec.h"
#include "engine/base/EngineText.h"
#include "engine/locking/ObjectRefusals.h"
#include "platform/win/win_error.h"

cMutex::cMutex(const AnsiString& name, bool /*open_when_denied*/, bool initially_owned,
               const platform::MachineObjectScope& scope)
    : FName(name) {
  // Opening an existing mutex needs no rights beyond those of its lock file,
  // so the "open when denied" second attempt of the named-object API has no
  // separate path here.
  if (!FMutex.Open(AnsiToUtf8(engine_text::SanitizeName("Mut_" + name)), scope)) {
    const uint32_t error = platform::GetLastError();
    ReportRefusedObject("cMutex.Create");
    throw EMutexExcept(AnsiToUnicode("MutexCreate failed " + name + " " + std::to_string(error)));
  }
  if (initially_owned) Wait(FDefaultWait);
}

cMutex::cMutex(const AnsiString& name, const platform::SharedMemory& memory, size_t offset) : FName(name) {
  if (!FMutex.OpenIn(memory, offset))
    throw EMutexExcept(AnsiToUnicode("MutexCreate failed " + name + " " + std::to_string(platform::GetLastError())));
}

cMutex::~cMutex() { FMutex.Close(); }

bool cMutex::Wait(uint32_t milliseconds) { return FMutex.Wait(milliseconds); }

void cMutex::Release() { FMutex.Release(); }
