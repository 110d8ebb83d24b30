#include "patcher/script/cPatchReader.h"

#include <string>
#include <vector>

#include "core/config/ProfileText.h"
#include "core/text/codec.h"
#include "patcher/script/EQELPatch.h"
#include "platform/win_error.h"

namespace {

constexpr uint32_t kFirstBuffer = 2048;
constexpr uint32_t kLargestBuffer = 1u << 30;

// A script that is not there (2) or lies in a folder that is not there (3)
// reads as empty.
bool IsMissingFileError(uint32_t error) { return error == 2 || error == 3; }

}  // namespace

cPatchReader::cPatchReader(const String& fileName) : FIniFile(std::make_unique<TIniFile>(fileName)) {}

String cPatchReader::readString(const String& key) {
  // The profile functions cut a value to the buffer less one; a value that
  // fills it may have been cut, so it is read again with twice the room.
  uint32_t size = kFirstBuffer;
  for (;;) {
    String value = ProfileReadString(FIniFile->FileName(), FSection, key, u"", size);
    if (value.size() + 1 < size || size >= kLargestBuffer) return value;
    size *= 2;
  }
}

bool cPatchReader::hasDataInSection() {
  std::vector<String> keys;
  if (!ProfileReadKeys(FIniFile->FileName(), FSection, &keys) && !IsMissingFileError(platform::GetLastError()))
    throw EQELPatch(u"Patchdatei kann nicht gelesen werden: " + FIniFile->FileName() + u" Lasterror " +
                    AsciiToUnicode(std::to_string(platform::GetLastError())));
  return !keys.empty();
}
