// Patch scripts read into items, actions, field operations and filters:
// sections and keys, the token rules, field-value literals and the script
// errors.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "patcher/actions/RecordActions.h"
#include "patcher/actions/cQELPACreateSaveFile.h"
#include "patcher/actions/cQELPACreateTmpFile.h"
#include "patcher/actions/cQELPAFCheckFileVers.h"
#include "patcher/actions/cQELPAFieldDelRecord.h"
#include "patcher/actions/cQELPAFieldSetFromFile.h"
#include "patcher/actions/cQELPASetMainKey.h"
#include "patcher/fields/FieldOperations.h"
#include "core/config/ProfileText.h"
#include "core/text/codec.h"
#include "patcher/script/EQELPatch.h"
#include "patcher/script/cPatchReader.h"
#include "patcher/run/cQELPatch.h"
#include "tests/patcher/support/patch_test_support.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using patchtest::BoxRecorder;
using patchtest::U16;
using patchtest::U8;

// Fixture that writes scripts into a fresh temporary folder and reads them back. boxes_ collects
// the message boxes the reader shows, so tests can check that none or exactly one appeared. patch_
// owns the script behind the raw pointer that FirstAction returns.
class PatchScript : public ::testing::Test {
 protected:
  // Writes the script (UTF-8 text, stored as Windows-1252 with CR LF) and
  // reads it.
  std::unique_ptr<cQELPatch> Read(const std::string& text) {
    // Every LF gets a CR put before it, so "a\nb" is stored as "a\r\nb". Text that already holds
    // "\r\n" would end up with a doubled CR, so callers pass plain LF.
    std::string bytes;
    for (char c : patchtest::Ansi(text)) {
      if (c == '\n') bytes += '\r';
      bytes += c;
    }
    // Each call writes over the same UPDATE.INI, so only the script from the latest Read is on
    // disk.
    qeltest::WriteFileBytes(dir_.file("UPDATE.INI"), bytes);
    return std::make_unique<cQELPatch>(U16(dir_.file("UPDATE.INI")));
  }
  // The script of one item with the given keys.
  std::unique_ptr<cQELPatch> ReadItem(const std::string& keys) {
    // Keys are appended after OutFile and so belong to section Patch0. Each key must end with
    // "\n", or the next appended key would join its line.
    return Read("[Patch0]\nTestVal=P1\nInpFile=IN.DAT,4,1,10\nOutFile=OUT.DAT,4,1,10\n" + keys);
  }
  // The first action of a one-item script.
  cQELPatchAction* FirstAction(const std::string& keys) {
    // The patch is kept in patch_ because the returned action lives inside it. The pointer stays
    // valid only until the next FirstAction call replaces patch_.
    patch_ = ReadItem(keys);
    EXPECT_EQ(patch_->itemCount(), 1);
    EXPECT_GE(patch_->getItem(0)->actionCount(), 1);
    return patch_->getItem(0)->getAction(0);
  }
  // The bytes of a field operation's value (operation 2 of action 4).
  std::string InitValue(const std::string& value, int len) {
    // Builds an action 4 with one operation of kind 2. For example, value "'abc'" and len 3 give
    // "Action0=4,1,2,0,0,3,'abc',".
    auto* action = dynamic_cast<cQELPAFieldSet*>(
        FirstAction("Action0=4,1,2,0,0," + std::to_string(len) + "," + value + ",\n"));
    EXPECT_NE(action, nullptr);
    // On a failed cast the method returns an empty string. The test then shows a mismatch and does
    // not dereference null.
    if (action == nullptr) return "";
    auto* op = dynamic_cast<cQELPFFieldInit*>(action->fieldSetData().getData(0));
    EXPECT_NE(op, nullptr);
    if (op == nullptr) return "";
    const cQELPatchFldData& data = op->aData();
    // Exactly len() bytes are copied, so padding blanks and embedded zero bytes all reach the
    // comparison.
    return std::string(reinterpret_cast<const char*>(data.buffer()), static_cast<size_t>(data.len()));
  }

  // Exists for the whole test and is built before dir_; no test relies on it directly.
  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
  BoxRecorder boxes_;
  std::unique_ptr<cQELPatch> patch_;
};

