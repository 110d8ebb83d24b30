/*
 * Holds the process-wide registry configuration in g_instance; its constructor calls reload.
 * Reading goes through ReadValue, which turns any failure into an empty text. The setters only set
 * FChanged when a value really changes, and flush writes the changed values back, raising through
 * Raise on a registry failure.
 */
#include "core/config/cQELRegConfig.h"

#include <memory>
#include <string>

#include "core/text/codec.h"
#include "platform/env.h"
#include "platform/win/registry.h"
#include "platform/win/win_error.h"

namespace {

// releaseRegConfig destroys the instance, so pointers obtained earlier from getInstance must not
// be used after it.
std::unique_ptr<cQELRegConfig> g_instance;

platform::RegHive Root(bool localMachine) {
  return localMachine ? platform::RegHive::kLocalMachine : platform::RegHive::kCurrentUser;
}

// A value as text; missing (or of another type) counts as empty.
String ReadValue(platform::RegHive hive, const std::string& key, const char* name) {
  std::string text;
  if (!platform::RegQueryString(hive, key, name, &text)) return String();
  return Utf8ToUnicode(text);
}

[[noreturn]] void Raise(const String& what) {
  // The error code is taken first thing, so Raise must be called directly after the registry call
  // that failed.
  uint32_t error = platform::GetLastError();
  throw ERegistryException(what + u" Lasterror " + AsciiToUnicode(std::to_string(error)), error);
}

}  // namespace

ERegistryException::ERegistryException(String message, uint32_t errorCode)
    : Exception(std::move(message)), FErrorCode(errorCode) {}

const char16_t* const cQELRegConfig::kConfigKey = u"Software\\Qelmont Systems\\Config";
const char16_t* const cQELRegConfig::kEnvironmentKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

cQELRegConfig::cQELRegConfig() { reload(false); }

cQELRegConfig* cQELRegConfig::getInstance() {
  if (!g_instance) g_instance = std::make_unique<cQELRegConfig>();
  return g_instance.get();
}

void cQELRegConfig::releaseRegConfig() { g_instance.reset(); }

bool cQELRegConfig::ReadFromRoot(bool localMachine) {
  const std::string key = UnicodeToUtf8(kConfigKey);
  FQELDir = ReadValue(Root(localMachine), key, "Dir");
  FWorkVar = ReadValue(Root(localMachine), key, "WorkStation");
  // One non-empty value is enough to count as found. A current user with only "WorkStation" set
  // therefore stops the local-machine read, and the data folder stays empty.
  return !FQELDir.empty() || !FWorkVar.empty();
}

void cQELRegConfig::reload(bool onlyCurrentUser) {
  FChanged = false;
  // This flag becomes true whenever the local machine was consulted, even if that read also gave
  // nothing.
  FHasReadedFromLocMach = false;
  if (ReadFromRoot(false)) return;
  if (onlyCurrentUser) return;
  FHasReadedFromLocMach = true;
  ReadFromRoot(true);
}

String cQELRegConfig::getKartenNr(const String& envName) const {
  if (!FWorkVar.empty()) return FWorkVar;
  return Utf8ToUnicode(platform::EnvironmentValue(UnicodeToUtf8(envName)));
}

void cQELRegConfig::SetQELDir(const String& value) {
  // Assigning an equal value leaves FChanged as it was, so a flush after it writes nothing.
  if (value == FQELDir) return;
  FQELDir = value;
  FChanged = true;
}

void cQELRegConfig::SetWorkVar(const String& value) {
  if (value == FWorkVar) return;
  FWorkVar = value;
  FChanged = true;
}

void cQELRegConfig::flush(bool flushGlobalEnvVar) {
  if (!FChanged) return;
  // The flag is cleared before any write. If a write raises, a later flush does nothing until a
  // setter changes a value again.
  FChanged = false;
  // The target hive follows FUseLocalMachine, not the hive the values were read from.
  const platform::RegHive root = Root(FUseLocalMachine);
  const std::string key = UnicodeToUtf8(kConfigKey);
  if (!platform::RegCreateKey(root, key)) Raise(u"Failed to create key " + String(kConfigKey));
  const struct {
    const char* name;
    const String& value;
  } values[] = {{"Dir", FQELDir}, {"WorkStation", FWorkVar}};
  for (const auto& v : values) {
    if (!v.value.empty()) {
      if (!platform::RegSetString(root, key, v.name, UnicodeToUtf8(v.value)))
        Raise(u"Failed to set data for '" + AsciiToUnicode(v.name) + u"'");
    } else if (!platform::RegDeleteValue(root, key, v.name) &&
               platform::GetLastError() != platform::kErrorFileNotFound) {
      Raise(u"Failed to delete value '" + AsciiToUnicode(v.name) + u"'");
    }
  }
  // create_key is false, so the environment key must already exist. An empty FWorkVar is written
  // here as an empty string, not deleted.
  if (flushGlobalEnvVar && FUseLocalMachine) {
    if (!platform::RegSetString(root, UnicodeToUtf8(kEnvironmentKey), "WORK_STATION_1", UnicodeToUtf8(FWorkVar),
                                /*create_key=*/false))
      Raise(u"Failed to set data for 'WORK_STATION_1'");
  }
}
