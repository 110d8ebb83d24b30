// Versions and dates of files and the copy decision: the readers chosen by
// name, the comparison by mode, and copies under each copy rule, with PE
// files that carry a version resource (tests/testsupport/pe_fixture.h),
// catalogues, header files and dated text files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <utility>

#include "core/base/DateUtils.h"
#include "core/text/codec.h"
#include "installer/actions/cQELFVRList.h"
#include "installer/actions/cQELFileVersReader.h"
#include "installer/actions/cSetupAction.h"
#include "include/tarnwick.h"
#include "platform/shared_folder.h"
#include "tests/installer/support/installer_installation.h"
#include "tests/testsupport/message_box_recorder.h"
#include "tests/testsupport/pe_fixture.h"

namespace {

namespace fs = std::filesystem;
using qeltest::BuildPeWithVersion;
using qeltest::InstallerInstallation;
using tarnwick::cQELFileVersion;
using tarnwick::cQELFVRList;

cQELFileVersion Version(int a, int b, int c, int d) {
  cQELFileVersion v;
  v.setVersion(a, b, c, d);
  return v;
}

cQELFileVersion Dated(TDateTime when) {
  cQELFileVersion v;
  v.setDateTime(when);
  return v;
}

// One millisecond as a fraction of a day, since there are 86,400,000 ms per day; day and day + ms
// must compare as different dates.
TEST(FileVersionCompare, ByModeFlagsFirstThenNumbersOrDates) {
  const TDateTime day = 45000.5;
  const TDateTime ms = 1.0 / 86400000.0;
  const cQELFileVersion none;
  // 1.10 must beat 1.9 because parts compare as numbers (10 > 9), unlike a string comparison.
  cQELFileVersion v110 = Version(1, 10, 0, 0), v19 = Version(1, 9, 0, 0), negative = Version(-1, 0, 0, 0);
  EXPECT_GT(v110.compare(v19, tarnwick::vcVersion), 0);
  EXPECT_LT(v19.compare(v110, tarnwick::vcVersion), 0);
  EXPECT_GT(v19.compare(none, tarnwick::vcVersion), 0) << "a version beats none";
  EXPECT_LT(negative.compare(Version(0, 0, 0, 0), tarnwick::vcVersion), 0) << "signed numbers";
  EXPECT_EQ(v110.compare(v19, tarnwick::vcNone), 0);
  // Mode 9 is not a known comparison mode, and the result shows it is treated like vcNone.
  EXPECT_EQ(v110.compare(v19, 9), 0) << "an unknown mode compares equal";

  cQELFileVersion newer = Dated(day + ms), older = Dated(day);
  EXPECT_GT(newer.compare(older, tarnwick::vcDate), 0) << "one millisecond";
  // A quarter of a millisecond is below the resolution used, so the dates compare equal.
  EXPECT_EQ(Dated(day + ms / 4).compare(older, tarnwick::vcDate), 0) << "less than a millisecond is equal";
  EXPECT_GT(older.compare(none, tarnwick::vcDate), 0) << "a date beats none";
  EXPECT_GT(newer.compare(older, tarnwick::vcVersionOrDate), 0) << "neither has a version: dates";
  EXPECT_EQ(newer.compare(older, tarnwick::vcVersion), 0);

  cQELFileVersion v19new = Version(1, 9, 0, 0), v19old = Version(1, 9, 0, 0);
  v19new.setDateTime(day + ms);
  v19old.setDateTime(day);
  // With vcVersionAndDate, equal versions fall through to the dates; with vcVersionOrDate,
  // versions alone decide once both sides have one.
  EXPECT_GT(v19new.compare(v19old, tarnwick::vcVersionAndDate), 0) << "equal versions: dates";
  EXPECT_EQ(v19new.compare(v19old, tarnwick::vcVersionOrDate), 0) << "versions present: versions only";
  cQELFileVersion v110old = Version(1, 10, 0, 0);
  v110old.setDateTime(day);
  EXPECT_GT(v110old.compare(v19new, tarnwick::vcVersionAndDate), 0) << "different versions decide";
  // Only v19old has a version, so the date one day later does not help; the side with a version
  // wins.
  EXPECT_LT(Dated(day + 1).compare(v19old, tarnwick::vcVersionOrDate), 0) << "one side has a version";
}

// readerFor picks a reader by name. The extension match ignores case. "catalog.ini" under NEWDBHDR
// gets the catalogue reader, while another .INI falls back to "*.*". A dot in a folder name
// ("C:\X.D\README") is not taken as an extension.
TEST(FileVersionReaders, ChosenByTheFileName) {
  cQELFVRList& list = cQELFVRList::getInstance();
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"C:\\X\\NEWDBHDR\\catalog.ini", u"CATALOG.INI"}, {u"C:\\X\\OTHER.INI", u"*.*"},
      {u"C:\\X\\KUNDEN.dbh", u"*.DBH"},                  {u"C:\\X\\TARVO.exe", u"*.EXE"},
      {u"C:\\X\\VORNIX32.DLL", u"*.DLL"},                {u"/opt/q/libTarnwick.so", u"*.SO"},
      {u"C:\\X\\README", u"*.*"},                        {u"C:\\X.D\\README", u"*.*"},
  };
  for (const auto& [file, pattern] : cases) {
    const tarnwick::cQELFileVersReader* reader = list.readerFor(file);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->Name(), pattern);
  }
}

