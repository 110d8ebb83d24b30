// Every failure kind of cWin32File: the exception class and the exact message
// ("<text> Datei: <file> Lasterror <n>").
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

#include "core/files/cWin32File.h"
#include "core/text/codec.h"
#include "platform/file.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// What a call raised: the exception's class name, its message and its error number. err_no stays 0
// when the exception is not an EWin32, and the class name "nothing" marks a call that raised
// nothing.
struct Raised {
  std::string class_name;
  std::string message;
  uint32_t err_no = 0;
};

// The EWin32 handler must stay ahead of the Exception handler: every EWin32 is also caught as
// Exception, so the other order would lose the error number. Anything not derived from Exception
// passes through and fails the test.
Raised Catch(const std::function<void()>& f) {
  try {
    f();
  } catch (const EWin32& e) {
    return {e.ClassName(), e.what(), e.ErrNo()};
  } catch (const Exception& e) {
    return {e.ClassName(), e.what(), 0};
  }
  return {"nothing", "", 0};
}

class Win32FileExceptionTest : public ::testing::Test {
 protected:
  // Every test starts from a fresh ten-byte data.bin. path_ keeps the UTF-8 form for messages and
  // file helpers, and name_ keeps the String form the file class takes.
  void SetUp() override {
    path_ = dir_.file("data.bin");
    qeltest::WriteFileBytes(path_, "0123456789");
    name_ = Utf8ToUnicode(path_);
  }
  qeltest::TempDir dir_;
  std::string path_;
  String name_;
};

