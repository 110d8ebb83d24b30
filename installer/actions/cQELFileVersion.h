// The version and date of a file as a copy action compares them (unit
// ClsQELFileVersions): four 32-bit version numbers (most significant first)
// and the date and time of the last change (local time), each with a flag
// that says whether it is known.
#pragma once

#include <cstdint>

#include "core/base/DateUtils.h"
#include "installer/actions/SetupActionTypes.h"

namespace tarnwick {

class cQELFileVersion {
 public:
  void setVersion(int32_t v1, int32_t v2, int32_t v3, int32_t v4);
  void setDateTime(TDateTime dateTime);

  bool HasVersion() const { return FHasVersion; }
  const int32_t* VersInfo() const { return FVersInfo; }
  bool HasDate() const { return FHasDate; }
  TDateTime DateTime() const { return FDateTime; }

  // Self against other: below 0 older, 0 equal, above 0 newer.
  //   versions: a side with a version is newer than one without; else the
  //     four numbers in turn (signed) until one differs;
  //   dates: the same with the has-date flags, then both dates as
  //     "yyyymmddhhmmsszzz" compared as text (equal to the millisecond is
  //     equal);
  //   by mode: vcVersion versions, vcDate dates, vcVersionAndDate versions
  //     and dates when they are equal, vcVersionOrDate dates when neither
  //     side has a version, else versions; vcNone and unknown values 0.
  int compare(const cQELFileVersion& other, uint8_t compArt) const;
  int compareVersions(const cQELFileVersion& other) const;
  int compareDates(const cQELFileVersion& other) const;

 private:
  bool FHasVersion = false;
  int32_t FVersInfo[4] = {0, 0, 0, 0};
  bool FHasDate = false;
  TDateTime FDateTime = 0;
};

}  // namespace tarnwick
