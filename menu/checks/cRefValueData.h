// The references of the version/date check: what the installed files are
// compared against, made for one check and freed after it.
//
// Each offers a date comparison (run state, compare type, installed date)
// and a version comparison (installed version, run state, compare type). A
// comparison passes when the reference is newer than the installed value, or
// both are equal and the compare type is 1; dates compare to the
// millisecond, versions part by part. A passing comparison records the two
// values in the run state, the reference first.
//
//   cRefValueData  the base: both comparisons answer false
//   cRefFileList   a setup's file list: its date and version
//   cRefFile       a file list of the check list named by FRefValue: its
//                  date (srByDate) or a copy of its version; 30 Dec 1899 and
//                  0.0.0.0 when the check list holds no list of that name
//   cRefValue      the literal FValue: as a date "YYYYMMDDhhmmss" (year
//                  1-4, month 5-6, day 7-8, hour 9-10, minute 11-12, second
//                  13-14, each 0 when no number; an impossible date raises
//                  EConvertError), as a version dotted text
#pragma once

#include <cstdint>

#include "core/base/DateUtils.h"
#include "core/system/cFileVersion.h"
#include "core/text/text.h"
#include "menu/checks/TSetupVersDateTypes.h"

class cFileListFile;
class cFileListFiles;
class cSetupInstallCheckData;

class cRefValueData {
 public:
  virtual ~cRefValueData() = default;

  virtual bool compareDate(cSetupInstallCheckData& data, int32_t compareType, TDateTime installed);
  virtual bool compareVersion(const cFileVersion& installed, cSetupInstallCheckData& data, int32_t compareType);

 protected:
  // The comparisons of the derived classes over their reference value.
  static bool passDate(TDateTime reference, cSetupInstallCheckData& data, int32_t compareType, TDateTime installed);
  static bool passVersion(const cFileVersion& reference, const cFileVersion& installed, cSetupInstallCheckData& data,
                          int32_t compareType);
};

class cRefFileList : public cRefValueData {
 public:
  explicit cRefFileList(const cFileListFile* fileListFile) : FFileListFile(fileListFile) {}

  bool compareDate(cSetupInstallCheckData& data, int32_t compareType, TDateTime installed) override;
  bool compareVersion(const cFileVersion& installed, cSetupInstallCheckData& data, int32_t compareType) override;

  const cFileListFile* FFileListFile;  // not owned
};

class cRefFile : public cRefValueData {
 public:
  // The list named refValue among those the check list holds (none is
  // loaded).
  cRefFile(TSetupRecommendation recommendation, const String& refValue, cFileListFiles* fileListFiles);

  bool compareDate(cSetupInstallCheckData& data, int32_t compareType, TDateTime installed) override;
  bool compareVersion(const cFileVersion& installed, cSetupInstallCheckData& data, int32_t compareType) override;

  TSetupRecommendation FReccomendation;
  String FRefValue;
  TDateTime FDateTime = 0;
  cFileVersion FFileVersion;
};

class cRefValue : public cRefValueData {
 public:
  explicit cRefValue(String value) : FValue(std::move(value)) {}

  bool compareDate(cSetupInstallCheckData& data, int32_t compareType, TDateTime installed) override;
  bool compareVersion(const cFileVersion& installed, cSetupInstallCheckData& data, int32_t compareType) override;

  // The literal read as a date (see above).
  static TDateTime literalDate(const String& value);

  String FValue;
};
