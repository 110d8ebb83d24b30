// Share modes, dispositions, delete and rename in one process (the same rules
// hold between processes; see file_multiprocess_test.cpp).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>
#include <string>

#include "platform/file.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/temp_dir.h"

using namespace platform;

namespace {

// These one- and two-letter aliases keep each case table row on a single line.
constexpr uint32_t R = kGenericRead, W = kGenericWrite, D = kDeleteAccess;
constexpr uint32_t SR = kFileShareRead, SW = kFileShareWrite, SD = kFileShareDelete;

// Each test gets a fresh temporary folder and f.dat holding "keep me", which is 7 bytes; the size
// and position checks below rely on that length.
class FileShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("f.dat");
    qeltest::WriteFileBytes(path_, "keep me");
  }
  qeltest::TempDir dir_;
  std::string path_;
};

// Each row opens the file twice. The second open is allowed only when each handle's share mode
// covers the other's access. For example, with R|W shared SR|SW first and R shared SR second, the
// first handle writes while the second denies writing, so the second open is refused.
TEST_F(FileShareTest, SecondOpenFollowsTheShareModesOfBoth) {
  struct Case {
    uint32_t access1, share1, access2, share2;
    bool allowed;
  };
  const Case cases[] = {
      {R, SR, R, SR, true},
      {R, SR, W, SR | SW, false},          // the first does not share writing
      {R, SR | SW, W, SR | SW, true},
      {R | W, 0, R, SR | SW | SD, false},  // the first shares nothing
      {R, SR | SW, R, SR, true},           // the second denies writing; nobody writes
      {R | W, SR | SW, R, SR, false},      // the second denies writing; the first writes
      {R, SR | SW | SD, D, SR | SW | SD, true},
      {R, SR | SW, D, SR | SW | SD, false},  // delete access needs delete sharing
      {D, SR | SW | SD, R, SR | SW, false},  // and the reverse
      {W, SW, W, SW, true},
      {W, SW, R, SR | SW, false},
  };
  for (const Case& c : cases) {
    // Both handles from the previous row were closed, so this first open only meets the sharing of
    // the file itself.
    FileHandle first = CreateFile(path_, c.access1, c.share1, kOpenExisting, kFileAttributeNormal);
    ASSERT_NE(first, kInvalidFileHandle) << GetLastError();
    FileHandle second = CreateFile(path_, c.access2, c.share2, kOpenExisting, kFileAttributeNormal);
    if (c.allowed) {
      EXPECT_NE(second, kInvalidFileHandle) << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2
                                            << "/" << c.share2 << ": error " << std::dec << GetLastError();
    } else {
      EXPECT_EQ(second, kInvalidFileHandle) << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2
                                            << "/" << c.share2;
      // Every refusal caused by share modes reports the same error, 32.
      EXPECT_EQ(GetLastError(), 32u);
    }
    // Both handles are closed in every row, so a leftover handle cannot decide the next row's
    // result.
    if (second != kInvalidFileHandle) CloseHandle(second);
    CloseHandle(first);
  }
  // After all the closes nothing is left behind: an exclusive open works.
  FileHandle alone = CreateFile(path_, R | W, 0, kOpenExisting, kFileAttributeNormal);
  EXPECT_NE(alone, kInvalidFileHandle);
  CloseHandle(alone);
}

TEST_F(FileShareTest, ACreateRefusedBySharingNeverTruncates) {
  // This holder shares nothing, so any second open of the file is refused.
  FileHandle holder = CreateFile(path_, R | W, 0, kOpenExisting, kFileAttributeNormal);
  ASSERT_NE(holder, kInvalidFileHandle);
  // These three dispositions could truncate an existing file, so each is tried against the held
  // file.
  for (uint32_t disposition : {kCreateAlways, kTruncateExisting, kOpenAlways}) {
    EXPECT_EQ(CreateFile(path_, W, SR | SW | SD, disposition, kFileAttributeNormal), kInvalidFileHandle);
    EXPECT_EQ(GetLastError(), 32u);
    // The content is unchanged, so the sharing check happens before any truncation.
    EXPECT_EQ(qeltest::ReadFileBytes(path_), "keep me") << disposition;
  }
  CloseHandle(holder);
}

