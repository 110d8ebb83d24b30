// The record-file layer without the engine: definition files, record puts
// and the deferred errors, sequential files of fixed-length records with
// their buffers, and text files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "dataset/engine/cVornixs.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/records/RecordFileEngine.h"
#include "patcher/records/DataFileObj.h"
#include "patcher/records/TextFileObj.h"
#include "patcher/records/cKeyDataLst.h"
#include "platform/file.h"
#include "tests/patcher/support/patch_test_support.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// What a member (user 41996 of `group`) may put under a name where root is
// about to make or read a file: a link of its own to root's `secret`, a
// second name of it (when `second_name`), a FIFO.
struct Plant {
  // Names the plant in SCOPED_TRACE, so a failure shows which of the planted objects was under the
  // name.
  const char* what;
  // Makes the planted object at the given path. A failing ASSERT inside it returns only from the
  // lambda, so the test goes on to the call under test.
  std::function<void(const std::string&)> plant;
};
// Builds the plants in a fixed order: the link, then the optional second name, then the FIFO. Each
// lambda captures `secret` by value, so the vector stays usable after the arguments are gone.
std::vector<Plant> MembersPlants(const std::string& secret, gid_t group, bool second_name) {
  std::vector<Plant> plants;
  // Root makes the symlink, then lchown hands the link itself (not its target) to user 41996, so
  // the name belongs to another user.
  plants.push_back({"a member's link", [secret, group](const std::string& at) {
                      ASSERT_EQ(::symlink(secret.c_str(), at.c_str()), 0);
                      ASSERT_EQ(::lchown(at.c_str(), 41996, group), 0);
                    }});
  // Only the definition-file test asks for a hard link; the sequential and text file test passes
  // false.
  if (second_name)
    plants.push_back({"a second name", [secret](const std::string& at) { ASSERT_EQ(::link(secret.c_str(), at.c_str()), 0); }});
  // Opening a FIFO for reading blocks until a writer appears, so this plant checks that the code
  // never waits on it.
  plants.push_back({"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }});
  return plants;
}

using patchtest::BoxRecorder;
using qeltest::ReadFileBytes;
using qeltest::WriteFileBytes;

// The layer takes file names and comments as UTF-16, so every path built from the UTF-8 temp
// folder goes through here.
std::u16string U(const std::string& utf8) { return Utf8ToUnicode(utf8); }

std::vector<std::string> Lines(const std::string& bytes) { return patchtest::CrLfLines(bytes); }

// "0123456789..." records of length n: record i is filled with 'A' + i % 26.
std::string Records(int count, int length) {
  // For example, Records(3, 10) gives 30 bytes: ten 'A', ten 'B', ten 'C'. Record 26 starts again
  // at 'A'.
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += std::string(static_cast<size_t>(length), static_cast<char>('A' + i % 26));
  return bytes;
}

// Copies exactly GetRecLength bytes rather than reading a C string, so zero bytes and bytes past a
// zero stay in the result.
std::string Record(const DBMSClass& file) {
  return std::string(reinterpret_cast<const char*>(file.RecordBuffer()), static_cast<size_t>(file.GetRecLength()));
}

// ---- The layer's engine handle -----------------------------------------------

TEST(PatchEngineHandle, StartsAsTheModulesInstanceNumberAndIsExchanged) {
  // The handle starts as the module's task number; ExchangeEngineHandle answers the previous
  // value.
  EXPECT_EQ(recordfile::EngineHandle(), ModuleTaskNumber());
  EXPECT_EQ(recordfile::ExchangeEngineHandle(4711), ModuleTaskNumber());
  EXPECT_EQ(recordfile::EngineHandle(), 4711);
  // Restores the original handle so later tests start from the same state.
  EXPECT_EQ(recordfile::ExchangeEngineHandle(ModuleTaskNumber()), 4711);
  // Without an engine every call answers as the entry table does without
  // one; an open leaves that as the last error.
  DBMSClass file;
  // Even with the handle restored, no engine is present in this run, so the open fails.
  EXPECT_FALSE(file.Open(u"C:\\X.DAT"));
  EXPECT_EQ(file.TakeLastError(), idxResNoEngine);
}

// ---- Definition files ----------------------------------------------------

TEST(PatchDefFile, TwoKeysGiveTheSixtyFiveLinesTheEngineReads) {
  qeltest::TempDir dir;
  cKeyDataLst keys;
  // A key of type 1 is written with the letter A and one of type 0 with N (type 2 gives G, see
  // below).
  keys.AddKey(0, 10, u"", 1);
  keys.AddKey(10, 4, u"", 0);
  // The arguments are record length 200, version 3, kind DBNormal and file number 7. The
  // definition lands beside the data file, with artikel.dat becoming artikel.DEF.
  ASSERT_TRUE(keys.CreateDefFile(U(dir.file("artikel.dat")), 200, 3, DBNormal, 7));

  const std::string bytes = ReadFileBytes(dir.file("artikel.DEF"));
  // The two keys fill the first two of the 60 key slots; the other 58 are written as NotUsed
  // lines.
  std::string expected = "0,10,A,\r\n10,4,N,\r\n";
  for (int i = 0; i < 58; ++i) expected += "0,0,A, NotUsed\r\n";
  // KeysNo counts the keys added (2), not the 60 slots. The five trailer lines bring the total to
  // 2 + 58 + 5 = 65.
  expected += "200, RecLen\r\n2, KeysNo\r\n7, FileNo\r\nI, Fileart\r\n3, Version\r\n";
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(Lines(bytes).size(), 65u);
}

// In a folder others may write, the definition file is written only as a
// file of its own: a member's link under its name (to a file of root's
// outside), a second name of a file outside, or a FIFO there fails the
// write, which never reaches the file outside nor waits.
TEST(PatchDefFile, WhatAMemberPutUnderItsNameIsNeverWrittenThrough) {
  // Only root can give a link to another user with lchown.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (a link of another user)";
  qeltest::TempDir dir, outside;
  ::chmod(dir.path().c_str(), 0777);
  const std::string secret = outside.file("secret");
  WriteFileBytes(secret, "root's own");
  ::chmod(secret.c_str(), 0600);
  qeltest::ScopedSiteUser site(41995);
  cKeyDataLst keys;
  keys.AddKey(0, 10, u"", 1);
  // The second name (a hard link) is asked for here, so all three plants are tried.
  for (const Plant& c : MembersPlants(secret, 41996, true)) {
    SCOPED_TRACE(c.what);
    // Removes the previous plant, so each case starts with only its own object under the name.
    const std::string def = dir.file("0.DEF");
    ::unlink(def.c_str());
    c.plant(def);
    // Every plant must make the write fail. The check below proves the outside file was not
    // written through.
    EXPECT_FALSE(keys.CreateDefFile(U(dir.file("0.DAT")), 20, 1, DBNormal, 7));
    EXPECT_EQ(ReadFileBytes(secret), "root's own");
  }
}

// A definition under the name already (a killed run's, or one another
// user made and holds open) is never written into: whoever holds it could
// change the definition before the engine reads it. It is removed and the
// definition made as a new file.
TEST(PatchDefFile, AFileAlreadyUnderItsNameIsReplacedNeverWrittenInto) {
  qeltest::TempDir dir;
  cKeyDataLst keys;
  keys.AddKey(0, 10, u"", 1);
  const std::string def = dir.file("0.DEF");
  WriteFileBytes(def, "held open by another");
  // The descriptor keeps the old inode alive, so its contents can still be read after the name is
  // replaced.
  const int held = ::open(def.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct stat before {};
  ASSERT_EQ(::fstat(held, &before), 0);

  ASSERT_TRUE(keys.CreateDefFile(U(dir.file("0.DAT")), 20, 1, DBNormal, 7));
  char bytes[64] = {};
  // 20 bytes is the length of the old text, so the held file was neither truncated nor written
  // into.
  EXPECT_EQ(::pread(held, bytes, sizeof bytes - 1, 0), 20);
  EXPECT_STREQ(bytes, "held open by another");
  ::close(held);
  struct stat now {};
  ASSERT_EQ(::stat(def.c_str(), &now), 0);
  // A different inode number shows that the name now points at a new file.
  EXPECT_NE(now.st_ino, before.st_ino) << "a new file under the name";
  EXPECT_EQ(Lines(ReadFileBytes(def)).size(), 65u);
}

TEST(PatchDefFile, LettersOfKeyAndFileKindsAndTheComment) {
  cKeyDataLst keys;
  // The comment is UTF-8 here and is expected in Windows-1252 in the output, where the umlaut
  // becomes the single byte 0xFC.
  keys.AddKey(0, 8, U("Schlüssel"), 0);
  keys.AddKey(8, 2, u"", 1);
  keys.AddKey(10, 30, u"Name", 2);
  const struct {
    int32_t kind;
    const char* letter;
  } kinds[] = {{DBNormal, "I"}, {DBVarLen, "V"}, {DBNormalNoBlankKey, "J"}, {DBVarLenNoBlankKey, "W"}};
  for (const auto& k : kinds) {
    // DefFileText gives the text without writing a file. Its arguments are record length, version,
    // kind and file number.
    const std::vector<std::string> lines = Lines(keys.DefFileText(64, 1, k.kind, 12));
    ASSERT_EQ(lines.size(), 65u);
    EXPECT_EQ(lines[0], "0,8,N,Schl\xFC" "ssel");  // the comment in Windows-1252
    EXPECT_EQ(lines[1], "8,2,A,");
    EXPECT_EQ(lines[2], "10,30,G,Name");
    EXPECT_EQ(lines[3], "0,0,A, NotUsed");
    // Index 60 is RecLen, 61 KeysNo, 62 FileNo, 63 Fileart and 64 Version, after the 60 key lines.
    EXPECT_EQ(lines[61], "3, KeysNo");
    EXPECT_EQ(lines[63], std::string(k.letter) + ", Fileart");
  }
}

// The temporary types 0 to 3 map to I, J, V, W, an order unlike the DB kinds I, V, J, W in the
// test above.
TEST(PatchDefFile, TheTemporaryFileTypesOfScriptsHaveTheirOwnNumbering) {
  cKeyDataLst keys;
  keys.AddKey(0, 4, u"", 1);
  const char* letters[] = {"I", "J", "V", "W"};  // TTmpFileTypen 0 .. 3
  for (int32_t type = 0; type < 4; ++type) {
    const std::vector<std::string> lines = Lines(keys.DefFileText(10, 1, DBFileArtOfTmpFileType(type), 1));
    EXPECT_EQ(lines[63], std::string(letters[type]) + ", Fileart");
  }
}

TEST(PatchDefFile, KeysMustNotBeNegativeNorMoreThanSixty) {
  cKeyDataLst keys;
  // A negative position or length throws ERangeError instead of being stored.
  EXPECT_THROW(keys.AddKey(-1, 4, u"", 0), ERangeError);
  EXPECT_THROW(keys.AddKey(0, -4, u"", 0), ERangeError);
  for (int i = 0; i < 60; ++i) keys.AddKey(i, 1, u"", 1);
  // The 61st key throws and Count stays at 60. With all slots used there are no NotUsed lines, and
  // the text still has 65 lines.
  EXPECT_THROW(keys.AddKey(60, 1, u"", 1), ERangeError);
  EXPECT_EQ(keys.Count(), 60);
  EXPECT_EQ(Lines(keys.DefFileText(100, 1, 0, 1)).size(), 65u);
}

TEST(PatchDefFile, CreateEngineFileNeedsKeysAndAWritableDefinition) {
  qeltest::TempDir dir;
  DBMSClass maker;
  // No key was added yet, so creation stops with kErrNoKeys.
  EXPECT_FALSE(maker.CreateEngineFile(U(dir.file("NEU.DAT")), 100, true, true, 1, 0, 1));
  EXPECT_EQ(maker.TakeLastError(), DBMSClass::kErrNoKeys);
  maker.AddKey(0, 10, u"", 1);
  // The folder FEHLT does not exist, so the definition cannot be written and the error is
  // kErrDefFile.
  EXPECT_FALSE(maker.CreateEngineFile(U(dir.file("FEHLT/NEU.DAT")), 100, true, true, 1, 0, 1));
  EXPECT_EQ(maker.TakeLastError(), DBMSClass::kErrDefFile);
  EXPECT_NE(maker.Keys(), nullptr) << "the keys stay when nothing was created";
}

// ---- Record puts and deferred errors ---------------------------------------

class PatchRecordFile : public ::testing::Test {
 protected:
  // Each test starts with SEQ.DAT holding three 10-byte records of A, B and C.
  void SetUp() override {
    name_ = dir_.file("SEQ.DAT");
    WriteFileBytes(name_, Records(3, 10));
  }
  std::string name_;
  qeltest::TempDir dir_;
};

// Sequential and text files lie in folders the installation's group may
// write. Root makes or reads one where a member put a link to root's own
// file, or a FIFO: the make fails and root's file keeps its bytes; the read
// neither reads root's file nor waits.
TEST(PatchRecordFilePlanted, AMembersLinkOrFifoIsNeitherEmptiedNorReadNorWaitedFor) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (a link of another user)";
  qeltest::TempDir dir, outside;
  // Owner root and group 41997 with mode 02770: group members may write in the folder, and new
  // entries take the folder's group.
  ASSERT_EQ(::chown(dir.path().c_str(), 0, 41997), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 02770), 0);
  qeltest::ScopedSiteUser site(41995);
  const std::string secret = outside.file("secret");
  WriteFileBytes(secret, "root's own line\r\n");
  ::chmod(secret.c_str(), 0600);
  // No second name here; only the member's link and the FIFO are planted.
  for (const Plant& c : MembersPlants(secret, 41997, false)) {
    SCOPED_TRACE(c.what);
    const std::string seq = dir.file("OUT.DAT"), text = dir.file("OUT.TXT");
    ::unlink(seq.c_str());
    ::unlink(text.c_str());
    // The same plant goes under both names, so the fixed-length and text variants are each checked
    // against it.
    c.plant(seq);
    c.plant(text);
    // Record length 10 for the fixed-length file.
    DataFileObj fixed(10);
    EXPECT_FALSE(fixed.Create(U(seq)));
    EXPECT_FALSE(fixed.Open(U(seq)));
    TextFileObj lines;
    EXPECT_FALSE(lines.Create(U(text)));
    EXPECT_FALSE(lines.Open(U(text)));
    // Whatever Create or Open did, root's file still holds its line.
    EXPECT_EQ(ReadFileBytes(secret), "root's own line\r\n");
  }
}

TEST_F(PatchRecordFile, PutsRefuseRangesOutsideTheRecord) {
  DataFileObj file(10);
  const uint8_t four[4] = {1, 2, 3, 4};
  // Before Open there is no record buffer, so even an in-range put fails.
  EXPECT_FALSE(file.PutBytes(four, 0, 4));
  EXPECT_EQ(file.TakeLastError(), DBMSClass::kErrNoBuffer) << "no record buffer before the open";

  ASSERT_TRUE(file.Open(U(name_)));
  file.FillRecord('.');
  const struct {
    int32_t pos, count;
  } refused[] = {{7, 4}, {-1, 2}, {0, -1}, {10, 1}, {0x7FFFFFFF, 4}};
  for (const auto& r : refused) {
    SCOPED_TRACE(std::to_string(r.pos) + "/" + std::to_string(r.count));
    EXPECT_FALSE(file.PutBytes(four, r.pos, r.count));
    EXPECT_EQ(file.TakeLastError(), DBMSClass::kErrBeyondRecord);
    EXPECT_EQ(Record(file), "..........");
  }
  // Positions 6 to 9 end exactly at the record's end and are accepted.
  EXPECT_TRUE(file.PutBytes(four, 6, 4));
  EXPECT_EQ(file.LastError(), 0);
  EXPECT_EQ(Record(file), std::string("......\x01\x02\x03\x04", 10));
}

TEST_F(PatchRecordFile, NumbersAndTextsGoIntoTheRecordAsTheFieldKindsStoreThem) {
  DataFileObj file(10);
  ASSERT_TRUE(file.Open(U(name_)));
  // Binary ints go in high byte first (258 gives 01 02). NumText drops the sign and keeps the
  // leftmost digits: 123456 in 4 gives 1234. SignedNumText puts '-' and then zero-padded digits in
  // the rest: INT32_MIN in 10 keeps '-' plus the first 9 digits of 2147483648. PutText pads with
  // blanks and stops at a zero byte.
  const struct {
    const char* what;
    bool (*put)(DBMSClass&);
    std::string bytes;
  } cases[] = {
      {"int16 258", [](DBMSClass& f) { return f.PutInt16(258, 0); }, std::string("\x01\x02", 2)},
      {"int16 -2", [](DBMSClass& f) { return f.PutInt16(-2, 0); }, "\xFF\xFE"},
      {"int32 -2", [](DBMSClass& f) { return f.PutInt32(-2, 0); }, "\xFF\xFF\xFF\xFE"},
      {"int32 258", [](DBMSClass& f) { return f.PutInt32(258, 0); }, std::string("\0\0\x01\x02", 4)},
      {"num -42/5", [](DBMSClass& f) { return f.PutNumText(-42, 0, 5); }, "00042"},
      {"num 123456/4", [](DBMSClass& f) { return f.PutNumText(123456, 0, 4); }, "1234"},
      {"sign -42/5", [](DBMSClass& f) { return f.PutSignedNumText(-42, 0, 5); }, "-0042"},
      {"sign -12/6", [](DBMSClass& f) { return f.PutSignedNumText(-12, 0, 6); }, "-00012"},
      {"sign 42/5", [](DBMSClass& f) { return f.PutSignedNumText(42, 0, 5); }, "00042"},
      {"sign min/11", [](DBMSClass& f) { return f.PutSignedNumText(INT32_MIN, 0, 10); }, "-214748364"},
      {"text AB/5", [](DBMSClass& f) { return f.PutText("AB", 0, 5); }, "AB   "},
      {"text to zero", [](DBMSClass& f) { return f.PutText(std::string("A\0B", 3), 0, 3); }, "A  "},
      {"text cut", [](DBMSClass& f) { return f.PutText("ABCDEFG", 0, 3); }, "ABC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    file.FillRecord('.');
    ASSERT_TRUE(c.put(file));
    EXPECT_EQ(Record(file).substr(0, c.bytes.size()), c.bytes);
    // Bytes past the written width must keep the '.' from FillRecord.
    EXPECT_EQ(Record(file).substr(c.bytes.size()), std::string(10 - c.bytes.size(), '.'));
  }
  file.FillRecord(0);
  // IsRecordFilledWith checks every byte of the record.
  EXPECT_TRUE(file.IsRecordFilledWith(0));
  file.PutText("XY", 3, 2);
  EXPECT_FALSE(file.IsRecordFilledWith(0));
  // The record holds "XY" and then zeros at 5 and 6, so GetText(3, 4) stops after two bytes.
  EXPECT_EQ(file.GetText(3, 4), "XY") << "up to the first zero byte";
}

TEST_F(PatchRecordFile, CompareAndCopyBetweenRecords) {
  // All three open the same file; `shorter` has only a 4-byte record buffer.
  DataFileObj a(10), b(10), shorter(4);
  ASSERT_TRUE(a.Open(U(name_)));
  ASSERT_TRUE(b.Open(U(name_)));
  ASSERT_TRUE(shorter.Open(U(name_)));
  a.PutText("ABC", 0, 10);
  b.PutText("ABD", 0, 10);
  EXPECT_EQ(a.CompareRecord(b), -1);
  EXPECT_EQ(b.CompareRecord(a), 1);
  EXPECT_EQ(shorter.CompareRecord(a), -1);
  EXPECT_EQ(a.CompareRecord(shorter), 1);
  // X.CopyRecord(Y) copies Y's record into X, so b becomes "ABC" plus blanks, like a.
  EXPECT_TRUE(b.CopyRecord(a));
  EXPECT_EQ(a.CompareRecord(b), 0);
  shorter.FillRecord('-');
  EXPECT_TRUE(a.CopyRecord(shorter));
  // Only min(4, 10) bytes come over, so a keeps the six blanks after "ABC" that PutText padded.
  EXPECT_EQ(Record(a), "----      ") << "the smaller length is copied";
  // Two bytes of `shorter` go into b at 8 and 9.
  EXPECT_TRUE(b.CopyBytes(shorter, 1, 2, 8));
  EXPECT_EQ(Record(b), "ABC     --");
  // Reading two bytes from position 3 of a 4-byte record runs past its end, so the copy is
  // refused.
  EXPECT_FALSE(b.CopyBytes(shorter, 3, 2, 0));
  EXPECT_EQ(b.TakeLastError(), DBMSClass::kErrBeyondRecord);
}

TEST_F(PatchRecordFile, AnErrorNobodyTookIsShownByTheNextOperation) {
  DataFileObj file(10);
  ASSERT_TRUE(file.Open(U(name_)));
  const uint8_t four[4] = {1, 2, 3, 4};
  // 7 + 4 passes the 10-byte record, leaving an error that no one takes.
  ASSERT_FALSE(file.PutBytes(four, 10 - 3, 4));
  {
    BoxRecorder boxes;  // answers OK
    // The untaken error is shown before the read in a box with the file name and code; OK clears
    // it and reading goes on with record A.
    EXPECT_TRUE(file.ReadNext()) << "OK goes on";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, U("Datei: " + name_ + "\r\nLast-Error: 1000"));
    EXPECT_EQ(boxes.boxes[0].flags, platform::kMbOkCancel | platform::kMbIconInformation);
    EXPECT_EQ(file.LastError(), 0);
    EXPECT_EQ(Record(file), "AAAAAAAAAA");
    EXPECT_TRUE(file.ReadNext());
    // Once shown, the error is gone, so the next read shows no box.
    EXPECT_EQ(boxes.boxes.size(), 1u) << "shown once";
  }
  DataFileObj unnamed(10);
  // A file never opened fails with kErrNeedsOpen (-3), which is left untaken.
  ASSERT_FALSE(unnamed.ReadNext());
  BoxRecorder boxes;
  // The untaken -3 is shown with "Unbekannte Datei!" because the file has no name, and the read
  // fails again.
  EXPECT_FALSE(unnamed.ReadNext());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, u"Datei: Unbekannte Datei!\r\nLast-Error: -3");
  EXPECT_EQ(unnamed.TakeLastError(), DBMSClass::kErrNeedsOpen);
}

