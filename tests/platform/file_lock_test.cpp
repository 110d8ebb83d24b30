// Byte-range locks of one process: locks belong to handles, follow Windows'
// rules on one handle, and are mandatory for reads and writes through other
// handles. A wrapper over classic fcntl locks fails most of these (two
// handles of one process never conflict there), one over bare OFD locks the
// same-handle ones (OFD locks of one description merge).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/temp_dir.h"

using namespace platform;

namespace {

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("data.bin");
    qeltest::WriteFileBytes(path_, std::string(64, 'x'));
  }

  FileHandle Open() {
    FileHandle h = CreateFile(path_, kGenericRead | kGenericWrite, kFileShareRead | kFileShareWrite, kOpenExisting,
                              kFileAttributeNormal);
    EXPECT_NE(h, kInvalidFileHandle) << GetLastError();
    return h;
  }

  // Reads `count` bytes at `offset`: 0 on success, else the Windows error.
  static uint32_t ReadAt(FileHandle h, int64_t offset, uint32_t count) {
    char buffer[64];
    uint32_t got = 0;
    if (!SetFilePointer(h, offset, kFileBegin, nullptr)) return GetLastError();
    return ReadFile(h, buffer, count, &got) ? 0 : GetLastError();
  }

  static uint32_t WriteAt(FileHandle h, int64_t offset, uint32_t count) {
    std::string data(count, 'w');
    uint32_t written = 0;
    if (!SetFilePointer(h, offset, kFileBegin, nullptr)) return GetLastError();
    return WriteFile(h, data.data(), count, &written) ? 0 : GetLastError();
  }

  static uint32_t Lock(FileHandle h, uint64_t offset, uint64_t length, bool exclusive) {
    return LockFile(h, offset, length, exclusive) ? 0 : GetLastError();
  }

  static uint32_t Unlock(FileHandle h, uint64_t offset, uint64_t length) {
    return UnlockFile(h, offset, length) ? 0 : GetLastError();
  }

  qeltest::TempDir dir_;
  std::string path_;
};

TEST_F(FileLockTest, AnExclusiveLockOfOneHandleBlocksEveryOtherHandleOfTheProcess) {
  FileHandle a = Open(), b = Open(), c = Open();
  ASSERT_EQ(Lock(a, 0, 10, true), 0u);
  EXPECT_EQ(Lock(b, 5, 1, true), 33u);
  EXPECT_EQ(Lock(b, 9, 3, false), 33u);
  EXPECT_EQ(Lock(b, 10, 5, true), 0u);  // touching, not overlapping

  // Another handle of the same file opened and closed leaves a's lock alone.
  ASSERT_TRUE(CloseHandle(c));
  EXPECT_EQ(Lock(b, 5, 1, true), 33u);

  ASSERT_TRUE(CloseHandle(a));  // closing releases every lock of the handle
  EXPECT_EQ(Lock(b, 5, 1, true), 0u);
  CloseHandle(b);
}

