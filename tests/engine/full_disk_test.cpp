// A record file on a full disk: records are written until the disk is full,
// then read, rewritten and deleted while it stays full, and the file is
// closed, opened again once space has come back and used on. A change that
// cannot reach the disk fails alone and is taken back whole; every record
// whose call answered 0 is there, before and after, and the index is sound.
//
// Two disks: a small tmpfs (mounted by the test, which needs root; skipped
// with a message where mounting is not allowed) and the platform file
// layer's growth limit, which fails writes the same way everywhere.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "platform/file.h"
#include "tests/engine/support/export_fixture.h"
#include "tests/engine/support/index_checker.h"

using namespace enginetest;

namespace {

// What is left for the record file on either disk.
constexpr int64_t kFreeSpace = 256 * 1024;
constexpr int64_t kTmpfsSize = 2 * 1024 * 1024;

struct DiskCase {
  char kind;
  bool tmpfs;
};

std::string Name(const ::testing::TestParamInfo<DiskCase>& info) {
  return std::string(1, info.param.kind) + (info.param.tmpfs ? "_Tmpfs" : "_GrowthLimit");
}

class FullDiskTest : public ExportTest, public ::testing::WithParamInterface<DiskCase> {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    disk_ = Path("disk");
    std::filesystem::create_directory(disk_);
    if (GetParam().tmpfs) {
      const std::string options = "size=" + std::to_string(kTmpfsSize) + ",mode=0700";
      if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, options.c_str()) != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(errno)
                     << "): the growth-limit cases cover the same paths";
      mounted_ = true;
      // All but kFreeSpace taken by another file.
      qeltest::WriteFileBytes(disk_ + "/filler", std::string(static_cast<size_t>(kTmpfsSize - kFreeSpace), 'f'));
    }
    const bool variable = IsVariable();
    const DefFileValues def =
        variable ? Definition(GetParam().kind, kVarLen, {{4, 8, kaAlphaNumerisch}, {12, 4, kaAlphaNumerisch}})
                 : Definition(GetParam().kind, kFixLen, {{0, 8, kaAlphaNumerisch}, {8, 4, kaAlphaNumerisch}});
    WriteDefinition(File(), def);
    ASSERT_EQ(IdxCreate(kTask, File().c_str()), idxResOk);
    file_ = IdxOpen(kTask, File().c_str());
    ASSERT_GT(file_, 0);
    if (!GetParam().tmpfs) platform::SetFileGrowthLimitForTests(kFreeSpace);
  }

  void TearDown() override {
    platform::SetFileGrowthLimitForTests(-1);
    ExportTest::TearDown();
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
  }

  // Space comes back.
  void FreeSpace() {
    if (GetParam().tmpfs) std::filesystem::remove(disk_ + "/filler");
    else platform::SetFileGrowthLimitForTests(-1);
  }

  bool IsVariable() const { return GetParam().kind == 'V' || GetParam().kind == 'W'; }
  std::string File() const { return disk_ + "/DISK.DAT"; }

  static std::string Key(int i) {
    std::string digits = std::to_string(i);
    return "K" + std::string(7 - digits.size(), '0') + digits;
  }
  // Record i in its version v: fixed 50 bytes, or variable of 20..60 bytes.
  std::string Record(int i, int v = 0) const {
    const std::string key2 = std::to_string(1000 + (i * 7 + v) % 97);
    if (!IsVariable()) return enginetest::Record(kFixLen, {{0, Key(i)}, {8, key2}, {12, "v" + std::to_string(v)}});
    const int used = 20 + (i + 13 * v) % 41;
    std::string rec(kVarLen, '\0');
    rec.replace(0, 4, LE16(used) + LE16(0));
    rec.replace(4, 8, Key(i));
    rec.replace(12, 4, key2);
    for (int x = 16; x < used; ++x) rec[static_cast<size_t>(x)] = static_cast<char>('a' + (i + v + x) % 26);
    return rec;
  }
  // The bytes a read gives back of a record (its used length for V and W).
  std::string Stored(const std::string& rec) const {
    return IsVariable() ? rec.substr(4, static_cast<size_t>(U16At(rec, 0)) - 4) : rec;
  }

  // Every record of `committed` reads back as it is there, and key order by
  // both keys sees exactly them.
  void ExpectExactly(const std::map<int, std::string>& committed) {
    for (const auto& [i, rec] : committed) {
      std::string buffer = IsVariable() ? std::string(kVarLen, '\0') : std::string(kFixLen, '\0');
      buffer.replace(IsVariable() ? 4 : 0, 8, Key(i));
      ASSERT_EQ(IdxRead(kTask, file_, buffer.data()), idxResOk) << "record " << i << " answered 0 and is gone";
      ASSERT_EQ(Stored(buffer), Stored(rec)) << "record " << i;
    }
    for (int32_t k = 1; k <= 2; ++k) {
      std::string buffer(IsVariable() ? kVarLen : kFixLen, '\0');
      ASSERT_EQ(IdxStartGroeGleich(kTask, file_, buffer.data(), k), committed.empty() ? idxResNoRecord : idxResOk);
      size_t count = 0;
      while (IdxReadNext(kTask, file_, buffer.data()) == idxResOk) ++count;
      EXPECT_EQ(count, committed.size()) << "reading by key " << k;
    }
  }

  static constexpr int32_t kFixLen = 50;
  static constexpr int32_t kVarLen = 60;
  std::string disk_;
  bool mounted_ = false;
  int32_t file_ = 0;
};

}  // namespace