// ---- Sequential files ------------------------------------------------------

TEST_F(PatchRecordFile, CountAndReadUpToAShortLastRecord) {
  // 10 x 100 + 50 = 1050 bytes; the count is rounded down to whole records.
  WriteFileBytes(name_, Records(10, 100) + std::string(50, 'z'));
  DataFileObj file(100);
  file.SetExceptionFlag(true);
  ASSERT_TRUE(file.Open(U(name_)));
  EXPECT_EQ(file.GetRecCount(), 10) << "1050 bytes of records of 100";
  ASSERT_TRUE(file.ReadFirst());
  int read = 1;
  while (file.ReadNext()) ++read;
  EXPECT_EQ(read, 10);
  EXPECT_EQ(file.RecordCount(), 10);
  // The tail of 50 bytes is read as a short record, and the error is set without an exception even
  // though the flag is on.
  EXPECT_EQ(file.TakeLastError(), DBMSClass::kErrShortRecord) << "at the end: no exception";
  EXPECT_EQ(file.GetDataLength(), 50);
}

TEST_F(PatchRecordFile, AShortReadBeforeTheEndRaisesWithTheExceptionFlag) {
  WriteFileBytes(name_, Records(10, 100));
  // Another handle locks the third record: the read there moves nothing.
  const platform::FileHandle other =
      platform::CreateFile(name_, platform::kGenericRead | platform::kGenericWrite,
                           platform::kFileShareRead | platform::kFileShareWrite, platform::kOpenExisting, 0);
  ASSERT_NE(other, platform::kInvalidFileHandle);
  // Locks bytes 200 to 299, the third record, for both runs of the loop; the lock is released by
  // CloseHandle at the end.
  ASSERT_TRUE(platform::LockFile(other, 200, 100, true));
  for (bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    DataFileObj file(100);
    file.SetExceptionFlag(flag);
    ASSERT_TRUE(file.Open(U(name_)));
    ASSERT_TRUE(file.ReadNext());
    ASSERT_TRUE(file.ReadNext());
    // With the flag the third read throws QEL_Exception; without it the read answers false with
    // kErrShortRecord.
    if (flag) {
      try {
        file.ReadNext();
        ADD_FAILURE() << "no exception";
      } catch (const QEL_Exception& e) {
        EXPECT_EQ(e.Message(), U("Fatal: Readerror in file " + name_));
      }
    } else {
      EXPECT_FALSE(file.ReadNext());
      EXPECT_EQ(file.TakeLastError(), DBMSClass::kErrShortRecord);
    }
  }
  platform::CloseHandle(other);
}

