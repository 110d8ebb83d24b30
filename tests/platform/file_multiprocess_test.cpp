// Share modes and locks between two processes. The peer (helpers/file_peer)
// is process A; this test is process B. Each of these fails for a plain
// POSIX wrapper: advisory locks never refuse a read, classic fcntl locks are
// dropped when A closes any other descriptor of the file, open(O_TRUNC)
// empties a file in use, and unlink/rename ignore who holds a file.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/file.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/temp_dir.h"

using namespace platform;

namespace {

const std::string kPeer = std::string(QEL_TEST_HELPER_DIR) + "/file_peer";

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

class FileMultiProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("shared.dat");
    qeltest::WriteFileBytes(path_, "0123456789ABCDEFGHIJ");
  }

  // Opens the file in the peer (read/write, sharing read and write) and answers its handle.
  std::string PeerOpen(qeltest::PeerProcess& peer, const std::string& share = "3") {
    std::string answer = peer.Ask("open " + path_ + " c0000000 " + share + " 3");
    auto words = qeltest::SplitWords(answer);
    EXPECT_EQ(words.size(), 2u) << answer;
    EXPECT_EQ(words.at(0), "OK") << answer;
    return words.size() == 2 ? words[1] : "0";
  }

  FileHandle OpenHere() {
    FileHandle h = CreateFile(path_, kGenericRead | kGenericWrite, kFileShareRead | kFileShareWrite, kOpenExisting,
                              kFileAttributeNormal);
    EXPECT_NE(h, kInvalidFileHandle) << GetLastError();
    return h;
  }

  static uint32_t ReadAt(FileHandle h, int64_t offset, uint32_t count, std::string* data = nullptr) {
    char buffer[64];
    uint32_t got = 0;
    if (!SetFilePointer(h, offset, kFileBegin, nullptr)) return GetLastError();
    if (!ReadFile(h, buffer, count, &got)) return GetLastError();
    if (data != nullptr) data->assign(buffer, got);
    return 0;
  }

  qeltest::TempDir dir_;
  std::string path_;
};

TEST_F(FileMultiProcessTest, ReadOfAByteAnotherProcessLockedFailsUntilItsHandleCloses) {
  qeltest::PeerProcess a(kPeer);
  std::string ha = PeerOpen(a);
  ASSERT_EQ(a.Ask("lock " + ha + " 5 5 x"), "OK");

  FileHandle b = OpenHere();
  std::string data;
  EXPECT_EQ(ReadAt(b, 7, 1), 33u);
  EXPECT_EQ(ReadAt(b, 0, 5, &data), 0u);
  EXPECT_EQ(data, "01234");
  EXPECT_EQ(ReadAt(b, 10, 5, &data), 0u);
  EXPECT_EQ(data, "ABCDE");
  EXPECT_FALSE(LockFile(b, 9, 1, false));
  EXPECT_EQ(GetLastError(), 33u);
  // The owner reads its own range.
  EXPECT_EQ(a.Ask("read " + ha + " 7 1"), "OK 1 " + HexOf("7"));

  ASSERT_EQ(a.Ask("close " + ha), "OK");
  EXPECT_EQ(ReadAt(b, 7, 1, &data), 0u);
  EXPECT_EQ(data, "7");
  CloseHandle(b);
}

TEST_F(FileMultiProcessTest, WritesAreRefusedOverAnotherProcessesSharedLock) {
  qeltest::PeerProcess a(kPeer);
  std::string ha = PeerOpen(a);
  ASSERT_EQ(a.Ask("lock " + ha + " 753 1 s"), "OK");  // a reader's byte on an index header
  FileHandle b = OpenHere();
  EXPECT_TRUE(LockFile(b, 753, 1, false)) << "shared locks of two processes coexist";
  EXPECT_FALSE(LockFile(b, 2, 2002, true)) << "a writer waits for every reader";
  EXPECT_EQ(GetLastError(), 33u);
  ASSERT_TRUE(UnlockFile(b, 753, 1));
  ASSERT_TRUE(SetFilePointer(b, 753, kFileBegin, nullptr));
  uint32_t written = 0;
  EXPECT_FALSE(WriteFile(b, "x", 1, &written));
  EXPECT_EQ(GetLastError(), 33u);
  ASSERT_EQ(a.Ask("unlock " + ha + " 753 1"), "OK");
  EXPECT_TRUE(LockFile(b, 2, 2002, true));
  EXPECT_EQ(a.Ask("read " + ha + " 2 1"), "ERR 33");
  CloseHandle(b);
}

