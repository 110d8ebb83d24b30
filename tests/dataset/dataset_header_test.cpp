// Database header files: one header per version tag, the tag-specific tokens
// of the field lines, the key section, and the errors for missing, outdated
// and damaged files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/Exception.h"
#include "core/streams/TStream.h"
#include "core/text/codec.h"
#include "dataset/headers/cDBHdr.h"
#include "tests/dataset/support/dataset_installation.h"

namespace {

// Messages are UTF-16; converting them lets them be compared with the UTF-8 literals in this file.
std::string U8(const String& s) { return UnicodeToUtf8(s); }

// Lines 1 to 16 (17 for tag 01.06) of a header of the given tag.
std::string Top(const std::string& tag) {
  // In order: the tag, the data path, file type 2, the macro file, the compare position 10 and
  // length 20, then 1, 0, the padded " 3 ", the three comment lines, the header file name, the
  // parent class, the short form and the class name.
  std::string t = tag + "\r\nADRVER\\KUNDEN.DAT\r\n2\r\nKUNDEN.MAK\r\n10\r\n20\r\n1\r\n0\r\n 3 \r\n"
                        "Kommentar 1\r\nKommentar 2\r\nKommentar 3\r\nKUNDEN.DBH\r\ncVater\r\nKU\r\ncKunden\r\n";
  // Only tag 01.06 has the info text line, so for every other tag the field lines start one line
  // earlier.
  if (tag == "XRDBHDR01.06") t += "INF01\r\n";
  return t;
}

// The key section that follows "@@@": four skipped lines, the count, the key
// lines and the version.
const char kKeys[] =
    "@@@\r\nskip1\r\nskip2\r\nskip3\r\nskip4\r\n2\r\n1,Kundennr  \r\n2,name\r\n17\r\n";

// The installation provides drive C:; Read writes below it and reads back through the drive path
// in kFile, so error messages name that path.
class Header : public ::testing::Test {
 protected:
  // Writes the text as a header file on drive C: and reads it.
  std::unique_ptr<cDBHdr> Read(const std::string& text) {
    inst_.Write("HDR/TEST.DBH", text);
    // The constructor reads the whole file and raises for a missing or damaged one, so Read either
    // returns a full header or throws.
    return std::make_unique<cDBHdr>(kFile);
  }
  // The message of the exception reading the text raises.
  std::string ErrorOf(const std::string& text) {
    // "(no error)" makes EXPECT_EQ show a header that read without complaint.
    try {
      Read(text);
    } catch (const Exception& e) {
      return U8(e.Message());
    }
    return "(no error)";
  }

