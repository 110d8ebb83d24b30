// The administrator's command IdxCheck: whole record files of every kind
// pass; a file whose keys disagree as a crash of the machine leaves it (a
// page of one key lost while the header was written, a record of the data
// file lost while the keys name it) is named with the key that disagrees,
// and the exit code says so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "engine/cache/cIdxCache.h"
#include "engine/data/DataFile.h"
#include "engine/data/LockFile.h"
#include "engine/index/IdxFormat.h"
#include "engine/io/FileErrors.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/sanitizer.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

constexpr int32_t kTask = 97;

class RecordFileCheckTest : public ::testing::Test {
 protected:
  std::string data() { return env_.file("KUNDEN.DAT"); }
  std::string index() { return env_.file("KUNDEN.idx"); }

  // A record file of the kind: fixed 16 bytes (key 1 at 0, 4 bytes; key 2
  // at 4, 2 bytes) or variable (key 1 at 4, key 2 at 8, after the prefix).
  void Make(char kind) {
    variable_ = kind == 'V' || kind == 'W';
    std::filesystem::remove(data());
    std::filesystem::remove(index());
    WriteDefinition(data(), variable_ ? Definition(kind, 20, {{4, 4, kaAlphaNumerisch}, {8, 2, kaAlphaGross}})
                                      : Definition(kind, 16, {{0, 4, kaNumerisch}, {4, 2, kaAlphaGross}}));
    DataFile maker(&cache_, nullptr);
    ASSERT_TRUE(maker.CreateFromDef(Utf8ToAnsi(data()))) << TakeWorkError(kTask);
  }
  std::string Rec(const std::string& d) { return variable_ ? VarRecord(20, d) : Record(16, {{0, d}}); }
  // Record i: key 1 "<4 digits>", key 2 two letters (blank for every fifth).
  std::string Data(int i) {
    char d[16];
    std::snprintf(d, sizeof d, "%04d%s", i, i % 5 == 0 ? "  " : i % 2 == 0 ? "ab" : "CD");
    return d;
  }
  void Write(int first, int n) {
    DataFile f(&cache_, nullptr);
    ASSERT_TRUE(f.Open(Utf8ToAnsi(data()))) << TakeWorkError(kTask);
    for (int i = first; i < first + n; ++i) {
      std::string rec = Rec(Data(i));
      ASSERT_TRUE(f.Write(rec.data(), nullptr)) << i << ": " << TakeWorkError(kTask);
    }
  }
  void Delete(int i) {
    DataFile f(&cache_, nullptr);
    ASSERT_TRUE(f.Open(Utf8ToAnsi(data()))) << TakeWorkError(kTask);
    std::string rec = Rec(Data(i));
    ASSERT_TRUE(f.Delete(rec.data())) << TakeWorkError(kTask);
  }
  // The record of key 1 in these data bytes rewritten with them.
  void ReWrite(const std::string& d) {
    DataFile f(&cache_, nullptr);
    ASSERT_TRUE(f.Open(Utf8ToAnsi(data()))) << TakeWorkError(kTask);
    std::string rec = Rec(d);
    ASSERT_TRUE(f.ReWrite(rec.data(), false, nullptr)) << TakeWorkError(kTask);
  }
  // The command on the data file: its exit code and what it printed.
  qeltest::ShellOutcome Check(const std::string& file) {
    return qeltest::RunShell(qeltest::ShellCommand({std::string(QEL_BUILD_DIR) + "/program/IdxCheck", file}));
  }

  EngineEnv env_;
  cIdxCache cache_{kTask};
  bool variable_ = false;
};

TEST_F(RecordFileCheckTest, WholeFilesOfEveryKindPass) {
  for (char kind : {'I', 'J', 'V', 'W'}) {
    SCOPED_TRACE(std::string("kind ") + kind);
    ASSERT_NO_FATAL_FAILURE(Make(kind));
    ASSERT_NO_FATAL_FAILURE(Write(0, 300));
    ASSERT_NO_FATAL_FAILURE(Delete(7));
    ASSERT_NO_FATAL_FAILURE(Delete(100));
    const qeltest::ShellOutcome run = Check(data());
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("298 Sätze"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("in Ordnung"), std::string::npos) << run.output;
  }
}