// Files on drive C: and copies between them through the exports.
class CopyDecision : public ::testing::Test {
 protected:
  // Writes the file with its last-write time: a whole second of yesterday
  // and the milliseconds given.
  void File(const std::string& relative, const std::string& bytes, int64_t msAfterBase = 0) {
    // The time is set after writing, because writing the bytes would otherwise leave the current
    // time as the file's date.
    inst_.Write(relative, bytes);
    fs::last_write_time(inst_.OnC(relative), base_ + std::chrono::milliseconds(msAfterBase));
  }
  // Yesterday, cut to whole seconds, so an offset of 1000 vs 1001 ms gives dates exactly one
  // millisecond apart.
  const fs::file_time_type base_ = std::chrono::time_point_cast<std::chrono::seconds>(
      fs::file_time_type::clock::now() - std::chrono::hours(24));
  // One copy of C:\SRC\<name> into C:\DST: its result.
  int Copy(const std::u16string& name, int copyArt, int versCompArt) {
    // Queues one copy action with the given copy rule and comparison mode; both are narrowed to a
    // byte, as the export takes them.
    QELSetupAddCopyFileAction((u"C:\\SRC\\" + name).c_str(), 0, static_cast<uint8_t>(copyArt),
                              static_cast<uint8_t>(versCompArt), u"C:\\DST");
    // The result of the queued action itself; in these tests 0 leaves the target equal to the
    // source, and 2 leaves the target untouched.
    const int result = QELSetupExecNextAction();
    QELSetupExecActionsWithProgressDlg();  // empties the queue
    return result;
  }
  // Reads a version by name through the reader list, as the copy decision would, for a path
  // relative to drive C:.
  cQELFileVersion Read(const std::string& relative) {
    cQELFileVersion v;
    cQELFVRList::getInstance().readVersion(u"C:\\" + Utf8ToUnicode(relative), v);
    return v;
  }

  InstallerInstallation inst_;
  // Records message boxes, so tests can assert that skipped copies show none and failed copies
  // show exactly one.
  qeltest::ScopedMessageBoxRecorder boxes_;
};

