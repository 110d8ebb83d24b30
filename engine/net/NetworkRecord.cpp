#include "engine/net/NetworkRecord.h"

#include <cstdlib>

#include "core/text/codec.h"
#include "engine/base/EngineText.h"
#include "platform/file.h"

NetworkRecord::NetworkRecord() {
  // The name the user logged on with (the platform's stand-in for the
  // network user name); empty when the environment names nobody.
  for (const char* variable : {"USER", "LOGNAME"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      FUserName = Utf8ToAnsi(value);
      break;
    }
  }
}

NetworkRecord& NetworkRecord::Instance() {
  static NetworkRecord* record = new NetworkRecord();
  return *record;
}

bool ShareTest() {
  AnsiString name = engine_text::TempFileName("QEL", 0);
  if (name.empty()) return false;
  const std::string native = AnsiToUtf8(name);
  bool result = false;
  platform::FileHandle h = platform::CreateFile(native, platform::kGenericWrite, 0, platform::kCreateAlways,
                                                platform::kFileAttributeNormal);
  if (h != platform::kInvalidFileHandle) {
    static const char kLine[] = "QEL share test\r\n";
    uint32_t written = 0;
    bool wrote = platform::WriteFile(h, kLine, sizeof kLine - 1, &written) && written == sizeof kLine - 1;
    platform::CloseHandle(h);
    if (wrote) {
      h = platform::CreateFile(native, platform::kGenericRead | platform::kGenericWrite,
                               platform::kFileShareRead | platform::kFileShareWrite, platform::kOpenExisting,
                               platform::kFileAttributeNormal);
      if (h != platform::kInvalidFileHandle) {
        result = platform::LockFile(h, 0, 2, true);
        platform::CloseHandle(h);
      }
    }
  }
  platform::DeleteFile(native);
  return result;
}
