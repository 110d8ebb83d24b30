#include "core/system/cFileVersion.h"

#include "core/base/Exception.h"
#include "core/lists/Compare.h"
#include "core/strings/Conversions.h"
#include "core/strings/Tokens.h"
#include "core/text/codec.h"
#include "platform/win/version_info.h"

cFileVersion::cFileVersion() = default;

// The base part is default-constructed, not copied; only the version fields come across, through
// operator=.
cFileVersion::cFileVersion(const cFileVersion& src) : cUrLstElement() { *this = src; }

cFileVersion& cFileVersion::operator=(const cFileVersion& src) {
  FHasVersion = src.FHasVersion;
  for (int i = 0; i < 4; ++i) FVersVal[i] = src.FVersVal[i];
  return *this;
}

cFileVersion::cFileVersion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build)
    : FHasVersion(true), FVersVal{major, minor, release, build} {}

cFileVersion cFileVersion::FileCreate(const String& FileName) {
  cFileVersion version;
  version.Read(FileName);
  return version;
}

cFileVersion cFileVersion::createWithStringVersion(const String& Version) {
  cFileVersion version;
  version.SetAsString(Version);
  return version;
}

void cFileVersion::Clear() {
  FHasVersion = false;
  for (uint16_t& v : FVersVal) v = 0;
}

void cFileVersion::Read(const String& FileName) {
  Clear();
  platform::FileVersionNumbers numbers;
  // A status outside the three cases leaves the object as Clear left it.
  switch (platform::ReadFileVersion(UnicodeToUtf8(FileName), &numbers)) {
    case platform::VersionInfoStatus::kNone:
      return;
    case platform::VersionInfoStatus::kEmpty:
      FHasVersion = true;
      return;
    case platform::VersionInfoStatus::kFound:
      FHasVersion = true;
      FVersVal[0] = numbers.major;
      FVersVal[1] = numbers.minor;
      FVersVal[2] = numbers.release;
      FVersVal[3] = numbers.build;
      return;
  }
}

void cFileVersion::SetAsString(const String& s) {
  // Parsing into a local array before touching the fields is what keeps the object unchanged when
  // a later part fails the range check.
  uint16_t values[4];
  int32_t pos = 1;
  for (uint16_t& value : values) {
    int32_t number = StrToIntZero(GetToken(s, pos, u'.'));
    if (number < 0 || number > 65535) throw ERangeError(u"Range check error");
    value = static_cast<uint16_t>(number);
  }
  FHasVersion = true;
  for (int i = 0; i < 4; ++i) FVersVal[i] = values[i];
}

String cFileVersion::getAsStringExt(int32_t anzahlNummern) const {
  String text;
  for (int32_t i = 0; i < anzahlNummern && i < 4; ++i) {
    if (i > 0) text += u'.';
    text += IntToString(FVersVal[i]);
  }
  return text;
}

String cFileVersion::GetAsShortStr() const { return IntToString(FVersVal[0]) + u"." + IntToString(FVersVal[3]); }

int32_t cFileVersion::GetAsLong() const {
  // Widening to unsigned before the shift keeps it out of signed arithmetic; 5.0.0.1234 gives 5 <<
  // 16 | 1234 = 328914.
  return static_cast<int32_t>(static_cast<uint32_t>(FVersVal[0]) << 16 | FVersVal[3]);
}

uint16_t cFileVersion::GetVersVal(int32_t Idx) const {
  if (Idx < 0 || Idx > 3) throw ERangeError(u"Range check error");
  return FVersVal[Idx];
}

int cFileVersion::compare(const cUrLstElement* SecEle) const {
  // SecEle must point to a cFileVersion; the static_cast does not check.
  const auto* other = static_cast<const cFileVersion*>(SecEle);
  for (int i = 0; i < 4; ++i) {
    int result = CompareInteger(FVersVal[i], other->FVersVal[i]);
    if (result != 0) return result;
  }
  return 0;
}

int cFileVersion::CompareExt(uint16_t major, uint16_t minor, uint16_t release, uint16_t build) const {
  cFileVersion other(major, minor, release, build);
  return compare(&other);
}

int cFileVersion::compare(const String& fileName1, const String& fileName2) {
  cFileVersion first = FileCreate(fileName1);
  cFileVersion second = FileCreate(fileName2);
  return first.compare(&second);
}

String GetFileVersionStr(const String& FileName, int32_t anzahlNummern) {
  return cFileVersion::FileCreate(FileName).getAsStringExt(anzahlNummern);
}
