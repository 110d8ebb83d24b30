// Helpers of the engine-binding tests and their helper programs (no test
// framework here): the real engine's file, a recording open dataset, and a
// small record file on the real engine.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/text/text.h"
#include "dataset/engine/IOpenDataSet.h"

namespace vornixtest {

// The real engine of the build tree's program folder.
inline std::string RealEngineFile() { return std::string(QEL_BUILD_DIR) + "/program/libVORNIX32.so"; }

// An open dataset that records what the binding asks of it. Its close
// unregisters it, as a dataset's close does.
class RecordingDataSet : public IOpenDataSet {
 public:
  explicit RecordingDataSet(String dataBaseName = String(), std::vector<std::string>* journal = nullptr,
                            std::string name = std::string())
      : FDataBaseName(std::move(dataBaseName)), FJournal(journal), FName(std::move(name)) {}

  String OpenTableDatabaseName() const override { return FDataBaseName; }
  void CloseOpenTable() override;
  void DangerLockExklusiv(bool ForWrite) override { Note(ForWrite ? "lock write" : "lock read"); }
  void DangerUnlockExklusiv() override { Note("unlock"); }
  void StartBurstMode(bool forWrite) override { Note(forWrite ? "burst write" : "burst read"); }
  void EndBurstMode() override { Note("end burst"); }

  // What was asked of this dataset, in order.
  std::vector<std::string> calls;
  bool throwOnClose = false;
  bool unregisterOnClose = true;

 private:
  void Note(const std::string& what) {
    calls.push_back(what);
    if (FJournal != nullptr) FJournal->push_back(FName + " " + what);
  }

  String FDataBaseName;
  std::vector<std::string>* FJournal;
  std::string FName;
};

// A record file of the test: record length 20, key 1 the first 8 bytes
// (text), written as a definition file and created by the module's
// connection (TQELDatabase::CreateDBMS).
constexpr int32_t kRecordLength = 20;
constexpr int32_t kKeyLength = 8;
constexpr int32_t kTestFileNumber = 4711;
void CreateTestFile(const String& dataFile);
// A record whose key is the text (blank-padded to 8 bytes), the rest "r".
std::vector<uint8_t> TestRecord(const std::string& key);

}  // namespace vornixtest
