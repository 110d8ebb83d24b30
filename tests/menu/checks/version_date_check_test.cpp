// The version/date check: references (a setup's file list, a list of the
// check list, a literal), installed files by version resource, write time
// or database version, and what a passing comparison records.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "menu/checks/SSIVStandReader.h"
#include "menu/checks/cSetupInstChkFileExists.h"
#include "menu/checks/cSetupInstChkVersDate.h"
#include "menu/model/cMenuItem.h"
#include "tests/menu/checks/support/counting_loader.h"
#include "tests/menu/checks/support/kinds_context.h"
#include "tests/testsupport/pe_fixture.h"

using namespace menutest;

namespace {

constexpr TSetupCheckTypes kAll = kAllSetupCheckTypes;

// Fixes the path kind to sptBrellock for every check in this file, so a test varies only the
// recommendation, the reference kind and value, the semicolon-separated file list and the compare
// type (0 unless given).
std::unique_ptr<cSetupInstChkVersDate> VersDate(TSetupRecommendation recommendation, TSetupRefType refType,
                                                const std::u16string& refValue, const std::u16string& files,
                                                int32_t compareType = 0) {
  return VersDateCheck(recommendation, refType, refValue, sptBrellock, files, compareType);
}

// Sets the file's last write time (seconds since 1970 UTC and nanoseconds).
void SetWriteTime(const std::string& path, time_t seconds, long nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = seconds;
  times[0].tv_nsec = times[1].tv_nsec = nanoseconds;
  // utimensat sets the access and the write time alike; an ASSERT inside this void helper only
  // leaves the helper, so the calling test goes on after a failure here.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// 14 March 2023 08:15:00 in Berlin (CET) is 07:15:00 UTC.
constexpr time_t k20230314_081500 = 1678778100;
// 1 March 2023 10:00:00 in Berlin.
constexpr time_t k20230301_100000 = 1677661200;

class VersionDateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // Local time is Berlin, so the literal dates, the file list's "14.03.2023 08:15:00" and the
    // recorded dd.mm.yyyy texts line up with the UTC constants above; tzset makes the C time
    // functions see the new TZ.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // The folder of this program text names the setup whose file list srtSetupRefFile fetches:
    // SETUP22\SETUP.EXE leads to \SETUP22\FILELIST.TXT.
    item_.FProgName = u"SETUP22\\SETUP.EXE";
  }

  // Writes a PE file with the four-part version resource a.b.c.d where the checks look for
  // installed files; the check reports it as the text "a.b.c.d".
  void Pe(const std::string& name, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    qeltest::PeOptions options;
    options.version[0] = a, options.version[1] = b, options.version[2] = c, options.version[3] = d;
    qeltest::WriteFileBytes(ctx_.ExeFile(name), qeltest::BuildPe(options));
  }

  // A list with one set of these checks, as the menu reads it.
  std::unique_ptr<cSetupInstallCheckList> List(std::vector<std::unique_ptr<cSetupInstallCheck>> checks) {
    cSetupInstallCheckList built;
    built.AddSet(MakeSet(1, u"Vers", std::move(checks)));
    // Each list goes through writing and reading before it runs, so every kind's own data is
    // tested in its stored layout, as the menu gets it.
    return WrittenAndRead(built);
  }
  std::unique_ptr<cSetupInstallCheckList> List(std::unique_ptr<cSetupInstallCheck> check) {
    std::vector<std::unique_ptr<cSetupInstallCheck>> checks;
    checks.push_back(std::move(check));
    return List(std::move(checks));
  }

  Outcome Run(cSetupInstallCheckList& list, TSetupCheckType type = sctInstallVorschlag) {
    // Set 1 is the only set List and the named-list test build; item_ and the program folder are
    // what a menu entry run supplies.
    return Evaluate(list, 1, type, &item_, Utf8ToUnicode(prog_.path()));
  }

  KindsContext ctx_;
  qeltest::TempDir prog_;
  qeltest::TempDir source_;
  // Takes the paths of prog_ and source_, so it must stay declared after them; it counts each
  // fetch by path.
  ScopedCountingLoader loader_{prog_.path(), source_.path()};
  cMenuItem item_;
};

}  // namespace