TEST_F(PatchRecordFile, ARecordLengthOfZeroIsRefusedAtOpening) {
  // A zero or negative length gives no buffer, so Open fails before the file counts as open, and
  // its count stays 0.
  for (int32_t length : {0, -5}) {
    DataFileObj file(length);
    EXPECT_FALSE(file.Open(U(name_)));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.TakeLastError(), DBMSClass::kErrNoBuffer);
    EXPECT_EQ(file.GetRecCount(), 0);
  }
}

TEST_F(PatchRecordFile, OpeningAMissingFileLeavesTheWindowsError) {
  DataFileObj file(10);
  EXPECT_FALSE(file.Open(U(dir_.file("FEHLT.DAT"))));
  // The code is the platform's error of the failed open, not one of the layer's own codes.
  EXPECT_EQ(file.TakeLastError(), 2);
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(PatchRecordFile, ReadFirstStartsAgainAndKeepsTheReadBuffer) {
  WriteFileBytes(name_, Records(5, 10));
  DataFileObj file(10);
  ASSERT_TRUE(file.Open(U(name_)));
  // Burst mode reads through a read buffer.
  ASSERT_TRUE(file.StartBurstMode());
  ASSERT_TRUE(file.ReadNext());
  ASSERT_TRUE(file.ReadNext());
  EXPECT_EQ(Record(file), "BBBBBBBBBB");
  // ReadFirst reopens and rereads record A, keeps the buffer and resets RecordCount to 1.
  ASSERT_TRUE(file.ReadFirst());
  EXPECT_TRUE(file.HasReadBuffer()) << "burst mode survives the reopen";
  EXPECT_EQ(Record(file), "AAAAAAAAAA");
  EXPECT_EQ(file.RecordCount(), 1);
  // Unbuffered reading goes on where the buffer stopped.
  ASSERT_TRUE(file.ReadNext());
  ASSERT_TRUE(file.EndBurstMode());
  // After B from the buffer and EndBurstMode, the unbuffered read goes on at C.
  ASSERT_TRUE(file.ReadNext());
  EXPECT_EQ(Record(file), "CCCCCCCCCC");
}

TEST_F(PatchRecordFile, TheWriteBufferFlushesWhenFullAndOnClose) {
  DataFileObj file(1000);
  ASSERT_TRUE(file.Create(U(name_)));
  // Writes go into a buffer that is written out when full and on Close.
  ASSERT_TRUE(file.StartCommandQueue());
  for (int i = 0; i < 1100; ++i) {
    file.FillRecord(static_cast<uint8_t>('a' + i % 26));
    ASSERT_TRUE(file.Write());
  }
  // 1048576 bytes is one full buffer written out, which splits record 1048 (1048 x 1000 =
  // 1048000); the rest stays buffered.
  EXPECT_EQ(ReadFileBytes(name_).size(), 1048576u) << "one full buffer so far";
  ASSERT_TRUE(file.Close());
  const std::string bytes = ReadFileBytes(name_);
  ASSERT_EQ(bytes.size(), 1100000u);
  // Close writes the remaining 51424 bytes. The last record, i = 1099, holds 'a' + 1099 % 26 = 'a'
  // + 7 = 'h'.
  EXPECT_EQ(bytes.substr(1099000), std::string(1000, static_cast<char>('a' + 1099 % 26)));
}

TEST_F(PatchRecordFile, AnOpenOverwritesFromTheStartAndNeverTruncates) {
  WriteFileBytes(name_, Records(3, 10));
  DataFileObj file(10);
  ASSERT_TRUE(file.Open(U(name_)));
  file.FillRecord('x');
  ASSERT_TRUE(file.Write());
  ASSERT_TRUE(file.Close());
  // Write put record 0 over the A bytes, and Close left the B and C records in place.
  EXPECT_EQ(ReadFileBytes(name_), std::string(10, 'x') + Records(3, 10).substr(10));
}

TEST_F(PatchRecordFile, AFailedWriteRaisesWithTheExceptionFlag) {
  const platform::FileHandle other =
      platform::CreateFile(name_, platform::kGenericRead | platform::kGenericWrite,
                           platform::kFileShareRead | platform::kFileShareWrite, platform::kOpenExisting, 0);
  // The lock on the first record makes the write there fail.
  ASSERT_TRUE(platform::LockFile(other, 0, 10, false));
  DataFileObj file(10);
  ASSERT_TRUE(file.Open(U(name_)));
  EXPECT_FALSE(file.Write());
  // Without the flag the failed write only leaves kErrShortRecord; after SetExceptionFlag(true)
  // the same write throws.
  EXPECT_EQ(file.TakeLastError(), DBMSClass::kErrShortRecord);
  file.SetExceptionFlag(true);
  try {
    file.Write();
    ADD_FAILURE() << "no exception";
  } catch (const QEL_Exception& e) {
    EXPECT_EQ(e.Message(), U("Fatal: Error on write DataFileObj.Write " + name_));
  }
  platform::CloseHandle(other);
}

TEST_F(PatchRecordFile, KeyedOperationsAreNotSupported) {
  DataFileObj file(10);
  ASSERT_TRUE(file.Open(U(name_)));
  // Without the flag the keyed calls answer false or 0.
  EXPECT_FALSE(file.StartGroeGleich(1));
  EXPECT_EQ(file.GetFileVers(), 0);
  EXPECT_FALSE(file.Delete());
  file.SetExceptionFlag(true);
  const struct {
    const char* name;
    void (*call)(DataFileObj&);
  } calls[] = {
      {"GetFileVers", [](DataFileObj& f) { f.GetFileVers(); }},
      {"getLenMainKey", [](DataFileObj& f) { f.getLenMainKey(); }},
      {"SetFilter", [](DataFileObj& f) { f.SetFilter(1, "a", "b", 0, 1, 'A'); }},
      {"ClearFilters", [](DataFileObj& f) { f.ClearFilters(); }},
      {"StartGroeGleich", [](DataFileObj& f) { f.StartGroeGleich(1); }},
      {"Delete", [](DataFileObj& f) { f.Delete(); }},
      {"GetFileNo", [](DataFileObj& f) { f.GetFileNo(); }},
  };
  // With the flag each call throws a message built from "DataFileObj." and the call's name.
  for (const auto& c : calls) {
    try {
      c.call(file);
      ADD_FAILURE() << c.name;
    } catch (const QEL_Exception& e) {
      EXPECT_EQ(e.Message(), U(std::string("DataFileObj.") + c.name + " not supported"));
    }
  }
  // The sequential kind stays after the refused calls.
  EXPECT_EQ(file.FileKind(), rfkSequential);
}

// ---- Text files --------------------------------------------------------------

TEST_F(PatchRecordFile, TextLinesEndAtLfAreCutAndEndWithMinusSix) {
  const std::string longLine(300, 'L');
  // "zweite\n" ends at a bare LF, the "\r\n" after it gives an empty line, and "letzte" has no
  // line end but still counts, so there are 5 lines.
  WriteFileBytes(name_, "erste\r\nzweite\n\r\n" + longLine + "\r\nletzte");
  TextFileObj text;
  ASSERT_TRUE(text.Open(U(name_)));
  // Lines are held in a 255-byte record, so the 300-byte line is cut to 255.
  EXPECT_EQ(text.GetRecLength(), 255);
  EXPECT_EQ(text.GetRecCount(), 5);
  std::vector<std::string> lines;
  bool ok = text.ReadFirst();
  while (ok) {
    // The buffer is read as a C string, so it ends with a zero after the line; GetDataLength must
    // equal that length.
    lines.push_back(std::string(reinterpret_cast<const char*>(text.RecordBuffer())));
    EXPECT_EQ(text.GetDataLength(), static_cast<int32_t>(lines.back().size()));
    ok = text.ReadNext();
  }
  // Reading past the last line answers false and leaves kErrEndOfText.
  EXPECT_EQ(text.TakeLastError(), DBMSClass::kErrEndOfText);
  EXPECT_EQ(lines, (std::vector<std::string>{"erste", "zweite", "", std::string(255, 'L'), "letzte"}));
  EXPECT_EQ(text.RecordCount(), 5);
  EXPECT_EQ(text.FileKind(), rfkText);
}

TEST_F(PatchRecordFile, TextRecordsAreWrittenAsCrLfLines) {
  TextFileObj text;
  ASSERT_TRUE(text.Create(U(name_)));
  text.FillRecord(0);
  // The byte 0xE4 is written as it is, with no conversion.
  text.PutText(std::string("Zeile \xE4", 7), 0, 7);
  ASSERT_TRUE(text.Write());
  text.FillRecord(0);
  // A record of zeros is written as an empty line. The line holds the bytes up to the first zero,
  // and CRLF follows.
  ASSERT_TRUE(text.Write());
  text.FillRecord('x');
  // A record with no zero gives all 255 bytes and then CRLF.
  ASSERT_TRUE(text.Write());
  ASSERT_TRUE(text.Close());
  EXPECT_EQ(ReadFileBytes(name_), "Zeile \xE4\r\n\r\n" + std::string(255, 'x') + "\r\n");

  // A text file opened (for reading) is not written.
  TextFileObj input;
  ASSERT_TRUE(input.Open(U(name_)));
  // A file opened with Open is for reading only, so Write fails with kErrNotOpenForOutput.
  EXPECT_FALSE(input.Write());
  EXPECT_EQ(input.TakeLastError(), TextFileObj::kErrNotOpenForOutput);
}

}  // namespace