TEST_F(CopyDecision, ExecutablesOfEqualVersionsCopyOnlyIfNewerOrEqual) {
  File("SRC/TARVO.EXE", BuildPeWithVersion(5, 1, 0, 200));
  File("DST/TARVO.EXE", BuildPeWithVersion(5, 1, 0, 200) + "target");
  EXPECT_EQ(Copy(u"TARVO.EXE", 1 /* sfcaIfNewer */, 1 /* vcVersion */), 2);
  EXPECT_NE(inst_.Read("DST/TARVO.EXE"), inst_.Read("SRC/TARVO.EXE"));
  // Under the newer-or-equal rule the same pair copies, and the target becomes byte-identical to
  // the source.
  EXPECT_EQ(Copy(u"TARVO.EXE", 2 /* sfcaIfNewerOrEqual */, 1), 0);
  EXPECT_EQ(inst_.Read("DST/TARVO.EXE"), inst_.Read("SRC/TARVO.EXE"));

  File("SRC/KOVRA.EXE", BuildPeWithVersion(5, 1, 0, 201));
  File("DST/KOVRA.EXE", BuildPeWithVersion(5, 1, 0, 200));
  EXPECT_EQ(Copy(u"KOVRA.EXE", 1, 1), 0) << "a higher build is newer";

  // Starts with "MZ" but has no version resource, so it has no version to compare.
  File("SRC/PEXO.EXE", "MZ without a version");
  File("DST/PEXO.EXE", BuildPeWithVersion(1, 0, 0, 0));
  EXPECT_EQ(Copy(u"PEXO.EXE", 2, 1), 2) << "no version is older than any version";
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(CopyDecision, TheCatalogueComparesItsVersionSection) {
  File("SRC/NEWDBHDR/CATALOG.INI", "[Version]\r\nMainVers=1\r\nSubVers=10\r\n", 0);
  // The target is given a date 5 s later than the source, so only a version comparison can make
  // the source win.
  File("DST/CATALOG.INI", "[Version]\r\nMainVers=1\r\nSubVers=9\r\n", 5000);
  const cQELFileVersion source = Read("SRC/NEWDBHDR/CATALOG.INI");
  ASSERT_TRUE(source.HasVersion());
  EXPECT_EQ(source.VersInfo()[1], 10);
  // Both have a version, so vcVersionOrDate compares 1/10 with 1/9 and ignores the target's later
  // date.
  EXPECT_GT(source.compare(Read("DST/CATALOG.INI"), tarnwick::vcVersionOrDate), 0) << "1/10 over 1/9, not by date";
  QELSetupAddCopyFileAction(u"C:\\SRC\\NEWDBHDR\\CATALOG.INI", 0, 1, 4, u"C:\\DST");
  // The result of the whole queue run; the file check on the next line shows the copy took place.
  EXPECT_EQ(QELSetupExecActionsWithProgressDlg(), 3);
  EXPECT_EQ(inst_.Read("DST/CATALOG.INI"), inst_.Read("SRC/NEWDBHDR/CATALOG.INI"));
}

// The version of a source is read from the file the copy opened: a FIFO
// that another user renames over the name afterwards is never read (nor
// waited for), and a FIFO at a target's name is not read either.
TEST_F(CopyDecision, VersionsAreReadFromTheFileOpenedNeverByNameAgain) {
  File("SRC/NEWDBHDR/CATALOG.INI", "[Version]\r\nMainVers=1\r\nSubVers=10\r\n", 0);
  const std::string name = inst_.OnC("SRC/NEWDBHDR/CATALOG.INI");
  // Opens the source before it is swapped, so the version must come from this handle and not from
  // the name.
  const platform::FileHandle opened =
      platform::OpenFileInFolder(name, platform::kGenericRead, platform::kFileShareRead | platform::kFileShareWrite,
                                 platform::kOpenExisting, platform::kFileAttributeNormal);
  ASSERT_NE(opened, platform::kInvalidFileHandle);
  // The open handle still refers to the renamed file, while the name now becomes a FIFO that would
  // block any reader opening it.
  fs::rename(name, name + ".away");
  ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
  const std::string target = inst_.OnC("DST/CATALOG.INI");
  fs::create_directories(inst_.OnC("DST"));
  ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);

  // The reads run on another thread, so a reader blocked on a FIFO fails the test after 10 s
  // instead of hanging it.
  auto reads = std::async(std::launch::async, [&] {
    cQELFileVersion source, existing;
    cQELFVRList::getInstance().readVersion(u"C:\\SRC\\NEWDBHDR\\CATALOG.INI", opened, source);
    cQELFVRList::getInstance().readVersion(u"C:\\DST\\CATALOG.INI", existing);
    return std::make_pair(source, existing);
  });
  if (reads.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Lets the blocked reader go (a writer at each FIFO), then fails.
    for (const std::string& fifo : {name, target}) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    reads.wait();
    platform::CloseHandle(opened);
    FAIL() << "a version read waited on a FIFO";
  }
  const auto [source, existing] = reads.get();
  platform::CloseHandle(opened);
  // A value above 1/9 and equal to 1/10 can only come from the renamed file read through the
  // handle.
  EXPECT_GT(source.compare(Version(1, 9, 0, 0), tarnwick::vcVersion), 0) << "1/10: the file opened was read";
  EXPECT_EQ(source.compare(Version(1, 10, 0, 0), tarnwick::vcVersion), 0);
  // The target FIFO gives neither a version nor a date, so it compares equal to an empty version.
  EXPECT_EQ(existing.compare(cQELFileVersion(), tarnwick::vcVersionOrDate), 0) << "nothing read at the target";
}

TEST_F(CopyDecision, HeaderFilesCompareTheirVersionNumber) {
  // Header text up to the line holding the version number; each file below appends its own number
  // (7, 6 or 0).
  const std::string top =
      "XRDBHDR01.08\r\nX.DAT\r\n2\r\nX.MAK\r\n0\r\n0\r\n1\r\n0\r\n0\r\nc1\r\nc2\r\nc3\r\nX.DBH\r\ncV\r\nX\r\ncX\r\n"
      "F1,0,4,0,,0,0,1,,\r\n@@@\r\ns1\r\ns2\r\ns3\r\ns4\r\n0\r\n";
  File("SRC/KUNDEN.DBH", top + "7\r\n");
  File("DST/KUNDEN.DBH", top + "6\r\n", 5000);
  File("DST/ZERO.DBH", top + "0\r\n");
  // Breaks off at a non-numeric field, so the reader cannot reach a version number.
  File("DST/BROKEN.DBH", "XRDBHDR01.08\r\nX.DAT\r\n2\r\nX.MAK\r\n0\r\n0\r\nnot a number\r\n");
  EXPECT_EQ(Read("SRC/KUNDEN.DBH").VersInfo()[0], 7);
  EXPECT_FALSE(Read("DST/ZERO.DBH").HasVersion()) << "version 0 is none";
  const cQELFileVersion broken = Read("DST/BROKEN.DBH");
  EXPECT_FALSE(broken.HasVersion()) << "a damaged header has no version";
  // The date comes from the file itself, so even a damaged header still has one.
  EXPECT_TRUE(broken.HasDate());
  // Version 7 beats 6 even though the target's date is 5 s later.
  EXPECT_EQ(Copy(u"KUNDEN.DBH", 1, 1), 0);
}