TEST_F(FileShareTest, CreateAlwaysRefusesToCutAnotherHandlesLockedBytes) {
  FileHandle holder = CreateFile(path_, R | W, SR | SW, kOpenExisting, kFileAttributeNormal);
  // Locks a range at the start of the file through the holder.
  ASSERT_TRUE(LockFile(holder, 0, 2, true));
  // The share modes allow this open, so only the lock can stop the truncation.
  EXPECT_EQ(CreateFile(path_, R | W, SR | SW, kCreateAlways, kFileAttributeNormal), kInvalidFileHandle);
  // A byte lock blocking the truncation gives 33, not the 32 of a sharing refusal.
  EXPECT_EQ(GetLastError(), 33u);
  EXPECT_EQ(qeltest::ReadFileBytes(path_), "keep me");
  CloseHandle(holder);
}

TEST_F(FileShareTest, Dispositions) {
  std::string fresh = dir_.file("new.dat");
  // CREATE_ALWAYS: creates (last error 0), then truncates an existing file (183).
  FileHandle h = CreateFile(fresh, R | W, 0, kCreateAlways, kFileAttributeNormal);
  ASSERT_NE(h, kInvalidFileHandle);
  // A last error of 0 means the file was newly created.
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(h);
  h = CreateFile(path_, R | W, 0, kCreateAlways, kFileAttributeNormal);
  ASSERT_NE(h, kInvalidFileHandle);
  EXPECT_EQ(GetLastError(), 183u);
  int64_t size = -1;
  EXPECT_TRUE(GetFileSize(h, &size));
  // The existing 7-byte file was cut to zero.
  EXPECT_EQ(size, 0);
  CloseHandle(h);
  // OPEN_ALWAYS keeps the content.
  qeltest::WriteFileBytes(path_, "abc");
  h = CreateFile(path_, R, SR, kOpenAlways, kFileAttributeNormal);
  // OPEN_ALWAYS also reports 183 when the file exists, but it does not truncate.
  EXPECT_EQ(GetLastError(), 183u);
  CloseHandle(h);
  EXPECT_EQ(qeltest::ReadFileBytes(path_), "abc");

  struct Failure {
    std::string path;
    uint32_t access, disposition, error;
  };
  // A kCreateNew on an existing file gives 80. A missing file gives 2, while a missing folder in
  // the path gives 3. A folder opened as a file gives 5. Truncating with read access only, or
  // passing the raw dispositions 0 and 6, gives 87.
  const Failure failures[] = {
      {path_, R | W, kCreateNew, 80},
      {dir_.file("missing.dat"), R, kOpenExisting, 2},
      {dir_.file("missing.dat"), R | W, kTruncateExisting, 2},
      {dir_.file("nofolder/x.dat"), R, kOpenExisting, 3},
      {dir_.file("nofolder/x.dat"), R | W, kCreateAlways, 3},
      {dir_.path(), R, kOpenExisting, 5},
      {path_, R, kTruncateExisting, 87},
      {path_, R, 0, 87},
      {path_, R, 6, 87},
  };
  for (const Failure& f : failures) {
    EXPECT_EQ(CreateFile(f.path, f.access, SR, f.disposition, kFileAttributeNormal), kInvalidFileHandle);
    EXPECT_EQ(GetLastError(), f.error) << f.path << " " << f.disposition;
  }
}