TEST_F(FileLockTest, SameHandleRules) {
  FileHandle a = Open(), b = Open();
  ASSERT_EQ(Lock(a, 0, 10, true), 0u);
  EXPECT_EQ(Lock(a, 5, 10, true), 33u) << "an exclusive lock may not overlap one of the same handle";
  EXPECT_EQ(Lock(a, 0, 10, true), 33u);

  // Unlock must name a locked range exactly; otherwise 158 and the lock stays.
  EXPECT_EQ(Unlock(a, 0, 5), 158u);
  EXPECT_EQ(Unlock(a, 0, 11), 158u);
  EXPECT_EQ(Unlock(a, 20, 1), 158u);
  EXPECT_EQ(Lock(b, 0, 1, true), 33u);
  EXPECT_EQ(ReadAt(b, 3, 1), 33u);

  EXPECT_EQ(Unlock(a, 0, 10), 0u);
  EXPECT_EQ(Unlock(a, 0, 10), 158u) << "a lock is released once";
  EXPECT_EQ(Lock(b, 0, 10, true), 0u);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(FileLockTest, ZeroLengthAndRangesIntoTheSentinelsAreRefused) {
  FileHandle a = Open(), b = Open();
  EXPECT_EQ(Lock(a, 0, 0, true), 87u);
  EXPECT_EQ(Lock(a, 0, 0, false), 87u);
  EXPECT_EQ(Lock(a, kLockLimit - 1, 2, true), 87u);
  EXPECT_EQ(Lock(a, ~uint64_t{0} - 1, 4, true), 87u);
  // Nothing was locked by the refused requests ("0 = to the end" never reached the kernel).
  EXPECT_EQ(Lock(b, 0, 1000, true), 0u);
  // Far beyond the end of the file is fine.
  EXPECT_EQ(Lock(a, uint64_t{1} << 40, 10, true), 0u);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(FileLockTest, OverlappingAndTouchingSharedLocksOfOneHandleAreReleasedOneByOne) {
  // The kernel merges the OFD locks of one description; the handle's own list
  // must keep what is still held when one of them goes.
  FileHandle a = Open(), b = Open();
  ASSERT_EQ(Lock(a, 0, 10, false), 0u);
  ASSERT_EQ(Lock(a, 5, 10, false), 0u);   // overlaps the first
  ASSERT_EQ(Lock(a, 15, 5, false), 0u);   // touches the second
  ASSERT_EQ(Lock(a, 15, 5, false), 0u);   // the same range twice

  ASSERT_EQ(Unlock(a, 0, 10), 0u);
  EXPECT_EQ(Lock(b, 5, 1, true), 33u) << "bytes 5..9 are still held by the second lock";
  EXPECT_EQ(Lock(b, 0, 5, true), 0u);
  ASSERT_EQ(Unlock(a, 5, 10), 0u);
  EXPECT_EQ(Lock(b, 5, 10, true), 0u);
  EXPECT_EQ(Lock(b, 15, 1, true), 33u) << "the touching lock stays";

  ASSERT_EQ(Unlock(a, 15, 5), 0u);
  EXPECT_EQ(Lock(b, 15, 1, true), 33u) << "one of two equal locks stays";
  ASSERT_EQ(Unlock(a, 15, 5), 0u);
  EXPECT_EQ(Lock(b, 15, 5, true), 0u);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(FileLockTest, SharedOverOwnExclusiveNeedsTwoUnlocksExclusiveFirst) {
  FileHandle a = Open(), b = Open();
  ASSERT_EQ(Lock(a, 0, 10, true), 0u);
  ASSERT_EQ(Lock(a, 0, 10, false), 0u);  // granted: the same handle holds the exclusive lock
  EXPECT_EQ(ReadAt(b, 0, 1), 33u);
  ASSERT_EQ(Unlock(a, 0, 10), 0u);  // the exclusive one goes first
  EXPECT_EQ(ReadAt(b, 0, 1), 0u) << "only shared now: others may read";
  EXPECT_EQ(WriteAt(b, 0, 1), 33u) << "but not write";
  EXPECT_EQ(Lock(b, 0, 10, false), 0u);
  EXPECT_EQ(Lock(b, 0, 1, true), 33u);
  ASSERT_EQ(Unlock(a, 0, 10), 0u);
  ASSERT_EQ(Unlock(b, 0, 10), 0u);
  EXPECT_EQ(Lock(b, 0, 10, true), 0u);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(FileLockTest, LocksAreMandatoryForReadsWritesAndTruncation) {
  FileHandle a = Open(), b = Open();
  ASSERT_EQ(Lock(a, 10, 5, true), 0u);
  EXPECT_EQ(ReadAt(b, 12, 1), 33u);
  EXPECT_EQ(ReadAt(b, 0, 11), 33u) << "a read reaching into the range";
  EXPECT_EQ(ReadAt(b, 0, 10), 0u);
  EXPECT_EQ(ReadAt(b, 15, 10), 0u);
  EXPECT_EQ(ReadAt(a, 10, 5), 0u) << "the owner reads its range";
  EXPECT_EQ(WriteAt(a, 10, 5), 0u) << "and writes it";
  EXPECT_EQ(WriteAt(b, 14, 1), 33u);
  EXPECT_EQ(WriteAt(b, 0, 10), 0u);

  ASSERT_EQ(Lock(a, 20, 5, false), 0u);
  EXPECT_EQ(ReadAt(b, 20, 5), 0u) << "a shared lock lets others read";
  EXPECT_EQ(WriteAt(b, 22, 1), 33u) << "but not write";
  EXPECT_EQ(WriteAt(a, 22, 1), 33u) << "not even its owner";

  // A refused transfer moves nothing: the bytes are as they were.
  char byte = 0;
  uint32_t got = 0;
  ASSERT_TRUE(SetFilePointer(a, 14, kFileBegin, nullptr));
  ASSERT_TRUE(ReadFile(a, &byte, 1, &got));
  EXPECT_EQ(byte, 'w');

  // Truncation through another handle that would cut a locked range.
  ASSERT_TRUE(SetFilePointer(b, 12, kFileBegin, nullptr));
  EXPECT_FALSE(SetEndOfFile(b));
  EXPECT_EQ(GetLastError(), 33u);
  int64_t size = 0;
  ASSERT_TRUE(GetFileSize(b, &size));
  EXPECT_EQ(size, 64);
  ASSERT_TRUE(SetFilePointer(b, 40, kFileBegin, nullptr));
  EXPECT_TRUE(SetEndOfFile(b));
  ASSERT_TRUE(GetFileSize(b, &size));
  EXPECT_EQ(size, 40);
  CloseHandle(a);
  EXPECT_EQ(ReadAt(b, 12, 1), 0u);
  CloseHandle(b);
}

TEST_F(FileLockTest, AFailedLockTakesNothing) {
  FileHandle a = Open(), b = Open(), c = Open();
  ASSERT_EQ(Lock(b, 8, 1, true), 0u);
  ASSERT_EQ(Lock(a, 2, 2, true), 0u);
  // a's shared request is applied around its own exclusive bytes in pieces;
  // the piece over byte 8 fails and the pieces before it must be undone.
  EXPECT_EQ(Lock(a, 0, 20, false), 33u);
  EXPECT_EQ(Lock(c, 0, 2, true), 0u);
  EXPECT_EQ(Lock(c, 4, 4, true), 0u);
  EXPECT_EQ(Lock(c, 9, 11, true), 0u);
  EXPECT_EQ(Lock(c, 2, 1, true), 33u) << "a's exclusive lock is untouched";
  EXPECT_EQ(Unlock(a, 0, 20), 158u) << "the refused lock is not recorded";
  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(c);
}

TEST_F(FileLockTest, StaleAndUnknownHandlesFailWithInvalidHandle) {
  FileHandle a = Open();
  ASSERT_TRUE(CloseHandle(a));
  FileHandle b = Open();  // may reuse the slot, never the number
  EXPECT_NE(a, b);
  char buffer[4];
  uint32_t got = 0;
  EXPECT_FALSE(ReadFile(a, buffer, 4, &got));
  EXPECT_EQ(GetLastError(), 6u);
  EXPECT_FALSE(CloseHandle(a));
  EXPECT_EQ(GetLastError(), 6u);
  EXPECT_FALSE(LockFile(kInvalidFileHandle, 0, 1, true));
  EXPECT_EQ(GetLastError(), 6u);
  EXPECT_FALSE(LockFile(0, 0, 1, true));
  EXPECT_EQ(GetLastError(), 6u);
  EXPECT_TRUE(ReadFile(b, buffer, 4, &got));
  CloseHandle(b);
}

TEST_F(FileLockTest, ThreadsShareTheHandleTable) {
  // Eight threads open, lock, write, unlock and close at once; each owns a
  // range of its own, and one shared byte is locked exclusively in turn.
  std::atomic<int> failures{0}, shared_wins{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        FileHandle h = CreateFile(path_, kGenericRead | kGenericWrite, kFileShareRead | kFileShareWrite,
                                  kOpenExisting, kFileAttributeNormal);
        if (h == kInvalidFileHandle) {
          ++failures;
          continue;
        }
        if (!LockFile(h, 100 + t * 10, 10, true) || WriteAt(h, 100 + t * 10, 10) != 0 ||
            !UnlockFile(h, 100 + t * 10, 10))
          ++failures;
        if (LockFile(h, 50, 1, true)) {
          ++shared_wins;
          UnlockFile(h, 50, 1);
        } else if (GetLastError() != 33) {
          ++failures;
        }
        if (!CloseHandle(h)) ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(shared_wins.load(), 0);
}

}  // namespace

TEST_F(FileLockTest, AHandleWithoutTheMandatoryCheckIgnoresOthersLocksButNotItsOwnSharedOnes) {
  FileHandle a = Open(), b = Open();
  ASSERT_EQ(Lock(a, 10, 5, true), 0u);
  ASSERT_TRUE(SetMandatoryLockCheck(b, false));
  EXPECT_EQ(ReadAt(b, 12, 1), 0u) << "no probe: the transfer goes through";
  EXPECT_EQ(WriteAt(b, 14, 1), 0u);
  ASSERT_EQ(Lock(b, 30, 5, false), 0u);
  EXPECT_EQ(WriteAt(b, 31, 1), 33u) << "a range it holds only shared still blocks its own writes";
  EXPECT_EQ(ReadAt(a, 12, 1), 0u);
  EXPECT_EQ(WriteAt(a, 32, 1), 33u) << "the other handle keeps its check";

  ASSERT_TRUE(SetMandatoryLockCheck(b, true));
  EXPECT_EQ(ReadAt(b, 12, 1), 33u) << "switched on again, the probe is back";
  EXPECT_EQ(WriteAt(b, 14, 1), 33u);
  EXPECT_FALSE(SetMandatoryLockCheck(kInvalidFileHandle, false));
  CloseHandle(a);
  CloseHandle(b);
}