TEST_F(Win32FileExceptionTest, ClassAndMessageOfEachFailureKind) {
  // Common tail of every message that names data.bin; each case appends its own error number.
  const std::string d = " Datei: " + path_ + " Lasterror ";
  // These handles are prepared before any case runs and are shared by all of them. holder locks
  // bytes 5 and 6, reader and writer open data.bin with read and write sharing, and open_one holds
  // own.bin.
  cWin32File open_one, holder, reader, writer;
  holder.OpenReadWrite(name_, 0);
  holder.Lock(5, 2, -1);
  const uint32_t share = platform::kFileShareRead | platform::kFileShareWrite;
  reader.OpenExtended(name_, platform::kOpenExisting, platform::kGenericRead, share, platform::kFileAttributeNormal, -1);
  writer.OpenExtended(name_, platform::kOpenExisting, platform::kGenericWrite, share, platform::kFileAttributeNormal,
                      -1);
  // own.bin stays open for the rest of the test. The already-open cases therefore fail on
  // open_one, and the sharing case on a second object finds the file held.
  open_one.CreateFile(Utf8ToUnicode(dir_.file("own.bin")));
  open_one.Write("abc", 3);
  String missing = Utf8ToUnicode(dir_.file("missing.bin"));
  String no_folder = Utf8ToUnicode(dir_.file("none/x.bin"));
  // closed is only ever the target of failing calls, and the check after the loop relies on that.
  cWin32File closed;
  cWin32File exclusive;

  struct Case {
    const char* what;
    std::function<void()> action;
    const char* class_name;
    std::string message;
    uint32_t err_no;
  };
  // CreateTempFile takes no name, so its already-open message names own.bin, the file the object
  // holds. The other already-open cases name the file passed in.
  const std::string own = dir_.file("own.bin");
  const std::string od = " Datei: " + own + " Lasterror ";
  // The cases run in this order and share file positions, so every read or write seeks first. The
  // numbers follow from the ten bytes and holder's lock on 5..6. Reading four bytes from 4 covers
  // 4..7, writing at 6 hits the lock, and truncating at 2 cuts it. Reading four bytes from 8 gets
  // only two, hence "Readed 2".
  const Case cases[] = {
      {"create on an open object", [&] { open_one.CreateFile(name_); }, "EWin32FileAlreadyOpen",
       "Datei ist bereits geöffnet" + d + "0", 0},
      {"open on an open object", [&] { open_one.OpenRead(name_, 0); }, "EWin32FileAlreadyOpen",
       "Datei ist bereits geöffnet" + d + "0", 0},
      {"temporary file on an open object", [&] { open_one.CreateTempFile(true); }, "EWin32FileAlreadyOpen",
       "Datei ist bereits geöffnet" + od + "0", 0},
      {"read on a closed object", [&] { closed.ReadInt32(); }, "EWin32FileNotOpen",
       "Datei ist nicht geöffnet Datei: Unknownfile Lasterror 6", 6},
      {"close of a closed object", [&] { closed.Close(); }, "EWin32FileNotOpen",
       "Datei ist nicht geöffnet Datei: Unknownfile Lasterror 6", 6},
      {"open of a missing file", [&] { closed.OpenRead(missing, -1); }, "EWin32FileOpen",
       "Datei kann nicht geöffnet werden Datei: " + dir_.file("missing.bin") + " Lasterror 2", 2},
      {"open in a missing folder", [&] { closed.OpenReadWrite(no_folder, -1); }, "EWin32FileOpen",
       "Datei kann nicht geöffnet werden Datei: " + dir_.file("none/x.bin") + " Lasterror 3", 3},
      {"open of a folder", [&] { closed.OpenRead(Utf8ToUnicode(dir_.path()), -1); }, "EWin32FileAccessDenied",
       "Datei kann nicht geöffnet werden Datei: " + dir_.path() + " Lasterror 5", 5},
      {"open refused by sharing", [&] { closed.OpenRead(Utf8ToUnicode(own), -1); }, "EWin32FileIsLocked",
       "Datei kann nicht geöffnet werden" + od + "32", 32},
      {"create in a missing folder", [&] { closed.CreateFile(no_folder); }, "EWin32FileCreate",
       "Datei kann nicht erzeugt werden Datei: " + dir_.file("none/x.bin") + " Lasterror 3", 3},
      {"create refused by sharing", [&] { closed.CreateFile(name_); }, "EWin32FileIsLocked",
       "Datei kann nicht erzeugt werden" + d + "32", 32},
      {"lock of a range another handle holds", [&] { reader.Lock(6, 1, -1); }, "EWin32FileLock",
       "Datei kann nicht gelockt werden. Start 6 Laenge 1" + d + "33", 33},
      {"lock overlapping the object's own lock", [&] { holder.Lock(4, 2, -1); }, "EWin32FileLock",
       "Datei kann nicht gelockt werden. Start 4 Laenge 2" + d + "33", 33},
      {"unlock of a range never locked", [&] { holder.Unlock(5, 1); }, "EWin32FileUnLock",
       "Datei kann nicht geunlockt werden. Start 5 Laenge 1" + d + "158", 158},
      {"write into another handle's lock", [&] { writer.Seek(6, 0), writer.Write("x", 1); }, "EWin32FileWriteLock",
       "Fehler beim Schreiben der Daten da Datei gelockt ist" + d + "33", 33},
      {"write without write access", [&] { reader.Seek(0, 0), reader.Write("abc", 3); }, "EWin32FileWrite",
       "Fehler beim Schreiben der Daten. BufSize 3" + d + "5", 5},
      {"read of another handle's lock", [&] { reader.Seek(4, 0), reader.ReadInt32(); }, "EWin32FileReadLock",
       "Fehler beim Lesen der Daten da Datei gelockt ist" + d + "33", 33},
      {"read without read access", [&] { writer.Seek(0, 0), writer.ReadInt32(); }, "EWin32FileRead",
       "Fehler beim Lesen der Daten. BufSize 4" + d + "5", 5},
      {"read past the end", [&] { reader.Seek(8, 0), reader.ReadAnsiString(4); }, "EWin32FileRead",
       "Es konnten nicht alle Daten gelesen werden. BufSize 4 Readed 2" + d + "38", 38},
      {"seek before the start", [&] { reader.Seek(-1, 0); }, "EWin32FileSeek",
       "Fehler bei Seek. DistanceToMove -1 MoveMethod 0" + d + "131", 131},
      {"64-bit seek before the start", [&] { int64_t p = -50; reader.Seek(p, 1); }, "EWin32FileSeek",
       "Fehler bei Seek (QuadWord). DistanceToMove -50 MoveMethod 1" + d + "131", 131},
      {"seek with an unknown method", [&] { reader.Seek(0, 7); }, "EWin32FileSeek",
       "Fehler bei Seek. DistanceToMove 0 MoveMethod 7" + d + "87", 87},
      {"truncation that cuts another handle's lock", [&] { writer.truncateAtPos(2); }, "EWin32FileTruncateAtPos",
       "Fehler beim Abschneiden der Datei: 2" + d + "33", 33},
      {"lock with a negative start", [&] { reader.Lock(-1, 2, -1); }, "ERangeError", "Range check error", 0},
  };
  // Each mismatch is reported with the case's label, so one wrong case does not hide the others.
  for (const Case& c : cases) {
    Raised raised = Catch(c.action);
    EXPECT_EQ(raised.class_name, c.class_name) << c.what;
    EXPECT_EQ(raised.message, c.message) << c.what;
    EXPECT_EQ(raised.err_no, c.err_no) << c.what;
  }
  EXPECT_FALSE(closed.IsOpen()) << "no failed open leaves the object open";
  // Unlocking 0..1 is refused with the never-locked number, so Lock(-1, 2, -1) raised its range
  // error before taking any lock over byte 0.
  EXPECT_EQ(Catch([&] { reader.Unlock(0, 2); }).err_no, 158u) << "the refused negative lock was not taken";
}