TEST_F(VersionDateCheck, LiteralVersionsAgainstVersionResources) {
  Pe("old.exe", 22, 1, 0, 6);
  Pe("same.exe", 22, 1, 0, 7);
  Pe("new.exe", 22, 1, 0, 8);
  qeltest::WriteFileBytes(ctx_.ExeFile("plain.txt"), "no version");
  struct Case {
    const char* what;
    std::u16string files;
    int32_t compareType;
    bool suggested;
    std::u16string installed;
  };
  const Case cases[] = {
      {"older installed", u"old.exe", 0, true, u"22.1.0.6"},
      {"equal, compare type 0", u"same.exe", 0, false, u""},
      {"equal, compare type 1", u"same.exe", 1, true, u"22.1.0.7"},
      {"equal, compare type 2", u"same.exe", 2, false, u""},
      {"newer installed", u"new.exe", 1, false, u""},
      {"missing files are passed over", u"none.exe;old.exe", 0, true, u"22.1.0.6"},
      {"no file exists", u"none.exe", 0, false, u""},
      {"the first that passes ends the loop", u"new.exe;old.exe;same.exe", 1, true, u"22.1.0.6"},
      {"a file without version is 0.0.0.0", u"plain.txt", 0, true, u"0.0.0.0"},
  };
  for (const Case& c : cases) {
    auto list = List(VersDate(srByVersion, srtValue, u"22.1.0.7", c.files, c.compareType));
    const Outcome o = Run(*list);
    EXPECT_EQ(o.success, c.suggested) << c.what;
    EXPECT_EQ(o.installedValue, c.installed) << c.what;
    // The setup's value is recorded only when the check passes; a failing run leaves both values
    // empty.
    EXPECT_EQ(o.setupValue, c.suggested ? u"22.1.0.7" : u"") << c.what;
    EXPECT_EQ(o.text, u"") << c.what;  // never fails
  }
}

TEST_F(VersionDateCheck, RecommendationAndReferenceKinds) {
  Pe("old.exe", 1, 0, 0, 0);
  // srAlways passes without comparing; srNever, srtNone, other values and a
  // run without an entry do nothing.
  EXPECT_TRUE(Run(*List(VersDate(srAlways, srtNone, u"", u""))).success);
  EXPECT_FALSE(Run(*List(VersDate(srNever, srtValue, u"9.0", u"old.exe"))).success);
  // A recommendation value outside the named ones counts as doing nothing, as does the reference
  // kind value 7 below.
  EXPECT_FALSE(Run(*List(VersDate(static_cast<TSetupRecommendation>(4), srtValue, u"9.0", u"old.exe"))).success);
  EXPECT_FALSE(Run(*List(VersDate(srByVersion, srtNone, u"9.0", u"old.exe"))).success);
  EXPECT_FALSE(Run(*List(VersDate(srByVersion, static_cast<TSetupRefType>(7), u"9.0", u"old.exe"))).success);
  auto list = List(VersDate(srByVersion, srtValue, u"9.0", u"old.exe"));
  // Without a menu entry the same list fails; the next run with item_ passes, so the failure came
  // from the missing entry, not from the list.
  EXPECT_FALSE(Evaluate(*list, 1, sctInstallVorschlag, nullptr, Utf8ToUnicode(prog_.path())).success);
  EXPECT_TRUE(Run(*list).success);
}

TEST_F(VersionDateCheck, TheSetupsFileListIsFetchedOncePerCheckList) {
  ASSERT_EQ(mkdir(source_.file("SETUP22").c_str(), 0755), 0);
  qeltest::WriteFileBytes(source_.file("SETUP22/FILELIST.TXT"),
                          "Setup\r\nSETUP22.ZIP=2311,SETUP.EXE,1,0,14.03.2023 08:15:00,22.1.0.7\r\n");
  Pe("old.exe", 22, 1, 0, 6);
  Pe("same.exe", 22, 1, 0, 7);
  auto list = List(VersDate(srByVersion, srtSetupRefFile, u"", u"old.exe"));
  const Outcome o = Run(*list);
  EXPECT_TRUE(o.success);
  EXPECT_EQ(o.setupValue, u"22.1.0.7");
  EXPECT_EQ(o.installedValue, u"22.1.0.6");
  // A second run on the same list, even of another type, reuses the file list already fetched,
  // which the count of 1 proves.
  EXPECT_TRUE(Run(*list, sctUpdate).success);
  EXPECT_EQ(loader_.Count(u"\\SETUP22\\FILELIST.TXT"), 1);
  // The fetched list is kept in the check list's FFileListFiles under the path without the leading
  // backslash.
  ASSERT_NE(list->FFileListFiles.FindFile(u"SETUP22\\FILELIST.TXT"), nullptr);

  // By date: the list's date against the file's write time.
  SetWriteTime(ctx_.ExeFile("old.exe"), k20230301_100000, 0);
  auto byDate = List(VersDate(srByDate, srtSetupRefFile, u"", u"old.exe"));
  // A fresh list compared by date: both values are shown as dates only, 14.03.2023 from the file
  // list against the write time 01.03.2023.
  const Outcome d = Run(*byDate);
  EXPECT_TRUE(d.success);
  EXPECT_EQ(d.setupValue, u"14.03.2023");
  EXPECT_EQ(d.installedValue, u"01.03.2023");

  // A setup without a file list: kept cleared (0.0.0.0), nothing passes, and
  // it is not fetched again.
  item_.FProgName = u"SETUP23\\SETUP.EXE";
  // source_ has no SETUP23 folder; both runs fail and the count of 1 shows the failed fetch is
  // remembered for this list.
  EXPECT_FALSE(Run(*list).success);
  EXPECT_FALSE(Run(*list).success);
  EXPECT_EQ(loader_.Count(u"\\SETUP23\\FILELIST.TXT"), 1);
}