  const String kFile = u"C:\\HDR\\TEST.DBH";
  qeltest::DatasetInstallation inst_;
};

TEST_F(Header, ReadsTheHeaderLines) {
  // No "@@@" follows the field, so no key section is read, and Version stays 0 with no key names.
  auto h = Read(Top("XRDBHDR01.06") + "F1,0,4,0,,0,0,1,,\r\n");
  EXPECT_TRUE(h->HasData());
  EXPECT_EQ(h->Header(), u"XRDBHDR01.06");
  EXPECT_EQ(h->Path(), u"ADRVER\\KUNDEN.DAT");
  EXPECT_EQ(h->FileTyp(), 2);
  EXPECT_EQ(h->MakroFile(), u"KUNDEN.MAK");
  // The compare position and length come back through the two out parameters.
  int32_t pos = 0, len = 0;
  h->GetCompPos(pos, len);
  EXPECT_EQ(pos, 10);
  EXPECT_EQ(len, 20);
  EXPECT_EQ(h->MitSprache(), 1);
  EXPECT_EQ(h->OhneGetName(), 0);
  EXPECT_EQ(h->Pfad(), 3);  // blanks around a number
  EXPECT_EQ(h->Comment(0), u"Kommentar 1");
  EXPECT_EQ(h->Comment(2), u"Kommentar 3");
  EXPECT_EQ(h->HdrFile(), u"KUNDEN.DBH");
  EXPECT_EQ(h->VaterKlasse(), u"cVater");
  EXPECT_EQ(h->KonstKuert(), u"KU");
  EXPECT_EQ(h->GetClassName(), u"cKunden");
  EXPECT_EQ(h->InfTxtId(), u"INF01");
  ASSERT_EQ(h->Count(), 1);
  EXPECT_EQ(h->GetField(0)->FieldName, u"F1");
  EXPECT_EQ(h->Version(), 0);
  EXPECT_EQ(h->KeyNames().Count(), 0);

  // Tag 01.07 has no info text line: line 17 is the first field.
  h = Read(Top("XRDBHDR01.07") + "F1,0,4,0,,0,0,1,,\r\n");
  EXPECT_EQ(h->InfTxtId(), u"");
  ASSERT_EQ(h->Count(), 1);
}

// One header per tag, each with the same field line holding every token of
// its tag; the tokens a tag does not know keep their defaults.
TEST_F(Header, FieldTokensPerTag) {
  // The expected values of each token for one tag. A tag that does not know a token yields its
  // default: false, 0 or 1.0.
  struct Case {
    int tag;
    bool noKey, noFld;
    int32_t ext, group;
    bool hidden;
    int32_t wideTyp;
    bool wideHdr, wideOpt;
    double perByte;
    bool bom;
  };
  const Case cases[] = {
      {6, false, false, 0, 0, false, 0, false, false, 1.0, false},
      {7, false, false, 0, 0, false, 0, false, false, 1.0, false},
      {8, true, true, 0, 0, false, 0, false, false, 1.0, false},
      {9, true, true, 3, 0, false, 0, false, false, 1.0, false},
      {10, true, true, 3, 9, false, 0, false, false, 1.0, false},
      {11, true, true, 3, 9, true, 0, false, false, 1.0, false},
      {12, true, true, 3, 9, true, 0, false, false, 1.0, false},
      {13, true, true, 3, 9, true, 0, false, false, 1.0, false},
      {14, true, true, 3, 9, true, 2, true, true, 2.0 / 3.0, false},
      {15, true, true, 3, 9, true, 2, true, true, 0.75, true},
      {16, true, true, 3, 9, true, 2, true, true, 0.75, true},
  };
  for (const Case& c : cases) {
    // Builds the tags "XRDBHDR01.06" up to "XRDBHDR01.16", padding single digits with a zero.
    const std::string tag = std::string("XRDBHDR01.") + (c.tag < 10 ? "0" : "") + std::to_string(c.tag);
    SCOPED_TRACE(tag);
    // Name (its blanks are trimmed), position, length, NachKomma, Tabelle, AnzTabFlds, Unbelegt,
    // Format, Binaer, Virtual. Each later tag appends its own tokens, and "X" sets a flag.
    std::string line = "NAME  ,10,20,2,X,3,5,4,X,X";
    if (c.tag >= 8) line += ",7,X,X";
    if (c.tag >= 9) line += ",4";
    if (c.tag >= 10) line += ",9";
    if (c.tag >= 11) line += ",X";
    // Tag 14 takes its characters-per-byte value as a code ("3" gives 2/3), while tags 15 and up
    // take the number itself (0.75) followed by the BOM flag.
    if (c.tag >= 14) line += ",2,X,X";
    if (c.tag == 14) line += ",3";
    if (c.tag >= 15) line += ",0.75,X";
    // The empty line must be skipped, and RecordLen comes from LAST alone: 30 + 5 = 35.
    std::string text = Top(tag) + line + "\r\n\r\nLAST,30,5,0,,0,0,1,,\r\n";
    // Only tags from 01.08 get a key section, because tag 01.07 would read "@@@" as a field.
    if (c.tag >= 8) text += kKeys;
    auto h = Read(text);
    ASSERT_EQ(h->Count(), 2);  // the empty line is skipped
    const cDBHdrFld* f = h->GetField(0);
    EXPECT_EQ(f->FieldName, u"NAME");
    EXPECT_EQ(f->Pos, 10);
    EXPECT_EQ(f->Len, 20);
    EXPECT_EQ(f->NachKomma, 2);
    EXPECT_TRUE(f->Tabelle);
    EXPECT_EQ(f->AnzTabFlds, 3);
    EXPECT_EQ(f->GetTabFlds(), 3);
    EXPECT_EQ(f->Unbelegt, 5);
    EXPECT_EQ(f->Format, 4);
    EXPECT_TRUE(f->Binaer);
    EXPECT_TRUE(f->Virtual);
    EXPECT_EQ(f->NoKeyFld, c.noKey);
    EXPECT_EQ(f->NoFld, c.noFld);
    EXPECT_EQ(f->GetIsQELFld(), !c.noFld);
    EXPECT_EQ(f->ExtFldType(), c.ext);
    EXPECT_EQ(f->AutoInc(), c.ext == 3);  // format 4
    EXPECT_EQ(f->FldGroup(), c.group);
    EXPECT_EQ(f->Hidden(), c.hidden);
    EXPECT_EQ(f->WideDataTyp(), c.wideTyp);
    EXPECT_EQ(f->WideHdrField(), c.wideHdr);
    EXPECT_EQ(f->wideOptimize(), c.wideOpt);
    EXPECT_DOUBLE_EQ(f->wideCharPerByte(), c.perByte);
    EXPECT_EQ(f->wideWriteBom(), c.bom);
    EXPECT_EQ(h->RecordLen(), 35);
    if (c.tag >= 8) {
      ASSERT_EQ(h->KeyNames().Count(), 2);
      // Key names are taken after the comma, trimmed and upper-cased, so "Kundennr  " becomes
      // "KUNDENNR". The line after the keys gives Version 17.
      EXPECT_EQ(h->KeyNames().Strings(0), u"KUNDENNR");
      EXPECT_EQ(h->KeyNames().Strings(1), u"NAME");
      EXPECT_EQ(h->Version(), 17);
    } else {
      EXPECT_EQ(h->KeyNames().Count(), 0);
    }
  }
}

// With tag 01.07 "@@@" ends nothing: it becomes field 1, and B after it becomes field 2.
TEST_F(Header, Tag0107ReadsTheEndMarkAsAField) {
  auto h = Read(Top("XRDBHDR01.07") + "A,0,4,0,,0,0,1,,\r\n@@@\r\nB,4,4,0,,0,0,1,,\r\n");
  ASSERT_EQ(h->Count(), 3);
  EXPECT_EQ(h->GetField(1)->FieldName, u"@@@");
  EXPECT_EQ(h->GetField(2)->FieldName, u"B");
  EXPECT_EQ(h->KeyNames().Count(), 0);
}

// With tag 01.14 the token is a code (3, 4 and 2 give 2/3, 0.5 and 1.0); with 01.15 it is the
// value itself. An empty or unparsable token gives 1.0 in both.
TEST_F(Header, CharactersPerByteCodeOf0114AndNumberOf0115) {
  struct Case {
    const char* tag;
    const char* token;
    double perByte;
  };
  const Case cases[] = {
      {"XRDBHDR01.14", "3", 2.0 / 3.0}, {"XRDBHDR01.14", "4", 0.5}, {"XRDBHDR01.14", "2", 1.0},
      {"XRDBHDR01.14", "", 1.0},        {"XRDBHDR01.15", "3", 3.0},  {"XRDBHDR01.15", "0.5", 0.5},
      {"XRDBHDR01.15", "", 1.0},        {"XRDBHDR01.15", "x", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + c.token);
    // The token under test is the twentieth on the line, and the fourteenth, "1", gives the
    // extended type.
    auto h = Read(Top(c.tag) + "W,0,10,0,,0,0,12,,,0,,,1,0,,0,,," + c.token + "\r\n@@@\r\n");
    ASSERT_EQ(h->Count(), 1);
    EXPECT_DOUBLE_EQ(h->GetField(0)->wideCharPerByte(), c.perByte);
    EXPECT_EQ(h->GetField(0)->ExtFldType(), 0);  // "1" minus 1
  }
}

TEST_F(Header, KeySection) {
  // A key count of 0 still reads the version line.
  auto h = Read(Top("XRDBHDR01.08") + "A,0,4,0,,0,0,1,,\r\n@@@\r\n1\r\n2\r\n3\r\n4\r\n0\r\n5\r\n");
  EXPECT_EQ(h->KeyNames().Count(), 0);
  EXPECT_EQ(h->Version(), 5);

  // Key lines without a name keep the default "Key-n"; no version line.
  h = Read(Top("XRDBHDR01.08") + "A,0,4,0,,0,0,1,,\r\n@@@\r\n1\r\n2\r\n3\r\n4\r\n3\r\n1,\r\n2,b\r\n3\r\n");
  ASSERT_EQ(h->KeyNames().Count(), 3);
  EXPECT_EQ(h->KeyNames().Strings(0), u"Key-1");
  EXPECT_EQ(h->KeyNames().Strings(1), u"B");
  EXPECT_EQ(h->KeyNames().Strings(2), u"Key-3");
  EXPECT_EQ(h->Version(), 0);

  // "@@@" as the last line: no key section at all; LF line ends work too.
  h = Read("XRDBHDR01.10\nP\n0\nM\n0\n0\n0\n0\n0\nc\nc\nc\nH\nV\nK\nC\nA,0,4,0,,0,0,1,,\n@@@\n");
  EXPECT_EQ(h->Count(), 1);
  EXPECT_EQ(h->KeyNames().Count(), 0);
}

// LOW is the last field line, so the length is 0 + 10 = 10, even though HIGH ends at 150. A header
// built without a file has no data and length 0.
TEST_F(Header, RecordLenUsesTheLastFieldLine) {
  auto h = Read(Top("XRDBHDR01.09") + "HIGH,100,50,0,,0,0,1,,\r\nLOW,0,10,0,,0,0,1,,\r\n@@@\r\n");
  EXPECT_EQ(h->RecordLen(), 10);
  cDBHdr empty;
  EXPECT_EQ(empty.RecordLen(), 0);
  EXPECT_FALSE(empty.HasData());
}

// Unlike the framework's field list, header lookup is case-sensitive; the padded "Name   " is
// still found as "Name".
TEST_F(Header, FieldByNameIsCaseSensitive) {
  auto h = Read(Top("XRDBHDR01.09") + "Name   ,0,10,0,,0,0,1,,\r\nPLZ,10,5,0,,0,0,1,,\r\n@@@\r\n");
  EXPECT_EQ(h->indexOf(u"PLZ"), 1);
  EXPECT_EQ(h->FieldByName(u"Name"), h->GetField(0));
  EXPECT_EQ(h->FieldByName(u"NAME"), nullptr);
  EXPECT_EQ(h->indexOf(u"plz"), -1);
}

// A line with only a name leaves every number at 0 and every flag false. The extended type is the
// missing 0 minus 1, and characters per byte stays at 1.0.
TEST_F(Header, MissingTokensReadAsZeroOrFalse) {
  auto h = Read(Top("XRDBHDR01.16") + "ONLY\r\n@@@\r\n");
  const cDBHdrFld* f = h->GetField(0);
  EXPECT_EQ(f->FieldName, u"ONLY");
  EXPECT_EQ(f->Pos, 0);
  EXPECT_EQ(f->Len, 0);
  EXPECT_FALSE(f->Tabelle);
  EXPECT_EQ(f->GetTabFlds(), 0);
  EXPECT_EQ(f->ExtFldType(), -1);  // the missing 0, minus 1: no extended type either way
  EXPECT_FALSE(f->AutoInc());
  EXPECT_DOUBLE_EQ(f->wideCharPerByte(), 1.0);
}

// The copy must keep the fields, the keys, the version and the class name after the original is
// destroyed.
TEST_F(Header, CopyIsDeep) {
  auto h = Read(Top("XRDBHDR01.16") + "A,0,4,0,,0,0,1,,\r\n" + kKeys);
  cDBHdr copy(*h);
  h.reset();
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.GetField(0)->FieldName, u"A");
  EXPECT_EQ(copy.KeyNames().Strings(1), u"NAME");
  EXPECT_EQ(copy.Version(), 17);
  EXPECT_EQ(copy.GetClassName(), u"cKunden");
  EXPECT_TRUE(copy.HasData());
}