TEST_F(FileShareTest, AccessRightsOfTheHandleAreEnforced) {
  FileHandle reader = CreateFile(path_, R, SR | SW, kOpenExisting, kFileAttributeNormal);
  FileHandle writer = CreateFile(path_, W, SR | SW, kOpenExisting, kFileAttributeNormal);
  char buffer[8];
  uint32_t n = 0;
  // Each handle is refused what its access did not grant, and every refusal reports 5.
  EXPECT_FALSE(WriteFile(reader, "x", 1, &n));
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_FALSE(SetEndOfFile(reader));
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_FALSE(ReadFile(writer, buffer, 1, &n));
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_TRUE(ReadFile(reader, buffer, 8, &n));
  EXPECT_EQ(n, 7u) << "a short read at the end is success";
  EXPECT_TRUE(ReadFile(reader, buffer, 8, &n));
  // A read at end of file succeeds and returns 0 bytes; it is not an error.
  EXPECT_EQ(n, 0u);
  // A position before the start of the file fails with 131.
  EXPECT_FALSE(SetFilePointer(reader, -1, kFileBegin, nullptr));
  EXPECT_EQ(GetLastError(), 131u);
  int64_t pos = 0;
  EXPECT_TRUE(SetFilePointer(reader, -2, kFileEnd, &pos));
  // Seeking -2 from the end of the 7-byte file lands at 7 - 2 = 5.
  EXPECT_EQ(pos, 5);
  CloseHandle(reader);
  CloseHandle(writer);
}

TEST_F(FileShareTest, DeleteAndRenameNeedDeleteSharing) {
  std::string target = dir_.file("moved.dat");
  // This holder does not share delete, so both delete and rename are refused with a sharing error.
  FileHandle holder = CreateFile(path_, R, SR | SW, kOpenExisting, kFileAttributeNormal);
  EXPECT_FALSE(DeleteFile(path_));
  EXPECT_EQ(GetLastError(), 32u);
  EXPECT_FALSE(MoveFile(path_, target));
  EXPECT_EQ(GetLastError(), 32u);
  CloseHandle(holder);

  holder = CreateFile(path_, R, SR | SW | SD, kOpenExisting, kFileAttributeNormal);
  // With delete sharing, the file can be renamed even while a handle is open on it.
  EXPECT_TRUE(MoveFile(path_, target)) << GetLastError();
  CloseHandle(holder);
  EXPECT_EQ(qeltest::ReadFileBytes(target), "keep me");
  EXPECT_TRUE(DeleteFile(target));
  // A second delete finds no file and reports 2. A missing folder in the path reports 3, and a
  // folder given as a file reports 5.
  EXPECT_FALSE(DeleteFile(target));
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_FALSE(DeleteFile(dir_.file("nofolder/x")));
  EXPECT_EQ(GetLastError(), 3u);
  EXPECT_FALSE(DeleteFile(dir_.path()));
  EXPECT_EQ(GetLastError(), 5u);
}

TEST_F(FileShareTest, RenameNeverReplaces) {
  std::string other = dir_.file("Other.dat");
  qeltest::WriteFileBytes(other, "other");
  // MoveFile never overwrites: an existing target reports 183.
  EXPECT_FALSE(MoveFile(path_, other));
  EXPECT_EQ(GetLastError(), 183u);
  // Names are compared without regard to case, so "OTHER.DAT" collides with "Other.dat".
  EXPECT_FALSE(MoveFile(path_, dir_.file("OTHER.DAT"))) << "a target in another case is the same file name";
  EXPECT_EQ(GetLastError(), 183u);
  EXPECT_EQ(qeltest::ReadFileBytes(other), "other");
  EXPECT_EQ(qeltest::ReadFileBytes(path_), "keep me");
  EXPECT_FALSE(MoveFile(dir_.file("missing"), dir_.file("x")));
  EXPECT_EQ(GetLastError(), 2u);
  // A change of case only renames.
  EXPECT_TRUE(MoveFile(other, dir_.file("OTHER.DAT")));
  EXPECT_EQ(qeltest::ReadFileBytes(dir_.file("OTHER.DAT")), "other");
}

