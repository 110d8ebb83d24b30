// A named logger: the handle code logs through. Its name is the category
// name of its events. Each call builds one event, dispatches it through the
// root at once and frees it; nothing raises for unknown names.
#pragma once

#include <exception>
#include <vector>

#include "core/base/StringList.h"
#include "core/logging/TScriboLevel.h"
#include "core/logging/cScriboNamedEle.h"
#include "core/strings/VarRec.h"

class cScribo;

class cScriboLogger : public cScriboNamedEle {
 public:
  cScriboLogger(String Name, cScribo* Root) : cScriboNamedEle(std::move(Name)), FScribo(Root) {}

  cScribo* Scribo() const { return FScribo; }

  void debug(const String& Msg);
  void debug(const String& Msg, std::vector<TVarRec> Params);
  void info(const String& Msg);
  void info(const String& Msg, std::vector<TVarRec> Params);
  void warn(const String& Msg);
  void warn(const String& Msg, std::vector<TVarRec> Params);
  void error(const String& Msg);
  void error(const String& Msg, std::vector<TVarRec> Params);
  void fatal(const String& Msg);
  void fatal(const String& Msg, std::vector<TVarRec> Params);
  // An error event carrying the exception; for an EWin32 then also an event
  // carrying its error number.
  void error(const std::exception& E);
  // error(Msg), then error(E).
  void error(const String& Msg, const std::exception& E);
  // Two error events: "Win32Error: " + Msg, then one carrying the number.
  void Win32Error(const String& Msg, uint32_t ErrNo);
  // Only when HasError: as above with the thread's last Windows error.
  void Win32Error(bool HasError, const String& Msg);
  // Adds the system status lines (memory, format settings) to List.
  void fillSystemInfo(TStringList& List, const String& Msg);

  // One event of any level (with an exception when E is given).
  void Log(TScriboLevel Level, const String& Msg, std::vector<TVarRec> Params = {},
           const std::exception* E = nullptr);

 private:
  cScribo* FScribo;
};