// What a crash of the machine may leave: any of a change's writes lost,
// the modify flag cleared. The check names the key that disagrees.
TEST_F(RecordFileCheckTest, KeysThatDisagreeAreNamed) {
  struct Case {
    const char* what;
    // Makes the files so from the index and data file before and after one
    // more record (300) was written.
    void (*crash)(const std::string& index_before, const std::string& data_before, std::string* index_after,
                  std::string* data_after);
    const char* named;
  };
  const Case cases[] = {
      {"the header written, the duplicate page that took the record's key 2 lost",
       [](const std::string& ib, const std::string&, std::string* ia, std::string*) {
         // Key 2 holds three values: the new record went into the chain of
         // "CD" on the first duplicate page.
         ASSERT_NE(ia->compare(idx::kPageSize, idx::kPageSize, ib, idx::kPageSize, idx::kPageSize), 0);
         ia->replace(idx::kPageSize, idx::kPageSize, ib, idx::kPageSize, idx::kPageSize);
       },
       "Schlüssel 2 weicht ab"},
      {"the keys written, the record of the data file lost",
       [](const std::string&, const std::string& db, std::string*, std::string* da) { *da = db; },
       "Schlüssel 1, 2 weichen ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Make('I'));
    ASSERT_NO_FATAL_FAILURE(Write(0, 299));
    const std::string index_before = qeltest::ReadFileBytes(index()), data_before = qeltest::ReadFileBytes(data());
    ASSERT_NO_FATAL_FAILURE(Write(299, 1));
    std::string index_after = qeltest::ReadFileBytes(index()), data_after = qeltest::ReadFileBytes(data());
    ASSERT_EQ(index_after[idx::kModifyFlagOffset], 0);
    c.crash(index_before, data_before, &index_after, &data_after);
    qeltest::WriteFileBytes(index(), index_after);
    qeltest::WriteFileBytes(data(), data_after);
    const qeltest::ShellOutcome run = Check(data());
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("in Ordnung"), std::string::npos) << run.output;
  }
}

// What the check says of a damaged file is German with its umlauts (UTF-8,
// as every message of the programs): a data file that does not end at a
// record's end.
TEST_F(RecordFileCheckTest, ItsFindingsAreWrittenWithUmlauts) {
  ASSERT_NO_FATAL_FAILURE(Make('I'));
  ASSERT_NO_FATAL_FAILURE(Write(0, 10));
  qeltest::WriteFileBytes(data(), qeltest::ReadFileBytes(data()) + "12345");
  const qeltest::ShellOutcome run = Check(data());
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("Datendatei: Größe 165 passt nicht zur Satzlänge 16"), std::string::npos) << run.output;
}

// A change to a record that is there before and after: when one of its
// writes is lost, every key's walk still leads to each record once; only
// the value of the entry against its record's bytes tells.
TEST_F(RecordFileCheckTest, AnEntryWhoseValueIsNotItsRecordsIsNamed) {
  // Record 123 ("0123CD") changed: key 2 made "XY", or only bytes behind
  // its keys, or deleted.
  enum Change { kRewriteKey2, kRewriteNoKey, kDelete };
  struct Case {
    const char* what;
    char kind;
    Change change;
    bool data_lost;     // else the index's writes are lost
    const char* named;  // "" when the files still agree
  };
  const Case cases[] = {
      {"a rewrite that changed key 2, its record's write lost", 'I', kRewriteKey2, true, "2 weicht ab"},
      {"the same in a file of variable records", 'V', kRewriteKey2, true, "2 weicht ab"},
      {"a rewrite that changed key 2, the keys' writes lost", 'I', kRewriteKey2, false, "2 weicht ab"},
      {"a delete, the keys' writes lost", 'I', kDelete, false, "1, 2 weichen ab"},
      {"a rewrite behind the keys, its record's write lost", 'I', kRewriteNoKey, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Make(c.kind));
    ASSERT_NO_FATAL_FAILURE(Write(0, 300));
    const std::string index_before = qeltest::ReadFileBytes(index()), data_before = qeltest::ReadFileBytes(data());
    if (c.change == kDelete)
      ASSERT_NO_FATAL_FAILURE(Delete(123));
    else
      ASSERT_NO_FATAL_FAILURE(ReWrite(c.change == kRewriteKey2 ? "0123XY" : "0123CDzz"));
    ASSERT_EQ(qeltest::ReadFileBytes(index())[idx::kModifyFlagOffset], 0);
    if (c.data_lost)
      qeltest::WriteFileBytes(data(), data_before);
    else
      qeltest::WriteFileBytes(index(), index_before);
    const qeltest::ShellOutcome run = Check(data());
    if (*c.named == '\0') {
      EXPECT_EQ(run.exit_code, 0) << run.output;
      continue;
    }
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("mit anderem Wert"), std::string::npos) << run.output;
  }
}

