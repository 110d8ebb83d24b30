// The definition-file class: the lines it writes, byte for byte, the typed
// access to keys and values, and its errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "dataset/deffile/cQELDBDefFile.h"
#include "tests/dataset/support/dataset_installation.h"

namespace {

// Turns the class's UTF-16 strings into UTF-8, so expectations compare with narrow literals and
// failures print readable text.
std::string U8(const String& s) { return UnicodeToUtf8(s); }

// The value lines of a fresh object, in Windows-1252.
const char kFreshValues[] =
    "0,Recordl\xE4nge\r\n0,Anz. verwendete Keys\r\n0,Filenummer\r\nI,Dateityp\r\n1,Fileversion\r\n";

// Builds count key lines of the form a key without position, length or comment takes;
// UnusedKeys(2) gives "0,0,A,\r\n0,0,A,\r\n". Sixty such lines plus the five value lines make the
// 65 lines of a definition.
std::string UnusedKeys(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "0,0,A,\r\n";
  return text;
}

// A key line as GetKey reads it.
struct Key {
  // The -1 and 0 starting values mean an out-parameter that GetKey did not write can be told apart
  // from a real zero.
  int32_t pos = -1, len = -1;
  String comment;
  char16_t keyType = 0;
};
// GetKey takes the comment and the type before the length, unlike SetKey and AddKey; this helper
// collects all four values in one place.
Key ReadKey(const cQELDBDefFile& def, int32_t index) {
  Key key;
  def.GetKey(index, key.pos, key.comment, key.keyType, key.len);
  return key;
}

class DefFile : public ::testing::Test {
 protected:
  // Reads the raw bytes under the installation's C: folder, so comparisons include the CRLF line
  // ends and the Windows-1252 bytes.
  std::string OnDisk(const std::string& relative) { return qeltest::ReadFileBytes(inst_.OnC(relative)); }