TEST_F(FileMultiProcessTest, ALockSurvivesTheClosingOfOtherDescriptorsOfTheFile) {
  qeltest::PeerProcess a(kPeer);
  std::string ha = PeerOpen(a);
  ASSERT_EQ(a.Ask("lock " + ha + " 0 10 x"), "OK");
  // A opens and closes the same file again, through this layer and through
  // a bare POSIX descriptor (which would drop a classic fcntl lock).
  std::string second = PeerOpen(a);
  ASSERT_EQ(a.Ask("close " + second), "OK");
  ASSERT_EQ(a.Ask("rawopenclose " + path_), "OK");

  FileHandle b = OpenHere();
  EXPECT_EQ(ReadAt(b, 3, 1), 33u);
  EXPECT_FALSE(LockFile(b, 3, 1, true));
  EXPECT_EQ(GetLastError(), 33u);
  CloseHandle(b);
}

TEST_F(FileMultiProcessTest, KillingTheHolderReleasesItsLocksAtOnce) {
  qeltest::PeerProcess a(kPeer);
  std::string ha = PeerOpen(a, "0");  // no sharing either
  ASSERT_EQ(a.Ask("lock " + ha + " 0 10 x"), "OK");
  EXPECT_EQ(CreateFile(path_, kGenericRead, kFileShareRead | kFileShareWrite, kOpenExisting, kFileAttributeNormal),
            kInvalidFileHandle);
  EXPECT_EQ(GetLastError(), 32u);

  a.Kill();
  auto start = std::chrono::steady_clock::now();
  FileHandle b = OpenHere();
  ASSERT_NE(b, kInvalidFileHandle);
  EXPECT_TRUE(LockFile(b, 0, 10, true)) << GetLastError();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  CloseHandle(b);
}

TEST_F(FileMultiProcessTest, CreateAlwaysOfAFileHeldWithoutSharingFailsAndKeepsIt) {
  qeltest::PeerProcess a(kPeer);
  PeerOpen(a, "0");
  for (uint32_t share : {0u, kFileShareRead | kFileShareWrite | kFileShareDelete}) {
    EXPECT_EQ(CreateFile(path_, kGenericRead | kGenericWrite, share, kCreateAlways, kFileAttributeNormal),
              kInvalidFileHandle);
    EXPECT_EQ(GetLastError(), 32u);
  }
  EXPECT_EQ(qeltest::ReadFileBytes(path_), "0123456789ABCDEFGHIJ");
}

TEST_F(FileMultiProcessTest, DeleteAndRenameOfAFileHeldWithoutDeleteSharingFail) {
  qeltest::PeerProcess a(kPeer);
  std::string ha = PeerOpen(a, "3");  // read and write shared, delete not
  std::string target = dir_.file("renamed.dat");
  EXPECT_FALSE(DeleteFile(path_));
  EXPECT_EQ(GetLastError(), 32u);
  EXPECT_FALSE(MoveFile(path_, target));
  EXPECT_EQ(GetLastError(), 32u);
  EXPECT_EQ(qeltest::ReadFileBytes(path_), "0123456789ABCDEFGHIJ");

  // Once A shares delete access, B may rename it; A's handle keeps working.
  ASSERT_EQ(a.Ask("close " + ha), "OK");
  ha = PeerOpen(a, "7");
  EXPECT_TRUE(MoveFile(path_, target)) << GetLastError();
  EXPECT_EQ(a.Ask("read " + ha + " 0 2"), "OK 2 " + HexOf("01"));
  // And the reverse: B holds the file without delete sharing, A may not delete it.
  FileHandle b = CreateFile(target, kGenericRead, kFileShareRead | kFileShareWrite, kOpenExisting,
                            kFileAttributeNormal);
  ASSERT_NE(b, kInvalidFileHandle) << GetLastError();
  EXPECT_EQ(a.Ask("delete " + target), "ERR 32");
  CloseHandle(b);
  EXPECT_EQ(a.Ask("close " + ha), "OK");
  EXPECT_EQ(a.Ask("delete " + target), "OK");
}

}  // namespace