// IdxCheck is run by root over folders that others may write: what stands
// at a data or index file's name is read only when it is a regular file,
// and no further than its size. A FIFO, a link (to /dev/zero, or to a whole
// record file elsewhere) or a folder there is named, exit code 2, at once
// (a run is bounded in time and, but under AddressSanitizer, in memory).
TEST_F(RecordFileCheckTest, OnlyRegularFilesAreReadAndNothingElseHoldsTheCheck) {
  ASSERT_NO_FATAL_FAILURE(Make('I'));
  ASSERT_NO_FATAL_FAILURE(Write(0, 10));
  namespace fs = std::filesystem;
  enum Planted { kFifo, kLinkToZero, kLinkToWholeFile, kFolder };
  const struct {
    const char* what;
    bool at_index;
    Planted planted;
    const char* why;
  } cases[] = {
      {"a FIFO as the data file", false, kFifo, "(eine FIFO)"},
      {"a link to /dev/zero as the data file", false, kLinkToZero, "(eine symbolische Verknüpfung)"},
      {"a link to a whole record file as the data file", false, kLinkToWholeFile,
       "(eine symbolische Verknüpfung)"},
      {"a folder as the data file", false, kFolder, "(ein Ordner)"},
      {"a FIFO as the index", true, kFifo, "(eine FIFO)"},
      {"a link to /dev/zero as the index", true, kLinkToZero, "(eine symbolische Verknüpfung)"},
      {"a folder as the index", true, kFolder, "(ein Ordner)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = env_.file("case" + std::to_string(++n));
    fs::create_directory(folder);
    const fs::path data_file = folder / "KUNDEN.DAT", index_file = folder / "KUNDEN.idx";
    fs::copy_file(data(), data_file);
    fs::copy_file(index(), index_file);
    const fs::path& planted = c.at_index ? index_file : data_file;
    fs::remove(planted);
    switch (c.planted) {
      case kFifo:
        ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
        break;
      case kLinkToZero:
        fs::create_symlink("/dev/zero", planted);
        break;
      case kLinkToWholeFile:
        fs::create_symlink(c.at_index ? index() : data(), planted);
        break;
      case kFolder:
        fs::create_directory(planted);
        break;
    }
    std::string command = "exec timeout 20 " + qeltest::ShellCommand({std::string(QEL_BUILD_DIR) + "/program/IdxCheck",
                                                                      data_file.string()});
    if (!qeltest::kAddressSanitizer) command = "ulimit -d 524288; " + command;
    const qeltest::ShellOutcome run = qeltest::RunShell(command);
    EXPECT_EQ(run.exit_code, 2) << run.output;
    EXPECT_NE(run.output.find(std::string(c.at_index ? "Indexdatei" : "Datendatei") + " nicht lesbar: " +
                              planted.string() + " " + c.why),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("in Ordnung"), std::string::npos) << run.output;
  }
}

// The record lock file is an index file of its own ("LOCK.DAT", no data
// file): walked alone, so that a check of "*.DAT" passes it.
TEST_F(RecordFileCheckTest, TheRecordLockFileIsWalkedAlone) {
  {
    cIdxCache cache(kTask + 1);
    LockFile locks(&cache);
    ASSERT_TRUE(locks.Init(Utf8ToAnsi(env_.file("LOCK.DAT")))) << TakeWorkError(kTask + 1);
    ASSERT_TRUE(locks.LockSatz(5, "KEY1")) << TakeWorkError(kTask + 1);
    ASSERT_TRUE(locks.LockSatz(5, "KEY2")) << TakeWorkError(kTask + 1);
    const qeltest::ShellOutcome run = Check(env_.file("LOCK.DAT"));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("Indexdatei ohne Datendatei, 2 Einträge"), std::string::npos) << run.output;
  }
  std::string bytes = qeltest::ReadFileBytes(env_.file("LOCK.DAT"));
  bytes[idx::kPageSize + 6] ^= 0x7F;  // the first entry's key, now out of order or not
  bytes[idx::kPageSize] = 9;          // and the root holds more entries than it has
  qeltest::WriteFileBytes(env_.file("LOCK.DAT"), bytes);
  const qeltest::ShellOutcome run = Check(env_.file("LOCK.DAT"));
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("beschädigt"), std::string::npos) << run.output;
}

TEST_F(RecordFileCheckTest, AFileThatCannotBeReadOrNoneNamedIsExitCodeTwo) {
  EXPECT_EQ(Check(env_.file("FEHLT.DAT")).exit_code, 2);
  EXPECT_EQ(qeltest::RunShell(qeltest::ShellCommand({std::string(QEL_BUILD_DIR) + "/program/IdxCheck"})).exit_code, 2);
}

}  // namespace
