/*
 * Builds field operations from script tokens and runs lists of them. getInstance reads the kind
 * number and hands the reader to the matching constructor, which consumes the remaining tokens of
 * that operation. The list constructor repeats this count times, and doPatch applies the
 * operations in order against one worker.
 */
#include "patcher/fields/cQELPAFieldSetData.h"

#include "patcher/fields/FieldOperations.h"
#include "patcher/script/EQELPatch.h"
#include "patcher/script/cPatchTokenReader.h"

bool cQELPAFieldSetData::applyToRecord(cPatchFileWorker& /*worker*/, bool& /*doWrite*/) { return true; }

std::unique_ptr<cQELPAFieldSetData> cQELPAFieldSetData::getInstance(cPatchTokenReader& reader) {
  // The kind token is consumed here, so each constructor starts at its own first token.
  const auto kind = static_cast<TQELPAFieldSetDataTypes>(reader.number());
  switch (kind) {
    case afsdtMoveField:
      return std::make_unique<cQELPFFieldMove>(kind, reader);
    case afsdtIniField:
      return std::make_unique<cQELPFFieldInit>(kind, reader);
    case afsdtMoveFieldUseFilter:
      return std::make_unique<cQELPFFieldMoveFilter>(kind, reader);
    case afsdtMoveFieldTypeChange:
      return std::make_unique<cQELPFFieldMoveChArt>(kind, reader);
    case afsdtInitBit:
      return std::make_unique<cQELPAFieldSetBit>(kind, reader);
    case afsdtFieldAreSeparated:
      return std::make_unique<cQELPFFieldSeparated>(kind, reader);
    case afsdtIniFieldWithChar:
      return std::make_unique<cQELPFFieldInitWChar>(kind, reader);
    case afsdtInitFieldUseFilter:
      return std::make_unique<cQELPFFieldInitFilter>(kind, reader);
    case afsdtMoveFieldTypChFilter:
      return std::make_unique<cQELPFFieldMoveChArtFilter>(kind, reader);
    default:
      throw EQELPatchUnknownFieldSetData(u"Unbekannte SetDataArt " + reader.value());
  }
}

cQELPAFieldSetDataList::cQELPAFieldSetDataList(cPatchTokenReader& reader) {
  const int32_t count = reader.number();
  // release passes ownership of each operation to the list, which stores raw pointers.
  for (int32_t i = 0; i < count; ++i) Add(cQELPAFieldSetData::getInstance(reader).release());
}

bool cQELPAFieldSetDataList::doPatch(cPatchFileWorker& worker, bool& doWrite) {
  bool answer = true;
  // The loop stops at the first false answer, so later operations do not touch the records. All
  // operations share one doWrite flag.
  for (int32_t i = 0; i < Count() && answer; ++i) answer = getData(i)->doPatch(worker, doWrite);
  return answer;
}
