// One logging event: level, category name, message, optional parameter
// values, a Win32 error number and an exception.
//
// The event text (getLogMsg) is built on first request and kept; changing the
// message discards it. It reads:
//   [<exception class> - <exception message> ]
//   [Win32Error: <number> <system text> ]
//   <message>[ (<parameter>, <parameter> ...)]
// Parameters are separated by ", " except after a text that ends with "="
// following a non-empty parameter, so "key=" and 5 join into "key=5".
// The exception is referenced, not owned: an event lives only while it is
// dispatched.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "core/logging/TScriboLevel.h"
#include "core/strings/VarRec.h"
#include "core/text/text.h"

class cScriboParameter {
 public:
  cScriboParameter(TScriboLevel Level, String Name, String Msg, std::vector<TVarRec> Params = {});
  // A copy with everything but the built text.
  cScriboParameter(const cScriboParameter& Src);
  cScriboParameter& operator=(const cScriboParameter&) = delete;

  TScriboLevel Level() const { return FLevel; }
  const String& Name() const { return FName; }
  const String& Msg() const { return FMsg; }
  void SetMsg(String Msg);
  const std::vector<TVarRec>& Params() const { return FParams; }

  uint32_t Win32Error() const { return FWin32Error; }
  bool HasWin32Err() const { return FHasWin32Err; }
  void SetWin32Error(uint32_t ErrNo);

  const std::exception* GetException() const { return FException; }
  void SetException(const std::exception* E);

  // The final text (see above).
  const String& getLogMsg();

  // The class name of an exception as the system names it: our own classes
  // report theirs, others their C++ type name.
  static String ExceptionClassName(const std::exception& E);
  // The exception's message, at most 1024 code units (never half a pair).
  static String ExceptionMessage(const std::exception& E);

 private:
  TScriboLevel FLevel;
  String FName;
  String FMsg;
  std::vector<TVarRec> FParams;
  uint32_t FWin32Error = 0;
  bool FHasWin32Err = false;
  const std::exception* FException = nullptr;
  String FLogMsg;
  bool FLogMsgBuilt = false;
};