TEST_F(FileShareTest, CopyKeepsContentAndDateAndRefusesAnExistingTargetWhenAsked) {
  ASSERT_TRUE(SetFileLastWriteTime(path_, 45000.5));  // 15 Mar 2023, 12:00 local
  std::string copy = dir_.file("copy.dat");
  // Passing true refuses an existing target; the second copy below shows this with 80.
  ASSERT_TRUE(CopyFile(path_, copy, true)) << GetLastError();
  EXPECT_EQ(qeltest::ReadFileBytes(copy), "keep me");
  FileAttributes attributes;
  ASSERT_TRUE(GetFileAttributes(copy, &attributes));
  EXPECT_NEAR(attributes.last_write_time, 45000.5, 1e-6);
  EXPECT_EQ(attributes.size, 7);
  EXPECT_FALSE(CopyFile(path_, copy, true));
  EXPECT_EQ(GetLastError(), 80u);
  qeltest::WriteFileBytes(copy, "something longer");
  // Passing false replaces the target. The longer old content is gone entirely, so the target is
  // truncated, not overwritten in place.
  EXPECT_TRUE(CopyFile(path_, copy, false));
  EXPECT_EQ(qeltest::ReadFileBytes(copy), "keep me");
  // This holder shares only reading, so the copy cannot open the target for writing and reports
  // 32.
  FileHandle holder = CreateFile(copy, R, SR, kOpenExisting, kFileAttributeNormal);
  EXPECT_FALSE(CopyFile(path_, copy, false));
  EXPECT_EQ(GetLastError(), 32u);
  CloseHandle(holder);
}

TEST_F(FileShareTest, CopyReadsASourceThatAnotherHandleHoldsForWriting) {
  // As a database engine holds its files: read and write access, sharing
  // reading and writing.
  FileHandle writer = CreateFile(path_, R | W, SR | SW, kOpenExisting, kFileAttributeNormal);
  ASSERT_NE(writer, kInvalidFileHandle);
  // The writer shares reading, so the copy's read of the source is allowed.
  EXPECT_TRUE(CopyFile(path_, dir_.file("copy.dat"), true)) << GetLastError();
  EXPECT_EQ(qeltest::ReadFileBytes(dir_.file("copy.dat")), "keep me");
  CloseHandle(writer);
  // A holder that shares nothing still keeps the copy out.
  FileHandle exclusive = CreateFile(path_, R | W, 0, kOpenExisting, kFileAttributeNormal);
  ASSERT_NE(exclusive, kInvalidFileHandle);
  // The exclusive holder blocks even the copy's read of the source.
  EXPECT_FALSE(CopyFile(path_, dir_.file("copy2.dat"), true));
  EXPECT_EQ(GetLastError(), 32u);
  CloseHandle(exclusive);
}

TEST_F(FileShareTest, CopyRefusesAReadOnlyTargetAndKeepsTheSourceMode) {
  std::string copy = dir_.file("readonly.dat");
  qeltest::WriteFileBytes(copy, "old");
  ASSERT_EQ(::chmod(copy.c_str(), 0444), 0);
  // As on Windows, also for a process running as root (the tests do).
  EXPECT_FALSE(CopyFile(path_, copy, false));
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_EQ(qeltest::ReadFileBytes(copy), "old");
  // A read-only source makes a read-only copy.
  std::string source = dir_.file("source.dat");
  qeltest::WriteFileBytes(source, "ro");
  ASSERT_EQ(::chmod(source.c_str(), 0444), 0);
  std::string second = dir_.file("second.dat");
  ASSERT_TRUE(CopyFile(source, second, false)) << GetLastError();
  FileAttributes attributes;
  ASSERT_TRUE(GetFileAttributes(second, &attributes));
  // The copy carries over the read-only state of its source.
  EXPECT_TRUE(attributes.read_only);
}

