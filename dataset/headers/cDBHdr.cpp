#include "dataset/headers/cDBHdr.h"

#include <cmath>
#include <limits>

#include "core/base/Exception.h"
#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"
#include "core/strings/Tokens.h"
#include "core/text/case_map.h"
#include "core/textfiles/cQELTurboTextFile.h"

namespace {

// The version tags in their order; the tag's number is 6 + its index.
const char16_t* const kTags[] = {
    u"XRDBHDR01.06", u"XRDBHDR01.07", u"XRDBHDR01.08", u"XRDBHDR01.09", u"XRDBHDR01.10", u"XRDBHDR01.11",
    u"XRDBHDR01.12", u"XRDBHDR01.13", u"XRDBHDR01.14", u"XRDBHDR01.15", u"XRDBHDR01.16",
};
// Index 0 of kTags is tag 6, so "XRDBHDR01.10" at index 4 gives 10.
constexpr int32_t kFirstTag = 6;
constexpr int32_t kMaxKeys = 60;
// Ends the field lines, but only from tag 8 on.
const char16_t kFieldsEnd[] = u"@@@";

// The tag's number (6 for "XRDBHDR01.06" ...), 0 for an unknown tag.
int32_t TagNumber(const String& tag) {
  // An exact, case-sensitive match against each tag; any other text, including a blank or padded
  // tag line, gives 0.
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kTags)); ++i)
    if (tag == kTags[i]) return kFirstTag + i;
  return 0;
}

[[noreturn]] void RaiseDamaged(const String& fileName, const String& what) {
  throw Exception(u"Datei " + fileName + u" ist beschädigt: " + what);
}

// The lines of a header text, counted for messages.
class HeaderLines {
 public:
  explicit HeaderLines(cQELTurboTextFile& file) : FFile(file) {}
  bool eof() const { return FFile.eof(); }
  String Next() {
    // Counted before the read, so Where names the line just returned.
    ++FLineNo;
    return FFile.readLnString();
  }
  int32_t LineNo() const { return FLineNo; }
  const String& FileName() const { return FFile.fileName(); }
  String Where() const { return u"Zeile " + IntToString(FLineNo); }

  // A line that must hold a number.
  int32_t RequiredNumber() {
    const String text = Next();
    int32_t value = 0;
    if (!TryStrToInt(text, value)) RaiseDamaged(FileName(), Where() + u" ist keine Zahl");
    return value;
  }
  // A line that must exist (the file has not ended before it).
  String RequiredLine() {
    // Checked before reading, so Where still names the last line that exists.
    if (eof()) RaiseDamaged(FileName(), u"die Datei endet in den Keydaten (nach " + Where() + u")");
    return Next();
  }

 private:
  cQELTurboTextFile& FFile;
  int32_t FLineNo = 0;
};

// The tokens of one field line.
class FieldTokens {
 public:
  explicit FieldTokens(const String& line) : FLine(line) {}
  String Next() { return GetToken(FLine, FPos, u','); }
  int32_t Number() { return StrToIntZero(Next()); }
  // Only an exact "X" is true; "x", " X" and an empty or missing token are false.
  bool Flag() { return Next() == u"X"; }

 private:
  const String& FLine;
  // Token positions start at 1; GetToken moves FPos past each token it returns.
  int32_t FPos = 1;
};

// The characters-per-byte code of tag 01.14.
double CharPerByteOfCode(int32_t code) {
  if (code == 3) return 2.0 / 3.0;
  if (code == 4) return 0.5;
  return 1.0;
}

cDBHdrFld* ParseField(const String& line, int32_t tag, const HeaderLines& lines) {
  FieldTokens t(line);
  auto* f = new cDBHdrFld();
  f->FieldName = TrimBlanksRight(t.Next());
  f->Pos = t.Number();
  f->Len = t.Number();
  f->NachKomma = t.Number();
  f->Tabelle = t.Flag();
  f->AnzTabFlds = t.Number();
  f->Unbelegt = t.Number();
  f->Format = t.Number();
  f->Binaer = t.Flag();
  f->Virtual = t.Flag();
  // The token after the virtual flag is read and dropped; it has no field.
  if (tag >= 8) {
    t.Next();
    f->NoKeyFld = t.Flag();
    f->NoFld = t.Flag();
  }
  // The subtraction is done in 64 bits, so a header number of INT32_MIN does not overflow signed
  // int arithmetic.
  if (tag >= 9) f->SetExtFldType(static_cast<int32_t>(int64_t{t.Number()} - 1));
  if (tag >= 10) f->SetFldGroup(t.Number());
  if (tag >= 11) f->SetHidden(t.Flag());
  if (tag >= 14) {
    f->SetWideDataTyp(t.Number());
    f->SetWideHdrField(t.Flag());
    f->SetWideOptimize(t.Flag());
  }
  // Tag 14 alone holds a code here, for example 3 giving 2/3 characters per byte; tag 15 on holds
  // the number itself.
  if (tag == 14) f->SetWideCharPerByte(CharPerByteOfCode(t.Number()));
  if (tag >= 15) {
    double perByte = 0;
    // The token is consumed either way; a non-numeric, infinite or NaN text keeps the default of
    // 1.0.
    if (TryStrToFloat(t.Next(), perByte) && std::isfinite(perByte)) f->SetWideCharPerByte(perByte);
    f->SetWideWriteBom(t.Flag());
  }
  // The sum is taken in 64 bits; for example, Pos 2147483000 and Len 1000 end beyond INT32_MAX and
  // are refused.
  const bool badRange = f->Pos < 0 || f->Len < 0 ||
                        int64_t{f->Pos} + f->Len > std::numeric_limits<int32_t>::max();
  if (badRange) {
    // f is not yet in any list here, so it is freed before the throw.
    delete f;
    RaiseDamaged(lines.FileName(), lines.Where() + u": Position oder Länge des Feldes außerhalb des Bereichs");
  }
  return f;
}

}  // namespace