// Sections are looked up in number order from Patch0. Because Patch2 is missing, Patch3 is never
// read and only two items result.
TEST_F(PatchScript, AGapBetweenSectionsEndsTheScript) {
  auto patch = Read(
      "[Patch0]\nTestVal=A\n[Patch1]\nTestVal=B\n[Patch3]\nTestVal=D\n");
  ASSERT_EQ(patch->itemCount(), 2);
  EXPECT_EQ(patch->getItem(0)->testVal(), u"A");
  EXPECT_EQ(patch->getItem(1)->testVal(), u"B");
}

// A missing file or a missing folder yields an empty patch instead of an exception.
TEST_F(PatchScript, AMissingScriptHasNoItems) {
  cQELPatch patch(U16(dir_.file("NOTTHERE.INI")));
  EXPECT_EQ(patch.itemCount(), 0);
  cQELPatch inMissingFolder(U16(dir_.file("nofolder/UPDATE.INI")));
  EXPECT_EQ(inMissingFolder.itemCount(), 0);
}

// The reader answers what the profile functions answer, from one read of
// the file: comments, repeated sections and keys, quotes, blanks and tabs,
// names without regard to case (Windows-1252 pairs), stray lines.
TEST_F(PatchScript, TheReaderFollowsTheProfileRules) {
  // Mixes CR LF with bare LF line ends, puts a key before any section, and leaves the last line
  // "B=" without a line end.
  const std::string text =
      "Vorspann=ohne Abschnitt\r\n"
      "[Patch0]\r\n"
      "  TestVal  =\t P1 \t\r\n"
      "TESTVAL=zweiter\r\n"
      "; Action0=kommentar\r\n"
      "Action0='2'\r\n"
      "Action1=\"4,1,2\"\r\n"
      "Action2='x\"\r\n"
      "[ohne Ende\r\n"
      "Ohne Gleich\r\n"
      "=leerer Schluessel\r\n"
      "Stra\xDF" "e=1\r\n"
      "\xC4nderung=\xE4\r\n"
      "[PATCH0]\r\n"
      "Action3=wiederholter Abschnitt\r\n"
      "[ Leer ]\r\n"
      "[Patch1]\n"
      "A=b=c\n"
      "B=";
  // The reader is built and its file deleted at once. Every answer after that must therefore come
  // from the one read in the constructor.
  qeltest::WriteFileBytes(dir_.file("RULES.INI"), text);
  const String file = U16(dir_.file("RULES.INI"));
  cPatchReader reader(file);
  std::remove(dir_.file("RULES.INI").c_str());  // everything was read at once
  // The profile functions need a file on disk, so a second copy with the same bytes serves as the
  // reference.
  qeltest::WriteFileBytes(dir_.file("RULES2.INI"), text);
  const String compare = U16(dir_.file("RULES2.INI"));
  // The list covers a different case of the same name, a name written with blanks inside its
  // brackets, a section with no keys, a missing section, an unclosed bracket and the empty name.
  for (const char* section : {"Patch0", "patch0", "Leer", "Patch1", "Patch2", "ohne Ende", ""}) {
    reader.setSection(AnsiToUnicode(section));
    std::vector<String> keys;
    ProfileReadKeys(compare, AnsiToUnicode(section), &keys);
    // hasDataInSection must be true exactly when the profile functions list at least one key for
    // the section.
    EXPECT_EQ(reader.hasDataInSection(), !keys.empty()) << section;
    for (const char* key : {"TestVal", "testval", "Action0", "Action1", "Action2", "Action3", "Ohne Gleich", "",
                            "Vorspann", "STRA\xDF" "E", "\xE4NDERUNG", "A", "B", "ohne Ende"}) {
      // The reference is asked with an empty default and a 4096-character buffer.
      EXPECT_EQ(reader.readString(AnsiToUnicode(key)),
                ProfileReadString(compare, AnsiToUnicode(section), AnsiToUnicode(key), u"", 4096))
          << section << " / " << key;
    }
  }
  // When a key repeats in another case, the first line wins, trimmed of blanks and tabs: "P1", not
  // "zweiter".
  reader.setSection(u"Patch0");
  EXPECT_EQ(reader.readString(u"TestVal"), u"P1");
  // The lookup is given "Änderung" with a capital Ä and finds the key, whose value is a lower-case
  // ä.
  EXPECT_EQ(reader.readString(u"\u00c4nderung"), u"\u00e4");
}

