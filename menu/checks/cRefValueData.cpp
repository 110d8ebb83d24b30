#include "menu/checks/cRefValueData.h"

#include <cmath>

#include "core/strings/Conversions.h"
#include "menu/checks/cFileListFiles.h"
#include "menu/checks/cSetupInstallCheckData.h"

namespace {

// The date-time in whole milliseconds. File times carry more digits than a
// millisecond; those are cut, as the Windows file-time conversion does. The
// addend of a microsecond keeps a value that the double holds a hair below a
// whole millisecond (its error is below a microsecond for today's dates) on
// that millisecond.
int64_t Milliseconds(TDateTime value) { return static_cast<int64_t>(std::floor(value * 86400000.0 + 0.001)); }

bool Newer(int comparison, int32_t compareType) { return comparison > 0 || (comparison == 0 && compareType == 1); }

// Part of a literal at 1-based positions, as an integer (0 when no number).
int32_t LiteralPart(const String& value, size_t pos, size_t count) {
  if (pos > value.size()) return 0;
  return StrToIntZero(value.substr(pos - 1, count));
}

}  // namespace

bool cRefValueData::compareDate(cSetupInstallCheckData&, int32_t, TDateTime) { return false; }

bool cRefValueData::compareVersion(const cFileVersion&, cSetupInstallCheckData&, int32_t) { return false; }

bool cRefValueData::passDate(TDateTime reference, cSetupInstallCheckData& data, int32_t compareType,
                             TDateTime installed) {
  const int64_t ref = Milliseconds(reference), inst = Milliseconds(installed);
  if (!Newer(ref > inst ? 1 : (ref < inst ? -1 : 0), compareType)) return false;
  data.setCompareDateResult(reference, installed);
  return true;
}

bool cRefValueData::passVersion(const cFileVersion& reference, const cFileVersion& installed,
                                cSetupInstallCheckData& data, int32_t compareType) {
  if (!Newer(reference.compare(&installed), compareType)) return false;
  data.setCompareVersResult(reference, installed);
  return true;
}

bool cRefFileList::compareDate(cSetupInstallCheckData& data, int32_t compareType, TDateTime installed) {
  return passDate(FFileListFile->FFileDate, data, compareType, installed);
}

bool cRefFileList::compareVersion(const cFileVersion& installed, cSetupInstallCheckData& data, int32_t compareType) {
  return passVersion(FFileListFile->FFileVersion, installed, data, compareType);
}

cRefFile::cRefFile(TSetupRecommendation recommendation, const String& refValue, cFileListFiles* fileListFiles)
    : FReccomendation(recommendation), FRefValue(refValue) {
  // Names are searched in upper case: a list stored under a name with
  // lower-case letters is never found.
  const cFileListFile* list = fileListFiles != nullptr ? fileListFiles->getFileData(refValue, String(), false) : nullptr;
  if (list == nullptr) return;
  if (recommendation == srByDate)
    FDateTime = list->FFileDate;
  else
    FFileVersion = list->FFileVersion;
}

bool cRefFile::compareDate(cSetupInstallCheckData& data, int32_t compareType, TDateTime installed) {
  return passDate(FDateTime, data, compareType, installed);
}

bool cRefFile::compareVersion(const cFileVersion& installed, cSetupInstallCheckData& data, int32_t compareType) {
  return passVersion(FFileVersion, installed, data, compareType);
}

TDateTime cRefValue::literalDate(const String& value) {
  TDateTimeParts parts;
  parts.year = LiteralPart(value, 1, 4);
  parts.month = LiteralPart(value, 5, 2);
  parts.day = LiteralPart(value, 7, 2);
  parts.hour = LiteralPart(value, 9, 2);
  parts.minute = LiteralPart(value, 11, 2);
  parts.second = LiteralPart(value, 13, 2);
  parts.millisecond = 0;
  return EncodeDateTime(parts);
}

bool cRefValue::compareDate(cSetupInstallCheckData& data, int32_t compareType, TDateTime installed) {
  return passDate(literalDate(FValue), data, compareType, installed);
}

bool cRefValue::compareVersion(const cFileVersion& installed, cSetupInstallCheckData& data, int32_t compareType) {
  return passVersion(cFileVersion::createWithStringVersion(FValue), installed, data, compareType);
}