TEST_F(VersionDateCheck, NamedFileListsOfTheCheckList) {
  Pe("old.exe", 22, 1, 0, 6);
  SetWriteTime(ctx_.ExeFile("old.exe"), k20230301_100000, 0);
  cSetupInstallCheckList built;
  built.AddSet(MakeSet(1, u"Upper", {}));
  auto upper = std::make_unique<cFileListFile>(u"PAKET");
  upper->FFileVersion.SetAsString(u"22.1.0.7");
  upper->FFileDate = 44999.0;  // 14.03.2023
  built.FFileListFiles.Add(upper.release());
  auto lower = std::make_unique<cFileListFile>(u"Paket2");
  lower->FFileVersion.SetAsString(u"99.0");
  lower->FFileDate = 50000.0;
  // Neither list is fetched; they are stored with the check list and must survive WrittenAndRead.
  built.FFileListFiles.Add(lower.release());
  // The lists come from the check list file.
  std::unique_ptr<cSetupInstallCheckList> list = WrittenAndRead(built);
  ASSERT_EQ(list->FFileListFiles.Count(), 2);
  // Swaps the only check of set 0 each time, so one read list with its two named lists serves
  // every case.
  auto run = [&](std::unique_ptr<cSetupInstChkVersDate> check) {
    list->getItems(0)->Clear();
    list->getItems(0)->Add(check.release());
    return Run(*list);
  };
  // "paket" and "Paket" both find "PAKET", so the lookup ignores case for a name stored in
  // capitals.
  Outcome o = run(VersDate(srByVersion, srtFile, u"paket", u"old.exe"));
  EXPECT_TRUE(o.success);
  EXPECT_EQ(o.setupValue, u"22.1.0.7");
  o = run(VersDate(srByDate, srtFile, u"Paket", u"old.exe"));
  EXPECT_TRUE(o.success);
  EXPECT_EQ(o.setupValue, u"14.03.2023");
  // Stored with lower-case letters: never found; the reference is then
  // 0.0.0.0 and 30.12.1899, which nothing installed is older than.
  EXPECT_FALSE(run(VersDate(srByVersion, srtFile, u"Paket2", u"old.exe")).success);
  EXPECT_FALSE(run(VersDate(srByDate, srtFile, u"Paket2", u"old.exe")).success);
  // A named list is never loaded.
  EXPECT_TRUE(loader_.fetched().empty());
}

TEST_F(VersionDateCheck, LiteralDatesToTheMillisecond) {
  qeltest::WriteFileBytes(ctx_.ExeFile("a.dat"), "a");
  struct Case {
    const char* what;
    long nanoseconds;
    time_t offset;
    int32_t compareType;
    bool suggested;
  };
  // Against 08:15:00.000: a write time of 08:15:00.5 fails even under compare type 1, 08:14:59.999
  // is older and passes, and 0.9 ms past the second (900000 ns) is compared as equal, so only type
  // 1 passes.
  const Case cases[] = {
      {"installed 500 ms newer", 500000000, 0, 0, false},
      {"installed 500 ms newer, compare type 1", 500000000, 0, 1, false},
      {"installed 1 ms older", 999000000, -1, 0, true},
      {"equal to the millisecond, compare type 0", 0, 0, 0, false},
      {"equal to the millisecond, compare type 1", 0, 0, 1, true},
      {"below a millisecond counts as equal", 900000, 0, 1, true},
  };
  for (const Case& c : cases) {
    SetWriteTime(ctx_.ExeFile("a.dat"), k20230314_081500 + c.offset, c.nanoseconds);
    const Outcome o = Run(*List(VersDate(srByDate, srtValue, u"20230314081500", u"a.dat", c.compareType)));
    EXPECT_EQ(o.success, c.suggested) << c.what;
    if (c.suggested) {
      EXPECT_EQ(o.setupValue, u"14.03.2023") << c.what;
      EXPECT_EQ(o.installedValue, u"14.03.2023") << c.what;
    }
  }
  // An impossible literal date ends the evaluation when a file is compared.
  auto impossible = List(VersDate(srByDate, srtValue, u"20230231081500", u"a.dat"));
  // 31 February cannot be converted; the EConvertError leaves Run instead of being a failed check,
  // but only once an existing file is compared: with none.dat the run just fails.
  EXPECT_THROW(Run(*impossible), EConvertError);
  EXPECT_FALSE(Run(*List(VersDate(srByDate, srtValue, u"20230231081500", u"none.dat"))).success);
}

