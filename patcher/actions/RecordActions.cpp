/*
 * Implements the record-level patch actions: setting a bit, copying the input record to the
 * output, copying unless the input is deleted, running a field-operation list, and replacing
 * bytes. Each constructor reads its parameters from the token reader in script order. Each
 * patchRecord works on the worker's current input and output records and answers whether the
 * record step succeeded. doWrite is cleared only where the record must not be written.
 */
#include "patcher/actions/RecordActions.h"

#include <algorithm>
#include <cstring>

#include "patcher/fields/FieldOperations.h"
#include "patcher/report/PatchFailure.h"
#include "patcher/script/cPatchTokenReader.h"
#include "patcher/worker/cPatchFileWorker.h"

namespace {

// Copies the smaller of the two lengths. For example, a 100-byte input into an 80-byte output
// copies 80 bytes. A 60-byte input leaves the last 20 output bytes unchanged. A missing record on
// either side copies nothing.
void CopyInputToOutput(cPatchFileWorker& worker) {
  const PatchRecord in = worker.inpRecord();
  const PatchRecord out = worker.makeOutRecord();
  if (!in.exists() || !out.exists()) return;
  std::memmove(out.data, in.data, static_cast<size_t>(std::min(in.length, out.length)));
}

// A zero-length record also counts as all zero, because all_of over an empty range is true.
bool IsAllZero(PatchRecord record) {
  return std::all_of(record.data, record.data + record.length, [](uint8_t b) { return b == 0; });
}

}  // namespace

// Members initialise in declaration order, so FPos reads the first token and FValue the second;
// reordering the fields would swap them.
cQELPABitSet::cQELPABitSet(cPatchTokenReader& reader)
    : cQELPatchAction(reader), FPos(ReadBitNumber(reader)), FValue(reader.number()) {}

bool cQELPABitSet::patchRecord(cPatchFileWorker& worker, bool& /*doWrite*/) {
  return SetRecordBit(worker.outRecord(), FPos, FValue != 0);
}

bool cQELPACopyRec::patchRecord(cPatchFileWorker& worker, bool& /*doWrite*/) {
  CopyInputToOutput(worker);
  return true;
}

bool cQELPACopyRecIfNotDel::patchRecord(cPatchFileWorker& worker, bool& doWrite) {
  if (IsAllZero(worker.inpRecord())) {
    doWrite = false;
    return true;
  }
  CopyInputToOutput(worker);
  return true;
}

cQELPAFieldSet::cQELPAFieldSet(cPatchTokenReader& reader)
    : cQELPatchAction(reader), FFieldSetData(std::make_unique<cQELPAFieldSetDataList>(reader)) {}

bool cQELPAFieldSet::patchRecord(cPatchFileWorker& worker, bool& doWrite) {
  return FFieldSetData->doPatch(worker, doWrite);
}

cQELPAFieldSetChars::cQELPAFieldSetChars(cPatchTokenReader& reader)
    : cQELPatchAction(reader),
      FPos(reader.number()),
      FAnzChars(reader.number()),
      FAktChar(reader.number()),
      FNewChar(reader.number()) {}

bool cQELPAFieldSetChars::patchRecord(cPatchFileWorker& worker, bool& /*doWrite*/) {
  if (FPos < 0) {
    ReportFieldPositions(worker.patchTestVal(), {FPos, FAnzChars});
    return false;
  }
  if (FAnzChars <= 0 || FNewChar < 0 || FNewChar > 255) return true;
  const PatchRecord in = worker.inpRecord();
  // Summed in 64 bits so pos+count cannot overflow. For example, pos 10, count 5 and length 12
  // give end 12, so only bytes 10 and 11 are examined.
  const int64_t end = std::min<int64_t>(static_cast<int64_t>(FPos) + FAnzChars, in.length);
  for (int64_t i = FPos; i < end; ++i)
    if (in.data[i] == FAktChar) in.data[i] = static_cast<uint8_t>(FNewChar);
  return true;
}
