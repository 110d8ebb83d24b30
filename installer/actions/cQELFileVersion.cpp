/*
 * Holds and compares a file's version and date. Each setter also raises its known flag, and each
 * comparison ranks known above unknown before it compares the values.
 */
#include "installer/actions/cQELFileVersion.h"

#include "core/lists/Compare.h"

namespace tarnwick {

namespace {

// True ranks above false: (true, false) gives 1 and (false, true) gives -1.
int CompareFlags(bool a, bool b) { return a == b ? 0 : (a ? 1 : -1); }

}  // namespace

void cQELFileVersion::setVersion(int32_t v1, int32_t v2, int32_t v3, int32_t v4) {
  FVersInfo[0] = v1;
  FVersInfo[1] = v2;
  FVersInfo[2] = v3;
  FVersInfo[3] = v4;
  FHasVersion = true;
}

void cQELFileVersion::setDateTime(TDateTime dateTime) {
  FDateTime = dateTime;
  FHasDate = true;
}

int cQELFileVersion::compareVersions(const cQELFileVersion& other) const {
  if (int flags = CompareFlags(FHasVersion, other.FHasVersion); flags != 0) return flags;
  for (int i = 0; i < 4; ++i)
    if (int c = CompareInteger(FVersInfo[i], other.FVersInfo[i]); c != 0) return c;
  return 0;
}

int cQELFileVersion::compareDates(const cQELFileVersion& other) const {
  if (int flags = CompareFlags(FHasDate, other.FHasDate); flags != 0) return flags;
  return CompareDateTime(FDateTime, other.FDateTime);
}

int cQELFileVersion::compare(const cQELFileVersion& other, uint8_t compArt) const {
  switch (compArt) {
    case vcVersion:
      return compareVersions(other);
    case vcDate:
      return compareDates(other);
    case vcVersionAndDate: {
      const int versions = compareVersions(other);
      return versions != 0 ? versions : compareDates(other);
    }
    case vcVersionOrDate:
      return !FHasVersion && !other.FHasVersion ? compareDates(other) : compareVersions(other);
    default:
      return 0;
  }
}

}  // namespace tarnwick
