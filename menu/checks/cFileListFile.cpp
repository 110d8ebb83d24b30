#include "menu/checks/cFileListFile.h"

#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"
#include "core/strings/Tokens.h"
#include "core/text/case_map.h"
#include "core/textfiles/cTextLineReader.h"
#include "menu/checks/cStreamIO.h"
#include "menu/loader/DataLoaderError.h"
#include "menu/model/MenuFileFetch.h"

namespace {

// The characters from the 1-based position on, at most count of them.
String Copy(const String& text, size_t pos, size_t count) {
  if (pos < 1 || pos > text.size()) return String();
  return text.substr(pos - 1, count);
}

// A date part at fixed positions: trimmed, 0 when no number. False when it
// lies outside 0..65535.
bool DatePart(const String& text, size_t pos, size_t count, int32_t& value) {
  value = StrToIntZero(Trim(Copy(text, pos, count)));
  return value >= 0 && value <= 65535;
}

// The date text of line 2 (see the header); false when a part lies outside
// 0..65535 or the date is impossible.
bool ParseListDate(const String& text, TDateTime& date) {
  TDateTimeParts parts;
  if (!DatePart(text, 1, 2, parts.day) || !DatePart(text, 4, 2, parts.month) || !DatePart(text, 7, 4, parts.year) ||
      !DatePart(text, 12, 2, parts.hour) || !DatePart(text, 15, 2, parts.minute) ||
      !DatePart(text, 18, 2, parts.second))
    return false;
  parts.millisecond = 0;
  return TryEncodeDateTime(parts, &date);
}

}  // namespace

cFileListFile::cFileListFile(String name) : cNamedListEle(std::move(name)) {}

void cFileListFile::Clear() {
  FHeader.clear();
  FPrefix.clear();
  FFixVal = kDefaultFixVal;
  FSetupFile.clear();
  FFileSize = 0;
  FZero = 0;
  FFileDate = 0;
  FFileVersion.Clear();
  FLoadError.clear();
}

bool cFileListFile::loadFromFile(const String& fileName, const String& searchName) {
  Clear();
  FName = UpperCase(searchName);
  try {
    // Only the first two lines count: the rest of the file is never read.
    std::unique_ptr<TStream> bytes = OpenMenuFile(mfmFileLists, fileName);
    cTextLineReader text(*bytes);
    if (text.eof()) return false;
    FHeader = text.readLnString();
    if (text.eof()) return false;
    return readListLine(text.readLnString());
  } catch (const EDataLoaderError& e) {
    FLoadError = e.Message();
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

bool cFileListFile::readListLine(const String& line) {
  int32_t pos = 1;
  FPrefix = GetToken(line, pos, u'=');
  FFixVal = GetToken(line, pos, u',');
  FSetupFile = GetToken(line, pos, u',');
  FFileSize = StrToInt64Zero(GetToken(line, pos, u','));
  FZero = StrToIntZero(GetToken(line, pos, u','));
  TDateTime date = 0;
  if (!ParseListDate(GetToken(line, pos, u','), date)) return false;
  FFileDate = date;
  FFileVersion.SetAsString(GetToken(line, pos, u','));  // a number above 65535 raises: false
  return true;
}

void cFileListFile::loadFromStream(cStreamIO& stream) {
  stream.openForRead(kBlockId);
  FName = stream.readStr();
  FHeader = stream.readStr();
  FPrefix = stream.readStr();
  FFixVal = stream.readStr();
  FSetupFile = stream.readStr();
  FFileSize = stream.readInt64();
  FZero = stream.readInt();
  FFileDate = stream.readDouble();
  FFileVersion.SetAsString(stream.readStr());
  stream.Close();
}

void cFileListFile::saveToStream(cStreamIO& stream) const {
  stream.openForWrite(kBlockId, kBlockVersion);
  stream.writeStr(FName);
  stream.writeStr(FHeader);
  stream.writeStr(FPrefix);
  stream.writeStr(FFixVal);
  stream.writeStr(FSetupFile);
  stream.writeInt64(FFileSize);
  stream.writeInt(FZero);
  stream.writeDouble(FFileDate);
  stream.writeStr(FFileVersion.GetAsString());
  stream.Close();
}
