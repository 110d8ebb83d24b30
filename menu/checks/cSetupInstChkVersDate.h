// The version/date check ("Datei-Version/Datum vergleichen", block id 4,
// written with version 3): the only check kind that recommends a setup. It
// compares a reference (the setup's file list, a file list of the check
// list, or a literal; cRefValueData.h) with the installed files.
//
// Own data in its block:
//   byte     FReccomendation (TSetupRecommendation)
//   byte     FRefValueTyp (TSetupRefType)
//   text     FRefValue: the file list's name, or the literal
//   block    FDestName (file-names block, cSetupFileName.h)
//   integer  FDestFileTyp (TSetupFileType), from block version 2 on (else 0)
//   integer  FCompareType, from block version 3 on (else 0)
//
// The check:
//   1. srNever: nothing; srAlways: passes with set-when-passing; srByDate and
//      srByVersion go on; any other value does nothing.
//   2. Without an entry in the run state nothing happens.
//   3. The reference: srtSetupRefFile the setup's file list (loaded once per
//      check list, cFileListFiles::getFileData); srtFile the list named
//      FRefValue; srtValue the literal; otherwise nothing happens.
//   4. The installed files of FDestName that exist (links followed, folders
//      are no files) are compared in order: srByDate by their last write
//      time (local time; a file whose time cannot be read is passed over),
//      srByVersion by "SSIVStand" of the table for sftStaDatSSIVStand (an
//      empty table is passed over; SSIVStandReader.h) or else by the version
//      resource. The first comparison that passes records both values and
//      the check passes with set-when-passing.
//   5. Otherwise the check reports nothing: it neither passes nor fails.
// An impossible literal date, a table that cannot be opened or a
// "SSIVStand" outside 0..65535 raises and ends the evaluation.
#pragma once

#include <cstdint>
#include <memory>

#include "menu/checks/TSetupVersDateTypes.h"
#include "menu/checks/cSetupFileName.h"
#include "menu/checks/cSetupInstallCheck.h"

class cRefValueData;

class cSetupInstChkVersDate : public cSetupInstallCheck {
 public:
  cSetupInstChkVersDate();

  void check(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data) override;
  std::unique_ptr<cSetupInstallCheck> clone() const override;
  void writeOwnData(cStreamIO& stream) const override;
  void readOwnData(cStreamIO& stream) override;

  uint8_t FReccomendation = srNever;
  uint8_t FRefValueTyp = srtNone;
  String FRefValue;
  cSetupFileName FDestName;
  int32_t FDestFileTyp = sftNormal;
  int32_t FCompareType = 0;

 private:
  // The reference of step 3; nullptr when none is made.
  std::unique_ptr<cRefValueData> makeReference(cSetupInstallCheckData& data) const;
  // Step 4 for one existing file.
  bool compareFile(const String& fileName, cRefValueData& reference, cSetupInstallCheckData& data) const;
};
