// Exports of switches, versions and diagnostics.
#include <cstring>
#include <string>

#include "engine/base/EngineMessages.h"
#include "engine/data/DataFile.h"
#include "engine/exports/ExportFrame.h"
#include "engine/exports/cHandleList.h"
#include "engine/io/MulDosFile.h"

using namespace vorx;

namespace {

// The engine's version (GetDLLVersion): 1.5 as $10005.
constexpr int32_t kDllVersion = 65541;
constexpr char kVersionsInfo[] = "direkt";

}  // namespace

int32_t IdxVorxSetDoMsgBoxLogSilent(uint8_t flag) {
  return Call(
      "IdxVorxSetDoMsgBoxLogSilent", "IdxVorxSetDoMsgBoxLogSilent", [&] { return SetEngineSilent(flag != 0) ? -1 : 0; },
      0, 0, ExceptionClass::kNone);
}

int32_t GetDLLVersion(void) {
  return Call("GetDLLVersion", "GetDLLVersion", [] { return kDllVersion; });
}

// Copies "direkt" with its zero when it fits, else the first size - 1
// characters and a zero; writes nothing outside the caller's size bytes.
int32_t IdxGetVersionsInfo(char* buffer, int32_t size) {
  const int32_t length = static_cast<int32_t>(sizeof kVersionsInfo - 1);
  Call("IdxGetVersionsInfo", "IdxGetVersionsInfo", [&]() -> int32_t {
    if (buffer == nullptr || size <= 0) return 0;
    if (length < size) {
      std::memcpy(buffer, kVersionsInfo, sizeof kVersionsInfo);
    } else {
      std::memcpy(buffer, kVersionsInfo, static_cast<size_t>(size));
      buffer[size - 1] = '\0';
    }
    return 0;
  });
  return length;
}

int32_t IdxGetIsMultiThreadVornixs(void) {
  return Call(
      "IdxGetIsMultiThreadVornixs", "IdxGetIsMultiThreadVornixs", [] { return 0; }, 0, 0);
}

// Lets every open file of the process say whether it has this file's
// number (and whether to go on), until one answers no.
void IdxShowSameFiles(int32_t task, int32_t file) {
  FileProc("IdxShowSameFiles", "IdxShowSameFiles", task, file, [&](DataFile& f) {
    bool go_on = true;
    cHandleList::Instance().ForEach([&](int32_t, int32_t, DataFile& other) {
      if (go_on && &other != &f) go_on = other.SameFileNo(&f);
    });
  });
}

// Shows the number of handles the process's open-file table keeps for the
// task.
void TestDublNo(int32_t task) {
  Proc("TestDublNo", "Open (TestDublNo)", [&]() {
    AnsiString text = std::to_string(MulTaskHandleCount(task));
    text.push_back('\0');
    ShowError(Log(), text, "Open (TestDublNo)");
  });
}