// The name passed with a stream appears only in messages; an empty stream counts as a missing
// file.
TEST_F(Header, ReadsFromAStream) {
  const std::string text = Top("XRDBHDR01.12") + "S,0,8,0,,0,0,1,,\r\n@@@\r\n";
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  stream.SetPosition(0);
  cDBHdr h(u"STREAM.DBH", stream);
  EXPECT_EQ(h.Header(), u"XRDBHDR01.12");
  EXPECT_EQ(h.GetField(0)->FieldName, u"S");

  TMemoryStream empty;
  try {
    cDBHdr none(u"LEER.DBH", empty);
    FAIL() << "an empty stream read";
  } catch (const Exception& e) {
    EXPECT_EQ(U8(e.Message()), "Datei LEER.DBH nicht gefunden !");
  }
}

// An empty file reports "not found". The tags 01.05 and 01.17 lie outside the accepted range, and
// a lower-case tag is refused, so the tag comparison is case-sensitive.
TEST_F(Header, MissingEmptyAndOutdatedFiles) {
  EXPECT_EQ(ErrorOf(""), "Datei C:\\HDR\\TEST.DBH nicht gefunden !");
  EXPECT_EQ(ErrorOf("XRDBHDR01.05\r\n"), "Datei C:\\HDR\\TEST.DBH ist veraltet oder vom falschen Typ !");
  EXPECT_EQ(ErrorOf("XRDBHDR01.17\r\n"), "Datei C:\\HDR\\TEST.DBH ist veraltet oder vom falschen Typ !");
  EXPECT_EQ(ErrorOf("xrdbhdr01.08\r\n"), "Datei C:\\HDR\\TEST.DBH ist veraltet oder vom falschen Typ !");
  try {
    cDBHdr missing(u"C:\\HDR\\NONE.DBH");
    FAIL() << "a missing file read";
  } catch (const Exception& e) {
    EXPECT_EQ(U8(e.Message()), "Datei C:\\HDR\\NONE.DBH nicht gefunden !");
  }
}