cDBHdr::cDBHdr(const String& fileName) {
  cQELTurboTextFile file(fileName);
  Read(file);
}

cDBHdr::cDBHdr(const String& fileName, TStream& stream) {
  cQELTurboTextFile file(fileName, stream);
  Read(file);
}

cDBHdr::cDBHdr() = default;

cDBHdr::cDBHdr(const cDBHdr& other)
    : cList(),
      FHeader(other.FHeader),
      FPath(other.FPath),
      FFileTyp(other.FFileTyp),
      FMakroFile(other.FMakroFile),
      FCompPos(other.FCompPos),
      FCompLen(other.FCompLen),
      FMitSprache(other.FMitSprache),
      FOhneGetName(other.FOhneGetName),
      FPfad(other.FPfad),
      FComment{other.FComment[0], other.FComment[1], other.FComment[2]},
      FHdrFile(other.FHdrFile),
      FVaterKlasse(other.FVaterKlasse),
      FKonstKuert(other.FKonstKuert),
      FClassName(other.FClassName),
      FInfTxtId(other.FInfTxtId),
      FHasData(other.FHasData),
      FVersion(other.FVersion) {
  // Each field is copied into a new object, so the two headers share no field.
  for (int32_t i = 0; i < other.Count(); ++i) Add(new cDBHdrFld(*other.GetField(i)));
  for (int32_t i = 0; i < other.FKeyNames.Count(); ++i) FKeyNames.Add(other.FKeyNames.Strings(i));
}

cDBHdr::~cDBHdr() = default;

void cDBHdr::Read(cQELTurboTextFile& file) {
  const String& name = file.fileName();
  // An empty buffer counts as a missing file.
  if (file.buffer().empty()) throw Exception(u"Datei " + name + u" nicht gefunden !");
  HeaderLines lines(file);
  FHeader = lines.Next();
  const int32_t tag = TagNumber(FHeader);
  if (tag == 0) throw Exception(u"Datei " + name + u" ist veraltet oder vom falschen Typ !");
  FHasData = true;
  FVersion = 0;

  FPath = lines.Next();
  FFileTyp = StrToIntZero(lines.Next());
  FMakroFile = lines.Next();
  FCompPos = StrToIntZero(lines.Next());
  FCompLen = StrToIntZero(lines.Next());
  FMitSprache = lines.RequiredNumber();
  FOhneGetName = lines.RequiredNumber();
  FPfad = StrToIntZero(lines.Next());
  for (String& comment : FComment) comment = lines.Next();
  FHdrFile = lines.Next();
  FVaterKlasse = lines.Next();
  FKonstKuert = lines.Next();
  FClassName = lines.Next();
  // Only tag 6 has the info text line, so later tags start their field lines one line earlier.
  if (tag == 6) FInfTxtId = lines.Next();

  while (!lines.eof()) {
    const String line = lines.Next();
    // Before tag 8 a line "@@@" is parsed as a field line, and the fields run to the end of the
    // file.
    if (tag >= 8 && line == kFieldsEnd) break;
    if (line.empty()) continue;
    Add(ParseField(line, tag, lines));
  }

  // Without "@@@", or when the file ends right after it, there is no key section; keys and version
  // stay empty and 0.
  if (tag < 8 || lines.eof()) return;
  // These four lines are read only to be skipped, but their absence counts as damage.
  for (int i = 0; i < 4; ++i) lines.RequiredLine();
  const int32_t keyCount = StrToIntZero(lines.RequiredLine());
  if (keyCount < 0 || keyCount > kMaxKeys)
    RaiseDamaged(name, lines.Where() + u": Keyanzahl " + IntToString(keyCount) + u" außerhalb von 0 bis 60");
  // Default names are set first, so a key line with an empty second token keeps "Key-<i+1>".
  for (int32_t i = 1; i <= keyCount; ++i) FKeyNames.Add(u"Key-" + IntToString(i));
  for (int32_t i = 0; i < keyCount; ++i) {
    const String line = lines.RequiredLine();
    int32_t pos = 1;
    // The first token, the key's number, is skipped.
    GetToken(line, pos, u',');
    const String keyName = UpperCase(TrimBlanksRight(GetToken(line, pos, u',')));
    if (!keyName.empty()) FKeyNames.SetStrings(i, keyName);
  }
  // The version line is optional; without it FVersion stays 0.
  if (!lines.eof()) FVersion = StrToIntZero(lines.Next());
}

// Compares the trimmed name with the given text exactly, case included, and answers the first
// match.
int32_t cDBHdr::indexOf(const String& name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetField(i)->GetFieldName() == name) return i;
  return -1;
}

cDBHdrFld* cDBHdr::FieldByName(const String& name) const {
  const int32_t i = indexOf(name);
  return i < 0 ? nullptr : GetField(i);
}

int32_t cDBHdr::RecordLen() const {
  if (Count() == 0) return 0;
  // Uses the last field line, not the largest end of any field, so a last line lying before an
  // earlier field gives a shorter length.
  const cDBHdrFld* last = GetField(Count() - 1);
  return last->Pos + last->Len;
}

void cDBHdr::GetCompPos(int32_t& pos, int32_t& len) const {
  pos = FCompPos;
  len = FCompLen;
}
