#include "patcher/actions/cQELPAFieldDelRecord.h"

#include <cstring>
#include <vector>

#include "include/vornix32.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/worker/cPatchFileWorker.h"

bool cQELPAFieldDelRecord::patchRecord(cPatchFileWorker& worker, bool& doWrite) {
  doWrite = false;
  DBMSClass* input = worker.inpFile() != nullptr ? worker.inpFile()->getDBFile() : nullptr;
  const PatchRecord record = worker.inpRecord();
  if (input == nullptr || !record.exists()) return false;

  const std::vector<uint8_t> kept(record.data, record.data + record.length);
  input->Delete();
  if (input->TakeLastError() != 0) return false;
  worker.setRecordsChanged(true);
  // The engine may have changed the buffer: the deleted record's bytes (its
  // key above all) go back, and the walk goes on behind its key.
  std::memcpy(record.data, kept.data(), kept.size());
  input->StartGroesser(1);
  const int32_t result = input->TakeLastError();
  // No record behind the deleted one: the walk simply ends.
  return result == 0 || result == idxResNoRecord;
}
