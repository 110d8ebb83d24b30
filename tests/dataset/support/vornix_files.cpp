/*
 * Holds the recording dataset's close and the small test file. CreateTestFile saves a definition
 * file with one text key over the first 8 bytes and has the default database create the file.
 * TestRecord builds the file's records.
 */
#include "tests/dataset/support/vornix_files.h"

#include <stdexcept>

#include "dataset/deffile/cQELDBDefFile.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/qelvornixs.h"

namespace vornixtest {

void RecordingDataSet::CloseOpenTable() {
  Note("close");
  // Unregistering comes before the throw, so a failing close still unregisters when
  // unregisterOnClose is set.
  if (unregisterOnClose) RegisterOpenTable(FDataBaseName, this, false);
  if (throwOnClose) throw std::runtime_error("close failed");
}

void CreateTestFile(const String& dataFile) {
  cQELDBDefFile def(dataFile, dftNormal, 1, kTestFileNumber, kRecordLength);
  def.AddKey(0, kKeyLength, u"Nummer", u'A');
  def.Save();
  const int32_t result = QELDefaultDatabase()->CreateDBMS(dataFile);
  if (result != 0) throw std::runtime_error("CreateDBMS answered " + std::to_string(result));
}

std::vector<uint8_t> TestRecord(const std::string& key) {
  std::vector<uint8_t> record(kRecordLength, 'r');
  for (int32_t i = 0; i < kKeyLength; ++i)
    record[static_cast<size_t>(i)] = i < static_cast<int32_t>(key.size()) ? static_cast<uint8_t>(key[i]) : ' ';
  return record;
}

}  // namespace vornixtest
