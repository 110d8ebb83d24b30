/*
 * Keeps one process-wide NetworkRecord, made on first use and freed by Free, whose constructor
 * records the logged-on user name. ShareTest makes a temporary file, writes a line to it with no
 * sharing, reopens it shared for reading and writing, and answers whether platform::LockFile
 * succeeds on that handle. It tries to delete the file on every path once a name was had.
 */
#include "engine/net/NetworkRecord.h"

#include <utility>

#include "core/text/codec.h"
#include "engine/base/EngineText.h"
#include "platform/file.h"
#include "platform/win/user_info.h"

NetworkRecord::NetworkRecord() {
  // The name the user logged on with stands for the network user name;
  // empty when none is known.
  std::string name;
  if (platform::GetUserName(&name)) FUserName = Utf8ToAnsi(name);
}

namespace {

// Made on first use, freed by NetworkRecord::Free (library unload).
NetworkRecord* g_record = nullptr;

}  // namespace

NetworkRecord& NetworkRecord::Instance() {
  if (g_record == nullptr) g_record = new NetworkRecord();
  return *g_record;
}

// std::exchange clears the pointer before the delete, so a later Instance makes a fresh record.
void NetworkRecord::Free() { delete std::exchange(g_record, nullptr); }

bool ShareTest() {
  AnsiString name = engine_text::TempFileName("QEL", 0);
  // No temporary name could be had, so the test fails without touching any file.
  if (name.empty()) return false;
  const std::string native = AnsiToUtf8(name);
  bool result = false;
  platform::FileHandle h = platform::CreateFile(native, platform::kGenericWrite, 0, platform::kCreateAlways,
                                                platform::kFileAttributeNormal);
  if (h != platform::kInvalidFileHandle) {
    static const char kLine[] = "QEL share test\r\n";
    uint32_t written = 0;
    // A short write counts as failure too; sizeof - 1 leaves the terminating NUL out.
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