TEST_P(FullDiskTest, EveryChangeThatAnswered0IsThereAndTheFileStaysSound) {
  std::map<int, std::string> committed;
  // 1. Records until the disk is full (and a few tries more).
  int next = 1;
  int failures = 0;
  for (; failures < 200 && next < 100000; ++next) {
    std::string rec = Record(next);
    const int32_t result = IdxWrite(kTask, file_, rec.data());
    if (result == idxResOk) {
      committed[next] = rec;
    } else {
      ASSERT_EQ(result, idxResWriteFailed) << "record " << next;
      ++failures;
    }
  }
  ASSERT_GT(committed.size(), 500u) << "the disk held some records";
  ASSERT_LT(next, 100000) << "the disk filled up";
  ExpectExactly(committed);

  // 2. On the full disk: rewrites in place with a new key 2 value each (the
  // index grows, the data file does not), rewrites that make variable
  // records longer (they move to the end), and deletes (more than the
  // header's 320 freed positions, which needs list pages). What answers 0
  // is done; the rest leaves the record as it was.
  int rewritten = 0, deleted = 0;
  auto rewrite = [&](int i, std::string rec) {
    const int32_t result = IdxRewrite(kTask, file_, rec.data());
    if (result == idxResOk) {
      committed[i] = rec;
      ++rewritten;
    } else {
      EXPECT_EQ(result, idxResNotFound) << "record " << i;
    }
  };
  for (int i = 1; i <= 300; ++i) {
    if (committed.count(i) == 0) continue;
    std::string rec = committed[i];
    rec.replace(IsVariable() ? 12 : 8, 4, std::to_string(2000 + i));
    rewrite(i, rec);
  }
  for (int i = 301; IsVariable() && i <= 400; ++i) {
    if (committed.count(i) == 0) continue;
    std::string rec = Record(i, 1);
    rec.replace(0, 2, LE16(kVarLen));
    rewrite(i, rec);
  }
  for (int i = 401; i <= 900; ++i) {
    if (committed.count(i) == 0) continue;
    std::string buffer = Record(i);
    const int32_t result = IdxDelete(kTask, file_, buffer.data());
    if (result == idxResOk) {
      committed.erase(i);
      ++deleted;
    } else {
      EXPECT_EQ(result, idxResFailed) << "record " << i;
    }
  }
  EXPECT_GT(rewritten + deleted, 0);
  ExpectExactly(committed);
  // New records into the freed room (kinds I and J reuse freed slots, so
  // the data file does not grow while the index must).
  failures = 0;
  for (int written = 0; failures < 50 && written < 600; ++next) {
    std::string rec = Record(next);
    const int32_t result = IdxWrite(kTask, file_, rec.data());
    if (result == idxResOk) {
      committed[next] = rec;
      ++written;
    } else {
      ASSERT_EQ(result, idxResWriteFailed) << "record " << next;
      ++failures;
    }
  }
  ExpectExactly(committed);
  EXPECT_EQ(IdxClose(kTask, file_), idxResOk) << "nothing was left to write at the close";

  // 3. Space comes back: the file opens with exactly what answered 0, sound,
  // and takes new records.
  FreeSpace();
  const std::string index = disk_ + "/DISK.idx";
  IndexReport report = CheckIndexFile(index);
  ASSERT_TRUE(report.ok()) << report.Summary();
  file_ = IdxOpen(kTask, File().c_str());
  ASSERT_GT(file_, 0);
  ExpectExactly(committed);
  EXPECT_EQ(IdxGetRecCount(kTask, file_), static_cast<int32_t>(committed.size()));
  for (int i = 0; i < 200; ++i, ++next) {
    std::string rec = Record(next);
    ASSERT_EQ(IdxWrite(kTask, file_, rec.data()), idxResOk) << "record " << next;
    committed[next] = rec;
  }
  ASSERT_EQ(IdxClose(kTask, file_), idxResOk);
  report = CheckIndexFile(index);
  ASSERT_TRUE(report.ok()) << report.Summary();
  EXPECT_EQ(report.records[0].size(), committed.size());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FullDiskTest,
                         ::testing::Values(DiskCase{'I', true}, DiskCase{'V', true}, DiskCase{'I', false},
                                           DiskCase{'J', false}, DiskCase{'V', false}, DiskCase{'W', false}),
                         Name);
