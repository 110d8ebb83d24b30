// A patch run of an installation whose drive C: is a folder, as the program
// of root or of a member of the installation's group runs it (the planter
// test starts it beside a member who plants links):
//
//   patch_planter_road <drive C folder> <engine library> prepare
//       the record files the script works on, in C:\OFF
//   patch_planter_road <drive C folder> <engine library> run <script>
//       the script's run; prints the engine's and the patcher's boxes
//
// The drive mapping and the data folder's setting are written into this
// process's platform root first (QEL_PLATFORM_ROOT); the engine library is
// loaded by path (a copy the runner can reach); its task registers with
// C:\LOCK\LOCK.DAT.
#include <cstdio>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/VornixEntriesFill.h"
#include "patcher/exports/PatchRun.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/records/RecordFileEngine.h"
#include "platform/path.h"
#include "platform/win/registry.h"
#include "tests/patcher/support/patch_engine.h"
#include "tests/testsupport/peer_process.h"

namespace {

constexpr int32_t kTask = 0x5A116363;

std::vector<std::string> Keys(int n) {
  std::vector<std::string> keys;
  for (int i = 1; i <= n; ++i) {
    const std::string number = std::to_string(i);
    keys.push_back("K" + std::string(3 - number.size(), '0') + number);
  }
  return keys;
}

int Prepare(const std::string& drive) {
  const struct {
    const char* name;
    int records;
    int32_t fileNo;
  } files[] = {{"ART.DAT", 50, 9}, {"IN.DAT", 10, 11}, {"OUT.DAT", 0, 12}, {"ADRESS.DAT", 3, 7}};
  for (const auto& f : files) {
    const std::string made = patchtest::PatchEngine::MakeKeyFile(drive + "/OFF/" + f.name, Keys(f.records), f.fileNo);
    if (!made.empty()) {
      std::printf("%s\n", made.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string drive = argv[1];
  qeltest::KeepMessageBoxTexts();
  if (!platform::SetDriveMapping("C", drive) ||
      !platform::RegSetString(platform::RegHive::kCurrentUser, "Software\\Qelmont Systems\\Config", "Dir",
                              "C:\\DORNAKE\\BLDAT")) {
    std::printf("cannot write the platform root\n");
    return 3;
  }
  if (!vorx::LoadEngineLibrary(argv[2])) {
    std::printf("cannot load %s\n", argv[2]);
    return 3;
  }
  vorx::IdxVorxSetDoMsgBoxLogSilent(1);
  const std::string lock = drive + "/LOCK/LOCK.DAT";
  const int32_t registered = vorx::InitIdxForProcess(kTask, lock.c_str(), 0);
  if (registered != idxResOk) {
    std::printf("InitIdxForProcess %d\n", registered);
    return 3;
  }
  recordfile::ExchangeEngineHandle(kTask);
  int result = 2;
  const std::string command = argv[3];
  if (command == "prepare") result = Prepare(drive);
  if (command == "run" && argc == 5) {
    mendra::RunScript(0, kTask, Utf8ToUnicode(argv[4]), false);
    result = 0;
  }
  const std::string boxes = qeltest::TakeMessageBoxTexts();
  if (!boxes.empty()) std::printf("boxes: %s\n", boxes.c_str());
  vorx::QuitIdxForProcess(kTask);
  return result;
}