  qeltest::DatasetInstallation inst_;
};

TEST_F(DefFile, AFreshObjectSavesByteExact) {
  cQELDBDefFile def;
  // 60 key lines plus 5 value lines; SaveAs then swaps the extension for DEF.
  EXPECT_EQ(def.Lines().Count(), 65);
  def.SaveAs(u"C:\\NEU.DAT");
  EXPECT_EQ(def.FileName(), u"C:\\NEU.DEF");
  EXPECT_EQ(OnDisk("NEU.DEF"), UnusedKeys(60) + kFreshValues);
}

TEST_F(DefFile, CreateWithValues) {
  cQELDBDefFile def(u"c:\\daten\\artikel.dat", dftVarLen, 3, 42, 512);
  EXPECT_EQ(def.FileName(), u"C:\\DATEN\\ARTIKEL.DEF");
  EXPECT_EQ(def.GetRecordLength(), 512);
  EXPECT_EQ(def.GetFileNummer(), 42);
  EXPECT_EQ(def.GetVersion(), 3);
  EXPECT_EQ(def.GetFileType(), dftVarLen);
  EXPECT_EQ(def.GetUsedKeys(), 0);
  // The value lines follow the key lines: index 60 is the record length, 61 the keys used, 62 the
  // file number, 63 the type letter and 64 the version.
  EXPECT_EQ(U8(def.Lines().Strings(63)), "V,Dateityp");
}

TEST_F(DefFile, FileNameTakesTheExtensionDefUpperCased) {
  struct Case {
    const char16_t *given, *name;
  };
  // Covers a replaced extension, a missing extension that gets added, a dot in a folder name that
  // is not taken as an extension, and blank names that give an empty name.
  const Case cases[] = {
      {u"ADR.DAT", u"ADR.DEF"},
      {u"c:\\daten.x\\adr.dat", u"C:\\DATEN.X\\ADR.DEF"},
      {u"C:\\DATEN\\KUNDENSTAMM", u"C:\\DATEN\\KUNDENSTAMM.DEF"},
      {u"", u""},
      {u"  ", u""},
  };
  cQELDBDefFile def;
  for (const Case& c : cases) {
    def.SetFileName(c.given);
    EXPECT_EQ(def.FileName(), c.name) << U8(c.given);
  }
}

TEST_F(DefFile, KeysAndTheKeysUsed) {
  cQELDBDefFile def;
  def.AddKey(0, 10, u"Nummer", u'N');
  def.AddKey(10, 30, u"Name", u'G');
  EXPECT_EQ(def.GetUsedKeys(), 2);
  EXPECT_EQ(U8(def.Lines().Strings(0)), "0,10,N,Nummer");
  EXPECT_EQ(U8(def.Lines().Strings(1)), "10,30,G,Name");

  // A key with a length counts as used; key numbers in between count too.
  def.SetKey(4, 40, 8, u"", u'A');
  // Key 4 has length 8, so the count becomes index + 1 = 5, and keys 2 and 3 in between count too.
  EXPECT_EQ(def.GetUsedKeys(), 5);
  // Changing an earlier key never lowers the count.
  def.SetKeyPos(1, 12);
  // Each setter rewrites one column of its key line and leaves the other columns and the comment
  // as they were.
  def.SetKeyLen(0, 6);
  def.SetKeyType(1, u'A');
  EXPECT_EQ(def.GetUsedKeys(), 5);
  EXPECT_EQ(U8(def.Lines().Strings(1)), "12,30,A,Name");
  EXPECT_EQ(U8(def.Lines().Strings(0)), "0,6,N,Nummer");
  // A key without length leaves the count alone.
  def.SetKey(9, 0, 0, u"", u'A');
  // A zero-length key at index 9 would otherwise have raised the count to 10.
  EXPECT_EQ(def.GetUsedKeys(), 5);

  const Key key = ReadKey(def, 4);
  EXPECT_EQ(key.pos, 40);
  EXPECT_EQ(key.len, 8);
  EXPECT_EQ(key.keyType, u'A');
  EXPECT_EQ(key.comment, u"");
}

TEST_F(DefFile, ReadsKeyLinesAsWrittenByHand) {
  inst_.Write("HAND.DEF", " 12, 8 , g ,Kommentar;mehr\r\n3,4,,Ohne Typ,x\r\n" + UnusedKeys(58) + kFreshValues);
  cQELDBDefFile def;
  def.SetFileName(u"C:\\HAND.DAT");
  def.Load();
  Key key = ReadKey(def, 0);
  EXPECT_EQ(key.pos, 12);
  EXPECT_EQ(key.len, 8);
  // The lower-case letter is kept as written and is not upper-cased.
  EXPECT_EQ(key.keyType, u'g');
  EXPECT_EQ(key.comment, u"Kommentar");
  key = ReadKey(def, 1);
  EXPECT_EQ(key.keyType, u'A');  // an empty letter reads "A"
  EXPECT_EQ(key.comment, u"Ohne Typ");
  // The record length comes from the fresh value lines appended after the 58 unused keys.
  EXPECT_EQ(def.GetRecordLength(), 0);
}

TEST_F(DefFile, ValueLinesKeepTheirComments) {
  // Value lines in odd forms: a blank after the number, ';' as the separator, a blank comment, a
  // letter with no comment, and a version that is not a number.
  inst_.Write("ALT.DEF", UnusedKeys(60) +
                             "100 ,Meine L\xE4nge\r\n2;Schl\xFCssel\r\n7,  \r\nW\r\nx,Version\r\n");
  cQELDBDefFile def;
  def.SetFileName(u"C:\\ALT.DAT");
  def.Load();
  EXPECT_EQ(def.GetRecordLength(), 100);
  EXPECT_EQ(def.GetUsedKeys(), 2);
  EXPECT_EQ(def.GetFileNummer(), 7);
  EXPECT_EQ(def.GetFileType(), dftVarLenNoBlankTyp);
  EXPECT_EQ(def.GetVersion(), 1);  // letters read as version 1
  def.SetRecordLength(200);
  def.SetUsedKeys(3);
  def.SetFileNummer(8);
  def.SetFileType(dftNoBlankKey);
  def.SetVersion(4);
  def.Save();
  // Saving writes ',' as the separator and keeps the comments that had text. Where the comment was
  // blank or missing, the default comment is filled in.
  EXPECT_EQ(OnDisk("ALT.DEF"), UnusedKeys(60) +
                                   "200,Meine L\xE4nge\r\n3,Schl\xFC" "ssel\r\n8,Filenummer\r\nJ,Dateityp\r\n"
                                   "4,Version\r\n");
}

TEST_F(DefFile, FileTypeLettersAndVersions) {
  cQELDBDefFile def;
  const struct {
    TQELDefFileTypes kind;
    const char* letter;
  } kinds[] = {{dftNormal, "I"}, {dftVarLen, "V"}, {dftNoBlankKey, "J"}, {dftVarLenNoBlankTyp, "W"}};
  // The four kinds map one-to-one to the letters I, V, J and W in both directions.
  for (const auto& k : kinds) {
    def.SetFileType(k.kind);
    EXPECT_EQ(U8(def.GetFileTypeAsStr()), k.letter);
    EXPECT_EQ(def.GetFileType(), k.kind);
  }
  def.SetFileTypeAsStr(u"X");  // unchecked
  EXPECT_EQ(def.GetFileTypeAsStr(), u"X");
  // A stored letter is checked only when it is read as a kind; an unknown letter and a two-letter
  // string both fail.
  EXPECT_THROW(def.GetFileType(), EDefFileInvalidType);
  def.SetFileTypeAsStr(u"IV");
  EXPECT_THROW(def.GetFileType(), EDefFileInvalidType);
  try {
    // 4 is one past the last of the four kinds, so the write is refused with the German message.
    def.SetFileType(static_cast<TQELDefFileTypes>(4));
    FAIL() << "a kind outside the enumeration was written";
  } catch (const EDefFileInvalidType& e) {
    EXPECT_EQ(U8(e.Message()), "Ungültiger Dateityp");
  }
}

TEST_F(DefFile, KeyIndexOutsideTheSixtyKeys) {
  cQELDBDefFile def;
  // Valid key indexes run from 0 to 59, and the message names the rejected index.
  for (int32_t index : {60, -1}) {
    try {
      def.SetKey(index, 0, 1, u"", u'A');
      FAIL() << "key " << index << " written";
    } catch (const EDefFileKeyIdxInvalid& e) {
      EXPECT_EQ(U8(e.Message()), "Ungültiger Keyindex " + std::to_string(index));
    }
  }
  EXPECT_THROW(def.GetKeyPos(60), EDefFileKeyIdxInvalid);
  def.SetUsedKeys(60);
  EXPECT_THROW(def.AddKey(0, 1, u"", u'A'), EDefFileKeyIdxInvalid);
  EXPECT_EQ(def.GetUsedKeys(), 60);  // the failed AddKey changed nothing
}

TEST_F(DefFile, WithoutANameNothingIsSavedOrLoaded) {
  cQELDBDefFile def;
  try {
    def.Save();
    FAIL() << "saved without a name";
  } catch (const EDefFileNameInvalid& e) {
    EXPECT_EQ(U8(e.Message()), "Ungültiger Def-File-Dateiname");
  }
  EXPECT_THROW(def.Load(), EDefFileNameInvalid);
  def.SetFileName(u"");
  // An empty name set on purpose also blocks saving; here it is checked only against the wider
  // EDefFileExcept.
  EXPECT_THROW(def.Save(), EDefFileExcept);
}

TEST_F(DefFile, SaveAsKeepsTheOldNameWhenSavingFails) {
  cQELDBDefFile def;
  def.SetFileName(u"C:\\GUT.DAT");
  // SaveAs applies the new name only after the write succeeds, so the failed save leaves the
  // earlier name in place.
  EXPECT_THROW(def.SaveAs(u"Q:\\KEIN\\LAUFWERK.DAT"), Exception);  // drive Q: is not mapped
  EXPECT_EQ(def.FileName(), u"C:\\GUT.DEF");
}

TEST_F(DefFile, LoadFillsAShortFileAndKeepsExtraLines) {
  inst_.Write("KURZ.DEF", "5,10,N,Nr\r\n");
  cQELDBDefFile def;
  def.SetFileName(u"C:\\KURZ.DAT");
  // A one-line file is padded to 65 lines; the padded value lines are empty.
  def.Load();
  EXPECT_EQ(def.Lines().Count(), 65);
  EXPECT_EQ(def.GetKeyPos(0), 5);
  EXPECT_THROW(def.GetRecordLength(), EConvertError);  // an empty value line is no number
  def.SetRecordLength(20);
  // Setting a value on an empty line writes the default comment with it.
  EXPECT_EQ(U8(def.Lines().Strings(60)), "20,Recordlänge");

  inst_.Write("LANG.DEF", UnusedKeys(60) + kFreshValues + "Nachsatz\r\n");
  def.SetFileName(u"C:\\LANG.DAT");
  def.Load();
  // A 66th line is kept as loaded and written back unchanged by Save.
  EXPECT_EQ(def.Lines().Count(), 66);
  def.Save();
  EXPECT_EQ(OnDisk("LANG.DEF"), UnusedKeys(60) + kFreshValues + "Nachsatz\r\n");
}

GetIdxDataRec ThreeKeyRecord() {
  GetIdxDataRec rec;
  // Filling every byte with 0x5A makes any read past the three keys, or of fields the class must
  // ignore, produce values that do not match.
  std::memset(&rec, 0x5A, sizeof rec);  // nothing beyond the keys may be read
  rec.RecLaenge = 64;
  rec.MaxKeys = 3;
  // Of each GetKeyRec only offset, length and kind are checked. Kinds 0, 1 and 2 come out as the
  // letters N, A and G.
  rec.KeyData[0] = GetKeyRec{0, 4, 40, 0, 1024};
  rec.KeyData[1] = GetKeyRec{4, 20, 40, 1, 2048};
  rec.KeyData[2] = GetKeyRec{24, 30, 40, 2, 4096};
  rec.FileNo = 77;
  rec.FileVers = 5;
  rec.FileType = 'V';
  rec.MaxDelRecs = 10;
  return rec;
}

TEST_F(DefFile, UseHeaderRecordWritesTheEnginesKeys) {
  cQELDBDefFile def;
  def.AddKey(1, 2, u"alt", u'G');
  def.UseHeaderRecord(ThreeKeyRecord());
  def.SaveAs(u"C:\\KOPIE.DAT");
  // The header's keys replace the key added earlier, and their comments are empty. The value lines
  // get their default comments.
  EXPECT_EQ(OnDisk("KOPIE.DEF"),
            "0,4,N,\r\n4,20,A,\r\n24,30,G,\r\n" + UnusedKeys(57) +
                "64,Recordl\xE4nge\r\n3,Anz. verwendete Keys\r\n77,Filenummer\r\nV,Dateityp\r\n5,Fileversion\r\n");

  GetIdxDataRec badKind = ThreeKeyRecord();
  // A key kind with no letter is refused.
  badKind.KeyData[1].art = 7;
  EXPECT_THROW(def.UseHeaderRecord(badKind), EDefFileExcept);
  GetIdxDataRec badType = ThreeKeyRecord();
  badType.FileType = 'X';
  EXPECT_THROW(def.UseHeaderRecord(badType), EDefFileInvalidType);
  GetIdxDataRec tooMany = ThreeKeyRecord();
  tooMany.MaxKeys = 61;
  // Slots 3 to 59 hold valid keys, so only the count of 61, one past the sixty slots, can cause
  // the failure.
  for (int i = 3; i < 60; ++i) tooMany.KeyData[i] = GetKeyRec{0, 1, 40, 1, 0};
  EXPECT_THROW(def.UseHeaderRecord(tooMany), EDefFileKeyIdxInvalid);
}

}  // namespace