// Reading is linear in the number of actions: a script of 9,999 actions
// (the most an item holds, Action0 to Action9998; minutes when every key
// read the file again) reads in a fraction of a second; the bound is wide
// for slow machines.
TEST_F(PatchScript, AScriptOfTheMostActionsReadsAtOnce) {
  // The fixed header is the same one ReadItem writes. Every action gets a Comment key with the
  // same number, and the value 'n' fits the field length 4 up to 9998.
  std::string text = "[Patch0]\nTestVal=P1\nInpFile=IN.DAT,4,1,10\nOutFile=OUT.DAT,4,1,10\n";
  for (int n = 0; n < 9999; ++n)
    text += "Action" + std::to_string(n) + "=4,1,2,0,0,4,'" + std::to_string(n % 10000) + "',\nComment" +
            std::to_string(n) + "=Feld " + std::to_string(n) + "\n";
  // A second item after the large one shows that reading goes on past the last action.
  text += "[Patch1]\nTestVal=P2\nAction0=2\n";
  // Only Read is timed, which covers both the file write and the parse.
  const auto start = std::chrono::steady_clock::now();
  auto patch = Read(text);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(patch->itemCount(), 2);
  ASSERT_EQ(patch->getItem(0)->actionCount(), 9999);
  EXPECT_EQ(patch->getItem(0)->getAction(9998)->comment(), u"Feld 9998");
  EXPECT_EQ(patch->getItem(1)->testVal(), u"P2");
  EXPECT_LT(seconds, 10.0);
}

TEST_F(PatchScript, KeysOfAnItem) {
  // Section and key names are given in lower or upper case to show they are matched without regard
  // to case.
  auto patch = Read(
      "[patch0]\n"
      "testval=P17\n"
      "COMMENT=\"Artikel umbauen\"\n"
      "Flags=1,0\n"
      "InpFile=ST*.DAT,1,0,0\n"
      "OutFile=,5,1,128\n"
      "Action0=2\n"
      "Comment0=kopieren\n"
      "Filter0=0,10,3,'AB',ZZZ\n");
  ASSERT_EQ(patch->itemCount(), 1);
  const cQELPatchItem* item = patch->getItem(0);
  EXPECT_EQ(item->testVal(), u"P17");
  // COMMENT holds a quoted value, and the item comment has those quotes removed.
  EXPECT_EQ(item->comment(), u"Artikel umbauen");  // one pair of quotes stripped
  EXPECT_TRUE(item->skipIfInpFileDoesntExist());
  EXPECT_EQ(item->inpFile().fileName(), u"ST*.DAT");
  EXPECT_EQ(item->inpFile().pathType(), appOffTarif);
  EXPECT_EQ(item->inpFile().fileType(), aftDB);
  // An empty file name is kept as empty. The numbers after the name still set the path type, the
  // file type and, for 5,1,128, the record length 128.
  EXPECT_EQ(item->outFile().fileName(), u"");
  EXPECT_EQ(item->outFile().pathType(), appLikeInputFile);
  EXPECT_EQ(item->outFile().fileType(), aftBin);
  EXPECT_EQ(item->outFile().recLen(), 128);
  ASSERT_EQ(item->actionCount(), 1);
  EXPECT_EQ(item->getAction(0)->comment(), u"kopieren");
  const cQELPatchFilter* filter = item->getAction(0)->filter();
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->filterType(), apftInclude);
  EXPECT_EQ(filter->pos(), 10);
  EXPECT_EQ(filter->len(), 3);
  // Exactly len (3) bytes are compared. 'AB' is padded with a blank to the filter length, while
  // ZZZ already fills it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(filter->startFilter().buffer()), 3), "AB ");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(filter->endFilter().buffer()), 3), "ZZZ");
  // editData keeps the token as written, quotes included, whereas buffer holds the padded bytes.
  EXPECT_EQ(filter->startFilter().editData(), u"'AB'");
}