TEST_F(CopyDecision, FilesWithoutVersionsCompareByDateToTheMillisecond) {
  File("SRC/A.TXT", "new", 1001);
  File("DST/A.TXT", "old", 1000);
  File("SRC/B.TXT", "older", 1000);
  File("DST/B.TXT", "newer", 1001);
  // B's source is 1 ms older than its target, so it is skipped; A's source is 1 ms newer, so it is
  // copied.
  EXPECT_EQ(Copy(u"B.TXT", 1, 4), 2);
  EXPECT_EQ(Copy(u"A.TXT", 1, 4), 0);
  EXPECT_EQ(inst_.Read("DST/A.TXT"), "new");
}

TEST_F(CopyDecision, ACopyKeepsTheDateSoThatItIsNotRepeated) {
  File("SRC/DATA.TXT", "data", 0);
  // Creates the DST folder while leaving DATA.TXT missing there.
  inst_.Write("DST/.keep", "");
  EXPECT_EQ(Copy(u"DATA.TXT", 1, 2 /* vcDate */), 0) << "a missing target is always copied";
  // The copy carries over the source's date, so a second newer-only run finds equal dates and
  // skips.
  EXPECT_EQ(Copy(u"DATA.TXT", 1, 2), 2) << "the copy has the source's date";
  EXPECT_EQ(Copy(u"DATA.TXT", 2, 2), 0) << "equal dates copy when equal is enough";
}

TEST_F(CopyDecision, TheCopyRulesAgainstAMissingAndAnExistingTarget) {
  struct Case {
    int copyArt, versCompArt;
    bool targetExists;
    int expected;
  };
  // Each target is written 1 s after its source, so any date rule would refuse; only the copy rule
  // or a missing target decides.
  const Case cases[] = {
      {0, 0, true, 0}, {0, 2, true, 0}, {7, 2, true, 0},   // always, and any unknown rule
      {3, 0, true, 2}, {3, 0, false, 0},                   // never: only a missing target
      {1, 0, true, 2}, {2, 0, true, 0},                    // vcNone compares equal
      {1, 9, true, 2}, {1, 9, false, 0},                   // an unknown mode too; missing copies
  };
  for (const Case& c : cases) {
    // Rewritten each round, because an earlier case may have copied it or left it alone.
    File("SRC/R.TXT", "source", 1000);
    if (c.targetExists)
      File("DST/R.TXT", "target", 2000);
    else
      fs::remove(inst_.OnC("DST/R.TXT"));
    EXPECT_EQ(Copy(u"R.TXT", c.copyArt, c.versCompArt), c.expected) << c.copyArt << "/" << c.versCompArt;
    EXPECT_EQ(inst_.Read("DST/R.TXT"), c.expected == 0 ? "source" : "target") << c.copyArt << "/" << c.versCompArt;
  }
}

TEST_F(CopyDecision, AReadOnlyTargetFailsAsAccessDenied) {
  File("SRC/R.TXT", "source", 2000);
  File("DST/R.TXT", "target", 1000);
  // The owner loses write permission, so the always-copy rule still fails to replace the file.
  fs::permissions(inst_.OnC("DST/R.TXT"), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(Copy(u"R.TXT", 0, 0), 6);
  EXPECT_EQ(inst_.Read("DST/R.TXT"), "target");
  // The failure shows one message box giving the action's result and the last error.
  EXPECT_EQ(boxes_.Count(u"Result: 6\r\nLastErr: 5\r\n"), 1);
  EXPECT_EQ(Copy(u"MISSING.TXT", 0, 0), 5) << "a missing source";
  EXPECT_EQ(boxes_.Count(u"Result: 5\r\nLastErr: 2\r\n"), 1);
}

TEST_F(CopyDecision, OurOwnLibrariesAreReadThroughTheirVersionNote) {
  cQELFileVersion v;
  // The library's name selects the "*.SO" reader; success here needs both a version and a file
  // date.
  ASSERT_TRUE(cQELFVRList::getInstance().readVersion(Utf8ToUnicode(QEL_TARNWICK_LIBRARY), v));
  EXPECT_TRUE(v.HasVersion());
  EXPECT_TRUE(v.HasDate());
}

}  // namespace