TEST_F(FileShareTest, DeleteOnCloseAndTemporaryFiles) {
  // Delete-on-close removes the name only when the handle closes; the two stat calls below show
  // the name before and after.
  FileHandle h = CreateFile(path_, R | W, SR | SW | SD, kOpenExisting, kFileFlagDeleteOnClose);
  ASSERT_NE(h, kInvalidFileHandle);
  struct stat st;
  EXPECT_EQ(::stat(path_.c_str(), &st), 0) << "the name stays while the handle is open";
  CloseHandle(h);
  EXPECT_NE(::stat(path_.c_str(), &st), 0);

  std::set<std::string> names;
  // Twenty calls must give twenty distinct names; a false from insert would mean a repeated name.
  for (int i = 0; i < 20; ++i) {
    std::string name = CreateUniqueTempFile(dir_.path(), "qel");
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(names.insert(name).second);
    // Each name starts with the folder path, then "/qel".
    EXPECT_EQ(name.rfind(dir_.path() + "/qel", 0), 0u) << name;
  }
  std::string temp;
  // The temporary file's name must differ from all twenty names made above.
  h = CreateTempFile(dir_.path(), "qel", kFileFlagDeleteOnClose, &temp);
  ASSERT_NE(h, kInvalidFileHandle);
  EXPECT_EQ(names.count(temp), 0u);
  // The creator's handle shares nothing, so even an open that shares everything is refused with
  // 32.
  EXPECT_EQ(CreateFile(temp, R, SR | SW | SD, kOpenExisting, kFileAttributeNormal), kInvalidFileHandle)
      << "a temporary file is held without sharing";
  EXPECT_EQ(GetLastError(), 32u);
  CloseHandle(h);
  EXPECT_NE(::stat(temp.c_str(), &st), 0);
  // The temporary folder path always ends with a slash.
  EXPECT_EQ(GetTempPath().back(), '/');
}

TEST_F(FileShareTest, FoldersAndFindFiles) {
  EXPECT_TRUE(CreateDirectory(dir_.file("Sub")));
  // Folder names are compared without regard to case, so "SUB" already exists and reports 183. A
  // missing parent reports 3.
  EXPECT_FALSE(CreateDirectory(dir_.file("SUB")));
  EXPECT_EQ(GetLastError(), 183u);
  EXPECT_FALSE(CreateDirectory(dir_.file("a/b")));
  EXPECT_EQ(GetLastError(), 3u);
  qeltest::WriteFileBytes(dir_.file("Sub/One.TXT"), "1");
  qeltest::WriteFileBytes(dir_.file("Sub/two.txt"), "22");
  qeltest::WriteFileBytes(dir_.file("Sub/three.dat"), "333");
  // "sub" finds "Sub" despite the case difference, and removing a non-empty folder reports 145.
  EXPECT_FALSE(RemoveDirectory(dir_.file("sub")));
  EXPECT_EQ(GetLastError(), 145u);

  std::vector<FindData> found;
  // The pattern may use backslashes and a different case. It matches both .txt files, in the order
  // checked below, and not three.dat.
  ASSERT_TRUE(FindFiles(dir_.path() + "\\SUB\\*.TXT", &found));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "One.TXT");
  EXPECT_EQ(found[1].name, "two.txt");
  EXPECT_EQ(found[1].attributes.size, 2);
  ASSERT_TRUE(FindFiles(dir_.file("sub/*.*"), &found));
  EXPECT_EQ(found.size(), 3u);
  // The ? wildcard matches exactly one character, so only "two.txt" matches.
  ASSERT_TRUE(FindFiles(dir_.file("sub/t?o.TXT"), &found));
  EXPECT_EQ(found.size(), 1u);
  ASSERT_TRUE(FindFiles(dir_.file("SUB/THREE.DAT"), &found));
  // A name given in another case is found, and the result keeps the spelling stored on disk.
  EXPECT_EQ(found[0].name, "three.dat");
  // A pattern with no match reports 2; a missing folder reports 3.
  EXPECT_FALSE(FindFiles(dir_.file("sub/*.xyz"), &found));
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_FALSE(FindFiles(dir_.file("nosuch/*.txt"), &found));
  EXPECT_EQ(GetLastError(), 3u);

  FileAttributes attributes;
  EXPECT_TRUE(GetFileAttributes(dir_.file("SUB"), &attributes));
  EXPECT_TRUE(attributes.is_directory);
  EXPECT_FALSE(GetFileAttributes(dir_.file("sub/none"), &attributes));
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_FALSE(RemoveDirectory(dir_.file("sub/two.txt")));
  // Removing a file as if it were a folder reports 267.
  EXPECT_EQ(GetLastError(), 267u);
}

}  // namespace

