/*
 * Action 11's range is set by setRange, which both beforePatch and inputReplaced call, so the
 * range lands on whichever file supplies the records. Bound turns the filter's values into the
 * fixed-length byte bounds. ValueText gives the text that is put into the record buffer.
 */
#include "patcher/actions/cQELPASetMainKey.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/strings/TextEdit.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/report/PatchFailure.h"
#include "patcher/worker/PatchProgress.h"
#include "patcher/worker/cPatchFileWorker.h"

namespace {

// The value's bytes in k bytes: cut to k, the rest filled with `fill`.
std::vector<uint8_t> Bound(const cQELPatchFldData& value, int32_t k, uint8_t fill) {
  // Example: value "AB" with k 4 and fill 0xFF gives 'A','B',0xFF,0xFF. A value longer than k is
  // cut to k bytes, and an empty value gives k fill bytes.
  std::vector<uint8_t> bytes(static_cast<size_t>(k), fill);
  const int32_t n = std::min(value.len(), k);
  if (n > 0) std::memcpy(bytes.data(), value.buffer(), static_cast<size_t>(n));
  return bytes;
}

// A value of length 0 or less gives an empty text, so nothing is read from its buffer.
AnsiString ValueText(const cQELPatchFldData& value) {
  return value.len() > 0 ? AnsiString(reinterpret_cast<const char*>(value.buffer()), static_cast<size_t>(value.len()))
                         : AnsiString();
}

}  // namespace

cQELPASetMainKey::cQELPASetMainKey(cPatchTokenReader& reader)
    : cQELPatchAction(reader), FMainKeyFilter(std::make_unique<cQELPatchFilter>(reader)) {}

bool cQELPASetMainKey::beforePatch(cPatchFileWorker& worker, bool& /*doThisPatch*/) { return setRange(worker); }

// The answer is dropped because inputReplaced returns nothing, but positions outside the record
// are still reported.
void cQELPASetMainKey::inputReplaced(cPatchFileWorker& worker) { setRange(worker); }

bool cQELPASetMainKey::setRange(cPatchFileWorker& worker) {
  DBMSClass* input = worker.inpFile() != nullptr ? worker.inpFile()->getDBFile() : nullptr;
  if (input == nullptr) return true;
  // Filters are cleared before the key length is checked, so a file whose main key length is 0
  // still loses its earlier filters.
  input->ClearFilters();
  const int32_t k = input->getLenMainKey();
  if (k <= 0) return true;
  const int32_t pos = FMainKeyFilter->pos();
  if (!worker.inpRecord().fits(pos, k)) {
    ReportFieldPositions(worker.patchTestVal(), {pos, k});
    return false;
  }
  const std::vector<uint8_t> lower = Bound(FMainKeyFilter->startFilter(), k, 0x00);
  const std::vector<uint8_t> upper = Bound(FMainKeyFilter->endFilter(), k, 0xFF);
  input->SetFilter(1, lower.data(), upper.data(), pos, k, 'A');
  const AnsiString from = ValueText(FMainKeyFilter->startFilter());
  // The count is taken from the start text and the padded upper bound before the buffer is filled
  // and the file positioned.
  PatchProgress::initRecords(input->GetRecCountInRange(1, pos, from, upper.data(), k));
  input->PutText(from, pos, k);
  input->StartGroeGleich(1);
  // The item reads the work file from its first record; the filter limits
  // it to the range, so a positioning error here changes nothing.
  input->TakeLastError();
  return true;
}
