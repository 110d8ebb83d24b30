// cWin32File: locks recorded and released, retry periods on the scaled clock,
// reads and writes, positions, the class functions; and the same rules
// against a second process (helpers/win32file_peer).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/files/cWin32File.h"
#include "core/text/codec.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/time_scale.h"

namespace {

const std::string kPeer = std::string(QEL_TEST_HELPER_DIR) + "/win32file_peer";

double CpuMs() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

class Win32FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("data.bin");
    qeltest::WriteFileBytes(path_, "0123456789");
    name_ = Utf8ToUnicode(path_);
  }
  qeltest::TempDir dir_;
  std::string path_;
  String name_;
};

TEST_F(Win32FileTest, CloseReleasesEveryRecordedLock) {
  cWin32File a, b;
  a.OpenReadWrite(name_, 0);
  b.OpenReadWrite(name_, 0);
  a.Lock(0, 2, -1);
  a.Lock(8, 2, -1);
  a.Lock(4, 2, -1);
  EXPECT_EQ(a.FileName(), name_);
  for (int64_t start : {0, 4, 8}) EXPECT_THROW(b.Lock(start, 1, -1), EWin32FileLock);

  // An unlock that names no recorded range raises 158 and leaves the lock.
  try {
    a.Unlock(0, 1);
    ADD_FAILURE() << "no exception";
  } catch (const EWin32FileUnLock& e) {
    EXPECT_EQ(e.ErrNo(), 158u);
  }
  EXPECT_THROW(b.Lock(0, 1, -1), EWin32FileLock);

  a.Close();
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(a.FileName(), name_) << "the name is kept after closing";
  for (int64_t start : {0, 4, 8}) b.Lock(start, 2, -1);
  b.Unlock(4, 2);
  b.Lock(4, 2, -1);
}

TEST_F(Win32FileTest, ReadsWritesAndPositions) {
  cWin32File f;
  f.CreateFile(name_);
  f.WriteAnsi(u"Grüße");
  f.WriteInt32(-2);
  f.WriteAnsi(u"");
  f.AppendAnsi(u"\u20ac");
  EXPECT_EQ(f.FileSize(), 10u);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.Seek(0, 0), 0u);
  EXPECT_EQ(f.ReadAnsiString(5), "Gr\xFC\xDF" "e");
  EXPECT_EQ(f.ReadInt32(), -2);
  EXPECT_EQ(f.FilePos(), 9u);
  EXPECT_EQ(f.ReadAnsiString(1), "\x80");
  EXPECT_EQ(f.ReadAnsiString(0), "");
  EXPECT_EQ(qeltest::ReadFileBytes(path_), std::string("Gr\xFC\xDF" "e\xFE\xFF\xFF\xFF\x80"));

  // A read at the end that need not be complete answers what it got.
  char buffer[10];
  uint32_t readed = 99;
  f.Seek(-4, 2);
  f.Read(buffer, 10, readed, false);
  EXPECT_EQ(readed, 4u);
  try {
    f.Seek(-4, 2);
    f.Read(buffer, 10);
    ADD_FAILURE() << "no exception";
  } catch (const EWin32FileRead& e) {
    EXPECT_NE(std::string(e.what()).find("BufSize 10 Readed 4"), std::string::npos) << e.what();
  }

  f.truncateAtPos(3);
  EXPECT_EQ(f.FileSize64(), 3);
  EXPECT_EQ(f.FilePos64(), 3);

  // At 4 GiB and beyond the 32-bit forms give up; the 64-bit forms work.
  f.truncateAtPos((int64_t{4} << 30) + 7);
  EXPECT_EQ(f.FileSize64(), (int64_t{4} << 30) + 7);
  EXPECT_EQ(f.FileSize(), 7u) << "the low 32 bits";
  f.Seek(0, 0);
  EXPECT_THROW(f.Seek(0, 2), EWin32FileSeek);
  EXPECT_EQ(f.FilePos(), 0u) << "a failed seek does not move";
  int64_t pos = -7;
  f.Seek(pos, 2);
  EXPECT_EQ(pos, int64_t{4} << 30);
  f.Close();
}

TEST_F(Win32FileTest, TemporaryFilesAndTheClassFunctions) {
  cWin32File temp;
  temp.CreateTempFile(true);
  std::string temp_path = UnicodeToUtf8(temp.FileName());
  EXPECT_EQ(temp_path.rfind(platform::GetTempPath() + "qel", 0), 0u) << temp_path;
  temp.Write("abc", 3);
  EXPECT_EQ(cWin32File::GetFileSize64(temp.FileName(), true), 3) << "attributes need no open";
  EXPECT_THROW(cWin32File::GetFileSize(temp.FileName()), EWin32FileIsLocked) << "held without sharing";
  temp.Close();
  struct stat st;
  EXPECT_NE(::stat(temp_path.c_str(), &st), 0) << "erased on close";

  cWin32File kept;
  kept.CreateTempFile(false);
  kept.Close();
  EXPECT_EQ(::stat(UnicodeToUtf8(kept.FileName()).c_str(), &st), 0);
  EXPECT_TRUE(cWin32File::DeleteFile(kept.FileName()));

  EXPECT_EQ(cWin32File::GetFileSize(name_), 10u);
  EXPECT_EQ(cWin32File::GetFileSize64(name_, false), 10);
  String missing = Utf8ToUnicode(dir_.file("missing"));
  EXPECT_EQ(cWin32File::GetFileSize64(missing, true), -1);
  EXPECT_THROW(cWin32File::GetFileSize64(missing, false), EWin32FileOpen);
  EXPECT_THROW(cWin32File::GetFileSize(missing), EWin32FileOpen);

  EXPECT_FALSE(cWin32File::DeleteFile(missing));
  EXPECT_FALSE(DeleteFileSafe(missing));
  EXPECT_TRUE(Win32DeleteFile(name_));
  EXPECT_NE(::stat(path_.c_str(), &st), 0);
}

