/*
 * Reads and rewrites the engine's counter file of active applications under the same byte lock the
 * engine takes, waiting up to kWaitMs for the open and for the lock.
 */
#include "dataset/engine/AppCounterFile.h"

#include "core/files/cWin32File.h"

namespace {

constexpr int64_t kWaitMs = 500;
constexpr int64_t kLockStart = 0;
constexpr int64_t kLockLength = 10;

}  // namespace

int32_t ReadAppCounterFile(const String& fileName) {
  try {
    cWin32File file;
    file.OpenRead(fileName, kWaitMs);
    file.Lock(kLockStart, kLockLength, kWaitMs);
    const int32_t value = file.ReadInt32();
    file.Close();
    return value;
  } catch (...) {
    return -1;
  }
}

void WriteAppCounterFile(const String& fileName, int32_t value) {
  cWin32File file;
  file.OpenOrCreateReadWrite(fileName, kWaitMs);
  file.Lock(kLockStart, kLockLength, kWaitMs);
  file.Seek(0, 0);
  file.WriteInt32(value);
  // Cuts off any bytes past the int32, so the file holds exactly that one value.
  file.truncateAtPos(4);
  file.Close();
}
