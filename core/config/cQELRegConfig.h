// The installation's registry configuration: the data folder ("Dir") and the
// workstation number ("WorkStation") under "Software\Qelmont Systems\Config".
//
// One instance per process, read when it is created: from the current user,
// and from the local machine only when the current user has neither value.
// Reading never raises (what cannot be read counts as empty); `flush` writes
// changed values back and lets registry errors through as
// ERegistryException.
#pragma once

#include <cstdint>

#include "core/base/Exception.h"
#include "core/text/text.h"

// A registry operation failed; the message names the key or value and ends
// with " Lasterror " and the Windows error number.
class ERegistryException : public Exception {
 public:
  ERegistryException(String message, uint32_t errorCode);
  const char* ClassName() const override { return "ERegistryException"; }
  uint32_t ErrorCode() const { return FErrorCode; }

 private:
  uint32_t FErrorCode;
};

class cQELRegConfig {
 public:
  // "Software\Qelmont Systems\Config"
  static const char16_t* const kConfigKey;
  // "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
  static const char16_t* const kEnvironmentKey;

  // The process-wide instance, created (and read) on the first call.
  static cQELRegConfig* getInstance();
  // Frees the instance; the next getInstance reads the registry again.
  static void releaseRegConfig();

  // Reads the registry again: the current user, then (unless
  // onlyCurrentUser) the local machine when the current user gave nothing.
  void reload(bool onlyCurrentUser);

  // WorkVar when it is not empty, else the environment variable envName
  // ("" when it is not set).
  String getKartenNr(const String& envName) const;

  // Writes changed values (under the local machine when UseLocalMachine,
  // else the current user): a non-empty text as a string value, an empty one
  // deletes the value. With flushGlobalEnvVar and UseLocalMachine also the
  // machine-wide environment variable "WORK_STATION_1". Raises
  // ERegistryException.
  void flush(bool flushGlobalEnvVar);

  const String& QELDir() const { return FQELDir; }
  void SetQELDir(const String& value);
  const String& WorkVar() const { return FWorkVar; }
  void SetWorkVar(const String& value);
  bool UseLocalMachine() const { return FUseLocalMachine; }
  void SetUseLocalMachine(bool value) { FUseLocalMachine = value; }
  bool hasReadedFromLocMach() const { return FHasReadedFromLocMach; }
  bool Changed() const { return FChanged; }

  cQELRegConfig();
  cQELRegConfig(const cQELRegConfig&) = delete;
  cQELRegConfig& operator=(const cQELRegConfig&) = delete;

 private:
  bool ReadFromRoot(bool localMachine);

  String FQELDir;
  String FWorkVar;
  bool FUseLocalMachine = false;
  bool FHasReadedFromLocMach = false;
  bool FChanged = false;
};