TEST_F(VersionDateCheck, UpdateRunsOnlyRecordTheValues) {
  Pe("old.exe", 22, 1, 0, 6);
  auto list = List(VersDate(srByVersion, srtValue, u"22.1.0.7", u"old.exe"));
  // An update run with an older installed version passes and records both values.
  const Outcome o = Run(*list, sctUpdate);
  EXPECT_TRUE(o.success);
  EXPECT_EQ(o.setupValue, u"22.1.0.7");
  EXPECT_EQ(o.installedValue, u"22.1.0.6");
  // A failing check before it: no suggestion, though the versions would
  // recommend the setup.
  auto missing = std::make_unique<cSetupInstChkFileExists>();
  // All check types, so this check runs under the sctInstallVorschlag type that Run uses by
  // default.
  missing->FCheckType = kAll;
  missing->FExistCheck = secMustExist;
  missing->FFileName = Files(sptBrellock, u"missing.txt");
  std::vector<std::unique_ptr<cSetupInstallCheck>> checks;
  checks.push_back(std::move(missing));
  checks.push_back(VersDate(srByVersion, srtValue, u"22.1.0.7", u"old.exe"));
  const Outcome f = Run(*List(std::move(checks)));
  EXPECT_FALSE(f.success);
  // The empty setup value shows the version check after the failing one recorded nothing.
  EXPECT_EQ(f.setupValue, u"");
}

TEST_F(VersionDateCheck, DatabaseVersionOfTheFirstRecord) {
  // The tables: the value of "SSIVStand" of their first record, or none.
  std::map<std::string, int32_t> tables = {{"sd7.dat", 7}, {"sd8.dat", 8}, {"big.dat", 70000}};
  // Replaces the database reader for this test; the previous one is put back at the end so later
  // tests get it again.
  TSSIVStandReader previous = SetSSIVStandReader([&](const String& file, int32_t& value) {
    // The table is chosen by the name after the last slash or backslash; with neither,
    // find_last_of gives npos and npos + 1 wraps to 0, so the whole name is used.
    const std::string name = UnicodeToUtf8(file).substr(UnicodeToUtf8(file).find_last_of("\\/") + 1);
    auto it = tables.find(name);
    if (it == tables.end()) return false;  // no record
    value = it->second;
    return true;
  });
  for (const char* name : {"sd7.dat", "sd8.dat", "empty.dat", "big.dat"}) qeltest::WriteFileBytes(ctx_.ExeFile(name), "");
  auto check = [&](const std::u16string& files) {
    auto c = VersDate(srByVersion, srtValue, u"8.0.0.0", files);
    // Reads the installed version from the database value instead of a version resource; 7 becomes
    // 7.0.0.0.
    c->FDestFileTyp = sftStaDatSSIVStand;
    return List(std::move(c));
  };
  Outcome o = Run(*check(u"sd7.dat"));
  EXPECT_TRUE(o.success);
  EXPECT_EQ(o.installedValue, u"7.0.0.0");
  EXPECT_FALSE(Run(*check(u"sd8.dat")).success);
  o = Run(*check(u"empty.dat;sd7.dat"));  // an empty table is passed over
  EXPECT_TRUE(o.success);
  EXPECT_EQ(o.installedValue, u"7.0.0.0");
  // A stored value of 70000 makes the run throw ERangeError instead of failing the check.
  EXPECT_THROW(Run(*check(u"big.dat")), ERangeError);
  SetSSIVStandReader(previous);
}