// /dev/full opens normally but every write to it fails, which gives the write failure with that
// path in the message.
TEST_F(Win32FileExceptionTest, WriteFailureOnAFullDevice) {
  cWin32File full;
  full.OpenWrite(u"/dev/full", 0);
  Raised raised = Catch([&] { full.Write("abc", 3); });
  EXPECT_EQ(raised.class_name, "EWin32FileWrite");
  EXPECT_EQ(raised.message, "Fehler beim Schreiben der Daten. BufSize 3 Datei: /dev/full Lasterror 112");
}

TEST_F(Win32FileExceptionTest, TheTreeLetsAHandlerOfABaseCatchItsSubclasses) {
  cWin32File holder, other;
  // The file is created without sharing, so every OpenRead by other below is refused and other
  // stays closed.
  holder.CreateFile(name_);
  // Caught as EWin32FileCreate (and EWin32FileOpen, EWin32File, EWin32, Exception).
  EXPECT_THROW(other.OpenRead(name_, -1), EWin32FileCreate);
  EXPECT_THROW(other.OpenRead(name_, -1), EWin32FileOpen);
  // The refused open is also caught as EWin32FileAccessDenied, a type the comment above does not
  // list.
  EXPECT_THROW(other.OpenRead(name_, -1), EWin32FileAccessDenied);
  EXPECT_THROW(other.OpenRead(name_, -1), Exception);
  // other never opened, so the read raises the not-open failure.
  EXPECT_THROW(other.ReadInt32(), EWin32File);
  // holder holds no lock at 0, so the unlock is refused.
  EXPECT_THROW(holder.Unlock(0, 1), EWin32);

  // The two-argument form appends " Lasterror <n>" to the text.
  EWin32 plain(u"Fehler", 12345);
  EXPECT_EQ(plain.Message(), u"Fehler Lasterror 12345");
  // A known number gives a text, and an unknown one gives an empty string.
  EXPECT_EQ(EWin32::getWin32ErrMsg(32),
            u"Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird.");
  EXPECT_EQ(EWin32::getWin32ErrMsg(999999), u"");
  // The one-argument form takes its number from the last error set here, but it adds no Lasterror
  // suffix to the message.
  platform::SetLastError(87);
  EXPECT_EQ(EWin32(u"x").ErrNo(), 87u);
  EXPECT_EQ(EWin32(u"x").Message(), u"x");
}

}  // namespace