// An open is atomic against a rename by someone else: while a handle that
// does not share delete access is held, its name stays where it was opened.
// Without the check after taking the share sentinels, a rename slipping in
// between open() and the sentinels left the handle on a file that had moved.
TEST_F(FileShareTest, AnOpenNeverHoldsAFileThatWasRenamedAwayMeanwhile) {
  const std::string other = dir_.file("moved.dat");
  std::atomic<bool> stop{false};
  // The renamer keeps moving the file away and back. A move fails while a handle that denies
  // delete sharing is open, which is exactly what the loop below relies on.
  std::thread renamer([&] {
    while (!stop) {
      if (MoveFile(path_, other)) {
        while (!MoveFile(other, path_)) std::this_thread::yield();
      }
    }
  });
  int held = 0, misplaced = 0;
  // The loop stops at the first misplaced handle, so one failure is enough to end the race.
  for (int i = 0; i < 20000 && misplaced == 0; ++i) {
    FileHandle h = CreateFile(path_, R, SR | SW, kOpenExisting, 0);
    if (h == kInvalidFileHandle) continue;  // the name was away at that moment
    ++held;
    FileAttributes attributes;
    // The handle denies delete sharing, so the name cannot move while it is held. A missing name
    // here means the open took hold of a file after the rename had begun.
    if (!GetFileAttributes(path_, &attributes)) ++misplaced;
    CloseHandle(h);
  }
  stop = true;
  renamer.join();
  // At least one open has to succeed; otherwise the race proved nothing.
  EXPECT_GT(held, 0);
  EXPECT_EQ(misplaced, 0);
}

// The same when the name is given to another file meanwhile: two files take
// turns under the name (each moved away, which a handle denying delete
// refuses, then the other moved in). A handle held without delete sharing
// holds the file its name names, never the one that was there a moment
// before the open took its share sentinels.
TEST_F(FileShareTest, AnOpenNeverHoldsAFileWhoseNameWasGivenToAnotherMeanwhile) {
  const std::string parked[2] = {dir_.file("a.dat"), dir_.file("b.dat")};
  qeltest::WriteFileBytes(parked[1], "the other file");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // at_name is the index of the parked name whose file currently sits at path_.
    int at_name = 0;  // path_ holds the first file now
    while (!stop) {
      if (!MoveFile(path_, parked[at_name])) continue;  // held without delete sharing
      // The file that was at path_ now sits at parked[at_name]. The flip points at_name to the
      // other parked file, and the next move brings that file to path_.
      at_name = 1 - at_name;
      while (!MoveFile(parked[at_name], path_)) std::this_thread::yield();
    }
  });
  int held = 0, other = 0;
  for (int i = 0; i < 20000 && other == 0; ++i) {
    FileHandle h = CreateFile(path_, R, SR | SW, kOpenExisting, 0);
    if (h == kInvalidFileHandle) continue;  // no file under the name at that moment
    ++held;
    // SameFile compares the name with the path of the file the handle actually holds. A mismatch
    // means the handle holds the file that was moved away.
    if (!SameFile(path_, OpenFilePath(h))) ++other;
    CloseHandle(h);
  }
  stop = true;
  swapper.join();
  EXPECT_GT(held, 0);
  EXPECT_EQ(other, 0) << "a handle held a file while its name named another";
}