TEST_F(Win32FileTest, DeleteOfAFileHeldWithoutDeleteSharingAnswersFalseAfterItsRetryPeriod) {
  qeltest::ScopedTimeScale fast(0.001);  // the 2000 ms retry period passes in 2 ms
  cWin32File holder;
  holder.OpenReadWrite(name_, 0);
  EXPECT_FALSE(cWin32File::DeleteFile(name_));
  EXPECT_EQ(qeltest::ReadFileBytes(path_), "0123456789");
  holder.Close();
  EXPECT_TRUE(cWin32File::DeleteFile(name_));
}

TEST_F(Win32FileTest, AnOpenRetriesForItsTimeOutOnTheScaledClockWithoutSpinning) {
  qeltest::ScopedTimeScale fast(0.001);
  cWin32File holder, waiter;
  holder.CreateFile(name_);
  uint64_t start_ticks = platform::TickCount64();
  auto start = std::chrono::steady_clock::now();
  double cpu_start = CpuMs();
  EXPECT_THROW(waiter.OpenRead(name_, 60000), EWin32FileIsLocked);
  double real_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  double cpu_ms = CpuMs() - cpu_start;
  EXPECT_GE(platform::TickCount64() - start_ticks, 60000u) << "the whole period of the clock passed";
  EXPECT_LT(real_ms, 5000.0);
  EXPECT_LT(cpu_ms, real_ms * 0.5 + 5.0);
  std::printf("open waited 60000 ms of the scaled clock in %.1f ms real, %.1f ms CPU\n", real_ms, cpu_ms);

  // A time-out of -1 tries once.
  start = std::chrono::steady_clock::now();
  EXPECT_THROW(waiter.OpenRead(name_, -1), EWin32FileIsLocked);
  EXPECT_THROW(waiter.CreateFile(name_), EWin32FileIsLocked);
  EXPECT_FALSE(waiter.IsOpen());
}

// ---- Against a second process ------------------------------------------------

TEST_F(Win32FileTest, AWaitingLockUsesLittleCpuAndGivesUpAfterItsPeriod) {
  qeltest::PeerProcess peer(kPeer);
  ASSERT_EQ(peer.Ask("scale 0.001"), "OK");
  cWin32File holder;
  holder.OpenReadWrite(name_, 0);
  holder.Lock(2, 2002, -1);
  ASSERT_EQ(peer.Ask("openrw " + path_ + " 0").substr(0, 2), "OK");

  // 60000 ms of the peer's clock: 60 ms of real time.
  auto words = qeltest::SplitWords(peer.Ask("lock 2 2002 60000"));
  ASSERT_EQ(words.size(), 5u);
  EXPECT_EQ(words[0], "ERR");
  EXPECT_EQ(words[1], "EWin32FileLock");
  EXPECT_EQ(words[2], "33");
  double real_ms = std::stod(words[3]), cpu_ms = std::stod(words[4]);
  EXPECT_GE(real_ms, 55.0);
  EXPECT_LT(real_ms, 5000.0);
  EXPECT_LE(cpu_ms, real_ms * 0.5 + 5.0);
  std::printf("peer waited for a lock 60000 ms of its clock: %.0f ms real, %.0f ms CPU\n", real_ms, cpu_ms);
}

// The waiter keeps trying while the lock is held and has it once the holder
// lets go, long before its own time-out (60000 ms: a minute of real time, so
// that a busy machine cannot make it give up). No timing of the hold itself:
// the order of events is awaited.
TEST_F(Win32FileTest, AWaiterGetsTheLockSoonAfterTheHolderLetsGo) {
  qeltest::PeerProcess peer(kPeer);
  cWin32File holder;
  holder.OpenReadWrite(name_, 0);
  holder.Lock(0, 10, -1);
  ASSERT_EQ(peer.Ask("openrw " + path_ + " 0").substr(0, 2), "OK");
  // The peer finds it held ...
  EXPECT_EQ(qeltest::SplitWords(peer.Ask("lock 5 1 -1")).at(0), "ERR");
  // ... waits for it without an answer while it stays held ...
  ASSERT_TRUE(peer.Send("lock 5 1 60000"));
  EXPECT_EQ(peer.Receive(100), "") << "the waiter got a lock that was held";
  // ... and has it after the release, well before its time-out.
  holder.Unlock(0, 10);
  auto words = qeltest::SplitWords(peer.ReadAnswer("lock"));
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], "OK");
  EXPECT_LT(std::stod(words[1]), 30000.0);
  EXPECT_THROW(holder.Lock(5, 1, -1), EWin32FileLock);
}

TEST_F(Win32FileTest, AFileHeldWithoutSharingByAnotherProcess) {
  qeltest::PeerProcess peer(kPeer);
  ASSERT_EQ(peer.Ask("create " + path_).substr(0, 2), "OK");  // CreateFile: empties it, no sharing
  cWin32File other;
  EXPECT_THROW(other.OpenRead(name_, -1), EWin32FileIsLocked);
  EXPECT_THROW(other.CreateFile(name_), EWin32FileIsLocked);
  {
    qeltest::ScopedTimeScale fast(0.001);
    EXPECT_FALSE(cWin32File::DeleteFile(name_));
  }
  ASSERT_EQ(peer.Ask("close").substr(0, 2), "OK");
  other.OpenRead(name_, -1);
  EXPECT_EQ(other.FileSize(), 0u);
}

}  // namespace