// Only a first value that reads as 1 sets the flag. "$1" counts because it is the hex form of 1,
// while "0,1" does not because its first value is 0.
TEST_F(PatchScript, OnlyTheFirstFlagOneSetsTheSkipFlag) {
  const struct {
    const char* flags;
    bool skip;
  } cases[] = {{"Flags=1,0\n", true}, {"Flags=1\n", true}, {"Flags=2\n", false}, {"Flags=\n", false},
               {"", false},           {"Flags=0,1\n", false}, {"Flags=$1\n", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    auto patch = ReadItem(c.flags);
    ASSERT_EQ(patch->itemCount(), 1);
    EXPECT_EQ(patch->getItem(0)->skipIfInpFileDoesntExist(), c.skip);
  }
}

// Reading actions stops at the first Action key that is empty or missing. Action2 is never reached
// in either script.
TEST_F(PatchScript, AnEmptyActionEndsTheActions) {
  auto patch = ReadItem("Action0=2\nAction1=\nAction2=6\n");
  ASSERT_EQ(patch->getItem(0)->actionCount(), 1);
  EXPECT_NE(dynamic_cast<cQELPACopyRec*>(patch->getItem(0)->getAction(0)), nullptr);
  auto missing = ReadItem("Action0=3\nAction2=6\n");
  EXPECT_EQ(missing->getItem(0)->actionCount(), 1);
}

// getInstance picks the class from the first number of the value.
TEST_F(PatchScript, EveryActionNumberMakesItsClass) {
  const struct {
    const char* value;
    std::function<bool(cQELPatchAction*)> is;
  } cases[] = {
      {"1,9,0", [](cQELPatchAction* a) { return dynamic_cast<cQELPABitSet*>(a) != nullptr; }},
      {"2", [](cQELPatchAction* a) { return dynamic_cast<cQELPACopyRec*>(a) != nullptr; }},
      {"3", [](cQELPatchAction* a) { return dynamic_cast<cQELPACopyRecIfNotDel*>(a) != nullptr; }},
      {"4,0,", [](cQELPatchAction* a) { return dynamic_cast<cQELPAFieldSet*>(a) != nullptr; }},
      {"5,X.DAT,0,0,", [](cQELPatchAction* a) {
         // The ActionParameters test reads an action 8 through a cast to the action-5 class, so
         // this check also rules out the action-8 class.
         return dynamic_cast<cQELPAFieldSetFromFile*>(a) != nullptr && dynamic_cast<cQELPAFSetFrFilIfRecDa*>(a) == nullptr;
       }},
      {"6", [](cQELPatchAction* a) { return dynamic_cast<cQELPAFieldDelRecord*>(a) != nullptr; }},
      {"7,0,1,32,95", [](cQELPatchAction* a) { return dynamic_cast<cQELPAFieldSetChars*>(a) != nullptr; }},
      {"8,X.DAT,0,0,", [](cQELPatchAction* a) { return dynamic_cast<cQELPAFSetFrFilIfRecDa*>(a) != nullptr; }},
      {"9,5,0", [](cQELPatchAction* a) { return dynamic_cast<cQELPAFCheckFileVers*>(a) != nullptr; }},
      {"10,0,0,100,0,0,1,0,", [](cQELPatchAction* a) { return dynamic_cast<cQELPACreateTmpFile*>(a) != nullptr; }},
      {"11,0,0,4,A,Z", [](cQELPatchAction* a) { return dynamic_cast<cQELPASetMainKey*>(a) != nullptr; }},
      {"12,2,4", [](cQELPatchAction* a) { return dynamic_cast<cQELPACreateSaveFile*>(a) != nullptr; }},
      // The lowest 8 bits select the class; the action keeps its number.
      {"258", [](cQELPatchAction* a) { return dynamic_cast<cQELPACopyRec*>(a) != nullptr && a->patchType() == 258; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Actions are built straight from their value, without a script or an item.
    auto action = cQELPatchAction::getInstance(U16(c.value));
    EXPECT_TRUE(c.is(action.get()));
  }
  // None of these values shows a message box.
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(PatchScript, TextLeftBehindAnActionIsShownAndTheActionKept) {
  // A value ending in a comma leaves nothing unread, so no box appears.
  auto action = cQELPatchAction::getInstance(u"7,5,3,32,95,");
  EXPECT_NE(action, nullptr);
  EXPECT_TRUE(boxes_.boxes.empty());  // the trailing "," is consumed

  // The extra "9" after the last parameter is left over. The box shows the whole value, and both
  // actions are still added.
  auto patch = ReadItem("Action0=7,5,3,32,95,9\nAction1=2\n");
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, u"Fehler beim lesen");
  EXPECT_EQ(boxes_.boxes[0].text, u"7,5,3,32,95,9");
  EXPECT_EQ(patch->getItem(0)->actionCount(), 2);  // reading goes on
}

// Each error is an EQELPatch or one of its subclasses, told apart here by ClassName. The message
// ends with the raw action value.
TEST_F(PatchScript, ScriptErrorsStopReadingTheScript) {
  const struct {
    const char* keys;
    const char* className;
    const char* message;
  } cases[] = {
      {"Action0=2\nAction1=13\n", "EQELPatchUnknownAction", "Unbekannte PatchArt 13"},
      {"Action0=0\n", "EQELPatchUnknownAction", "Unbekannte PatchArt 0"},
      {"Action0=4,1,10,0,0,5\n", "EQELPatchUnknownFieldSetData", "Unbekannte SetDataArt 4,1,10,0,0,5"},
      // A count beyond the operations written reads a missing kind (0).
      {"Action0=4,2,1,0,0,5,\n", "EQELPatchUnknownFieldSetData", "Unbekannte SetDataArt 4,2,1,0,0,5,"},
      {"Action0=1,524288,1\n", "EQELPatch", "Bitnummer außerhalb 0 bis 524287: 1,524288,1"},
      {"Action0=1,-1,1\n", "EQELPatch", "Bitnummer außerhalb 0 bis 524287: 1,-1,1"},
      {"Action0=4,1,5,600000,1,\n", "EQELPatch", "Bitnummer außerhalb 0 bis 524287: 4,1,5,600000,1,"},
      {"Action0=10,0,0,100,0,0,1,61,\n", "EQELPatch", "Schlüsselanzahl außerhalb 0 bis 60: 10,0,0,100,0,0,1,61,"},
      // Record lengths the engine cannot take for the kind are refused
      // before any file is made.
      {"Action0=10,0,0,2000000000,0,0,1,0,\n", "EQELPatch",
       "Satzlänge außerhalb 1 bis 65535: 10,0,0,2000000000,0,0,1,0,"},
      {"Action0=10,0,0,65536,0,1,1,0,\n", "EQELPatch", "Satzlänge außerhalb 1 bis 65535: 10,0,0,65536,0,1,1,0,"},
      {"Action0=10,0,0,0,0,0,1,0,\n", "EQELPatch", "Satzlänge außerhalb 1 bis 65535: 10,0,0,0,0,0,1,0,"},
      {"Action0=10,0,0,-5,0,0,1,0,\n", "EQELPatch", "Satzlänge außerhalb 1 bis 65535: 10,0,0,-5,0,0,1,0,"},
      {"Action0=10,0,0,3,0,2,1,0,\n", "EQELPatch", "Satzlänge außerhalb 4 bis 65535: 10,0,0,3,0,2,1,0,"},
      {"Action0=10,0,0,70000,0,3,1,0,\n", "EQELPatch", "Satzlänge außerhalb 4 bis 65535: 10,0,0,70000,0,3,1,0,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    try {
      // Action9 comes first in the file but is never read, because numbering stops before Action9
      // in every case.
      ReadItem(std::string("Action9=2\n") + c.keys);
      // Reached only when no exception was thrown.
      ADD_FAILURE() << "no exception";
    } catch (const EQELPatch& e) {
      EXPECT_STREQ(e.ClassName(), c.className);
      EXPECT_EQ(U8(e.Message()), c.message);
    }
  }
  // The bit numbers and record lengths at the ends of the ranges are
  // accepted.
  EXPECT_NO_THROW(cQELPatchAction::getInstance(u"1,524287,1"));
  // Both ends of the bit range are inclusive.
  EXPECT_NO_THROW(cQELPatchAction::getInstance(u"1,0,1"));
  // The sixth number decides the lower bound of the record length: kinds 0 and 1 allow 1, and
  // kinds 2 and 3 need 4. The upper bound is 65535 for all four.
  for (const char16_t* action : {u"10,0,0,65535,0,0,1,0,", u"10,0,0,1,0,1,1,0,", u"10,0,0,4,0,2,1,0,",
                                 u"10,0,0,65535,0,3,1,0,"})
    EXPECT_NO_THROW(cQELPatchAction::getInstance(action)) << U8(action);
}

// A TestVal that the done list cannot hold as a key would run its item on
// every call (the done write fails after the item ran): it is refused when
// the script is read, naming it.
TEST_F(PatchScript, ATestValTheDoneListCannotHoldIsAScriptError) {
  // A TestVal that has "=", or starts with "[" or ";", is refused. This happens even though Patch0
  // before it is valid, which shows the check runs while the whole script is read.
  for (const char* testVal : {"A=B", "[X]", ";X", "[X"}) {
    SCOPED_TRACE(testVal);
    try {
      Read(std::string("[Patch0]\nTestVal=GUT\nAction0=2\n[Patch1]\nTestVal=") + testVal + "\nAction0=2\n");
      ADD_FAILURE() << "no exception";
    } catch (const EQELPatch& e) {
      EXPECT_EQ(U8(e.Message()),
                std::string("TestVal kann nicht in der Liste der erledigten Patches stehen: ") + testVal);
    }
  }
  // "[" and ";" are allowed when not at the start, and so are blanks. These values are kept
  // unchanged.
  for (const char* testVal : {"X[1]", "A;B", "P-17 neu", "DoAlways"}) {
    SCOPED_TRACE(testVal);
    EXPECT_EQ(Read(std::string("[Patch0]\nTestVal=") + testVal + "\nAction0=2\n")->getItem(0)->testVal(),
              U16(testVal));
  }
}

// The cases check a field value against its bytes. Semicolons quote text, with ";;" standing for
// one ";". "#n" gives a decimal code and "#$n" a hex code, and "+" joins parts. The result is
// padded with blanks or cut to the field length.
TEST_F(PatchScript, FieldValueLiterals) {
  const struct {
    const char* value;
    int len;
    const char* bytes;
  } cases[] = {
      {";a,b;", 3, "a,b"},
      {";a;;b;", 3, "a;b"},
      {";a;x", 2, "ax"},       // text after the closing ";" still belongs to the token
      {"#65#66", 2, "AB"},
      {"#$41+'b'", 2, "Ab"},
      {"abc", 3, "abc"},
      {"''", 3, "   "},        // the empty text, padded to blanks
      {"", 2, "  "},
      {"'ABCDEF'", 3, "ABC"},  // cut to the field length
      {"AB#1", 2, "\x01 "},    // a plain text mixed with codes keeps the codes
      {"'\xC3\xA4\xE2\x82\xAC'", 2, "\xE4\x80"},  // converted to Windows-1252
      // A character above $FFFF is two code units and one byte: the value
      // is padded after the conversion and keeps its length.
      {"#128512", 2, "? "},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(InitValue(c.value, c.len), std::string(c.bytes));
  }
}

// Numbers are read as written. A trailing blank makes "1 " read as 0, while a leading blank is
// accepted. "$1F" is 31, and text or a quoted ";5;" reads as 0.
TEST_F(PatchScript, NumberTokensAreNeitherTrimmedNorQuoted) {
  // Two number tokens, read as source and destination of operation 1.
  const struct {
    const char* first;
    const char* second;
    int32_t a, b;
  } cases[] = {{"1 ", "2", 0, 2}, {"$1F", "2", 31, 2}, {" 4", "-3", 4, -3}, {"x", "", 0, 0}, {";5;", "6", 0, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "|" + c.second);
    // Builds one operation of kind 1: source, destination and length 0.
    auto action = cQELPatchAction::getInstance(U16(std::string("4,1,1,") + c.first + "," + c.second + ",0,"));
    auto* op = dynamic_cast<cQELPFFieldMove*>(dynamic_cast<cQELPAFieldSet&>(*action).fieldSetData().getData(0));
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->quellPos(), c.a);
    EXPECT_EQ(op->destPos(), c.b);
  }
  // Unreadable numbers become 0 without any message box.
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(PatchScript, ActionParameters) {
  {
    auto* a = dynamic_cast<cQELPAFieldSetFromFile*>(
        FirstAction("Action0=5,;SUB\\ART,X.DAT@1;,1,1,0,0,4,1,1,10,20,4,\n"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->fileName(), u"SUB\\ART,X.DAT");
    EXPECT_TRUE(a->skipIfFileDoesntExist());
    EXPECT_EQ(a->fieldInpData().Count(), 1);
    EXPECT_EQ(a->fieldOutData().Count(), 1);
  }
  {
    auto* a = dynamic_cast<cQELPAFieldSetFromFile*>(FirstAction("Action0=8,KUNDEN.DAT@0,0,0,\n"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->fileName(), u"KUNDEN.DAT");
    EXPECT_FALSE(a->skipIfFileDoesntExist());
  }
  {
    auto* a = dynamic_cast<cQELPAFCheckFileVers*>(FirstAction("Action0=9, 5 ,3\n"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->comperator().valueTitel(), u"Dateiversion");
    // The value keeps its blanks, yet doesMatch(5) still succeeds. The 3 selects greater-or-equal.
    EXPECT_EQ(a->comperator().value(), u" 5 ");
    EXPECT_EQ(a->comperator().compare(), pcaDBIsGreaterEqual);
    EXPECT_TRUE(a->comperator().doesMatch(5));  // blanks around the value are allowed
  }
  {
    auto* a = dynamic_cast<cQELPACreateTmpFile*>(
        FirstAction("Action0=10,0,1,200,7,2,3,2,0,10,1,10,4,0,NEU.DAT\n"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->actionBefore(), tfabSetAsDestFile);
    EXPECT_EQ(a->actionAfter(), tfaaErase);
    EXPECT_EQ(a->recLen(), 200);
    EXPECT_EQ(a->fileNummer(), 7);
    EXPECT_EQ(a->fileType(), tftVariabel);
    EXPECT_EQ(a->version(), 3);
    ASSERT_EQ(a->keyCount(), 2);
    EXPECT_EQ(a->key(1).pos, 10);
    EXPECT_EQ(a->key(1).len, 4);
    EXPECT_EQ(a->key(1).keyArt, 0);
    EXPECT_EQ(a->tempCreateName(), u"NEU.DAT");
  }
  {
    auto* a = dynamic_cast<cQELPASetMainKey*>(FirstAction("Action0=11,0,2,4,#0,'B'\n"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->mainKeyFilter().pos(), 2);
    EXPECT_EQ(a->mainKeyFilter().len(), 4);
    // "#0" gives one zero byte, which is padded with blanks to the filter length 4.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->mainKeyFilter().startFilter().buffer()), 4),
              std::string("\0   ", 4));
  }
  {
    auto* a = dynamic_cast<cQELPACreateSaveFile*>(FirstAction("Action0=12,2,11\n"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->saveFiles(), ststBoth);
    EXPECT_EQ(a->saveDest(), appBLDat);
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

// Nine operations are given in kind order 1 to 9, so operation i has kind i+1.
TEST_F(PatchScript, FieldOperationsOfAList) {
  auto* a = dynamic_cast<cQELPAFieldSet*>(FirstAction(
      "Action0=4,9,1,0,1,2,2,0,1,2,;x;,3,0,1,2,0,0,2,A,Z,4,0,1,2,3,5,8,1,6,2,0,3,0,;;;;,"
      "7,0,0,4,*,8,0,0,2,ab,1,5,1,#1,#1,9,0,0,3,4,2,5,1,#128,#128,\n"));
  ASSERT_NE(a, nullptr);
  const cQELPAFieldSetDataList& ops = a->fieldSetData();
  ASSERT_EQ(ops.Count(), 9);
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(ops.getData(i)->setType(), i + 1) << i;
  auto* sep = dynamic_cast<cQELPFFieldSeparated*>(ops.getData(5));
  ASSERT_NE(sep, nullptr);
  EXPECT_EQ(sep->fieldNr(), 2);
  // ";;;;" is a quoted token holding one escaped ";", which becomes the separator.
  EXPECT_EQ(sep->separator(), u";");
  auto* wchar = dynamic_cast<cQELPFFieldInitWChar*>(ops.getData(6));
  ASSERT_NE(wchar, nullptr);
  // Operation 7 stores a one-byte value whatever the numbers before it.
  EXPECT_EQ(wchar->aData().len(), 1);  // the value of operation 7 has field length 1
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(PatchScript, ValuesHaveNoLengthLimit) {
  std::string ops;
  const int count = 400;
  // Each operation "1,i,i,1," is a kind-1 move. 400 of them make the value longer than 4096
  // characters, the buffer size the profile comparison above uses.
  for (int i = 0; i < count; ++i) ops += "1," + std::to_string(i) + "," + std::to_string(i) + ",1,";
  const std::string value = "4," + std::to_string(count) + "," + ops;
  ASSERT_GT(value.size(), 4096u);
  auto* a = dynamic_cast<cQELPAFieldSet*>(FirstAction("Action0=" + value + "\n"));
  ASSERT_NE(a, nullptr);
  // All 400 operations are read, and the long value shows no box.
  EXPECT_EQ(a->fieldSetData().Count(), count);
  EXPECT_TRUE(boxes_.boxes.empty());
}

}  // namespace
