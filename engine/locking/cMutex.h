// A mutex named machine-wide "Mut_" + name (":" and "\" replaced by "_").
//
// A process that dies holding it releases it: the next waiter acquires it.
// The wait is measured on the scaled clock and never spins. Not recursive:
// the engine holds it only for a short step and never waits for it twice.
#pragma once

#include <cstdint>

#include "core/base/Exception.h"
#include "core/text/text.h"
#include "platform/ipc/named_object.h"

class EMutexExcept : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EMutexExcept"; }
};

class cMutex {
 public:
  // Opens or creates the mutex in the scope (namespace and group,
  // platform/ipc/named_object.h); raises EMutexExcept "MutexCreate failed " +
  // name + " " + error when it cannot. With initially_owned it is taken at
  // once (waiting the default time).
  cMutex(const AnsiString& name, bool open_when_denied = true, bool initially_owned = false,
         const platform::MachineObjectScope& scope = platform::DefaultObjectScope());
  // The mutex of that name inside a mapping (platform NamedMutex::OpenIn):
  // the bytes at `offset` of the memory, made and removed with it. Raises
  // EMutexExcept as above.
  cMutex(const AnsiString& name, const platform::SharedMemory& memory, size_t offset);
  // Releases the mutex when held, then closes it.
  ~cMutex();
  cMutex(const cMutex&) = delete;
  cMutex& operator=(const cMutex&) = delete;

  // True when the mutex was acquired within `milliseconds`.
  bool Wait(uint32_t milliseconds);
  bool Wait() { return Wait(FDefaultWait); }
  void Release();
  bool Owned() const { return FMutex.Owned(); }

  uint32_t FDefaultWait = 1000;

 private:
  AnsiString FName;
  platform::NamedMutex FMutex;
};