TEST_F(Header, DamagedHeadersRaiseNamingTheFile) {
  const std::string field = "A,0,4,0,,0,0,1,,\r\n";
  std::string noNumber7 = Top("XRDBHDR01.09");
  noNumber7.replace(noNumber7.find("\r\n1\r\n0\r\n"), 8, "\r\nja\r\n0\r\n");
  std::string noNumber8 = Top("XRDBHDR01.09");
  noNumber8.replace(noNumber8.find("\r\n1\r\n0\r\n"), 8, "\r\n1\r\n\r\n");
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {noNumber7 + field, "Zeile 7 ist keine Zahl"},
      {noNumber8 + field, "Zeile 8 ist keine Zahl"},
      {"XRDBHDR01.09\r\nP\r\n0\r\n", "Zeile 7 ist keine Zahl"},  // ends in the header lines
      {Top("XRDBHDR01.09") + "A,-1,4,0,,0,0,1,,\r\n", "Zeile 17: Position oder Länge des Feldes außerhalb"},
      {Top("XRDBHDR01.09") + field + "B,4,-4,0,,0,0,1,,\r\n", "Zeile 18: Position oder Länge"},
      {Top("XRDBHDR01.09") + "A,2147483000,1000,0,,0,0,1,,\r\n", "Position oder Länge"},
      {Top("XRDBHDR01.09") + field + "@@@\r\n1\r\n2\r\n3\r\n4\r\n61\r\n", "Keyanzahl 61 außerhalb von 0 bis 60"},
      {Top("XRDBHDR01.09") + field + "@@@\r\n1\r\n2\r\n3\r\n4\r\n-1\r\n", "Keyanzahl -1"},
      {Top("XRDBHDR01.09") + field + "@@@\r\n1\r\n2\r\n3\r\n4\r\n3\r\n1,A\r\n", "die Datei endet in den Keydaten"},
      {Top("XRDBHDR01.09") + field + "@@@\r\n1\r\n2\r\n", "die Datei endet in den Keydaten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string message = ErrorOf(c.text);
    // rfind at position 0 tests for the prefix, which every damage message shares, followed by its
    // specific detail.
    EXPECT_EQ(message.rfind("Datei C:\\HDR\\TEST.DBH ist beschädigt: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

// The escaped bytes must come out as the expected UTF-16 name, so the header text is decoded as
// Windows-1252 rather than UTF-8.
TEST_F(Header, Windows1252Text) {
  auto h = Read(Top("XRDBHDR01.09") + "Gr\xF6\xDF" "e,0,4,0,,0,0,1,,\r\n@@@\r\n");
  EXPECT_EQ(h->GetField(0)->FieldName, u"Größe");
}

}  // namespace
