// The self-update check against a program folder read in place.
#include "menu/update/cUplifter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/cmdline/cQELCommandLineV2.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoaderRegistration.h"
#include "platform/env.h"
#include "tests/menu/loader/support/loader_fixture.h"
#include "tests/testsupport/arg_record.h"
#include "tests/testsupport/message_box_recorder.h"
#include "tests/testsupport/zip_fixture.h"

namespace {

// The argument recorder program. It is packed into the update package as the updater, so a started
// update writes its arguments to the file that QEL_RECORD_FILE names.
const std::string kRecorder = QEL_ARG_RECORDER;
// One name serves three places: the package under Kelmor, its key in FILELIST.TXT, and the copy
// under TMPUpdate that the box texts and the updater's zipFile argument point to.
constexpr const char* kPackage = "MenuUpdate.zip";

class UplifterTest : public qeltest::LoaderTest {
 protected:
  // Loader options point at the program folder with the "local" file system before the loaders are
  // registered. QEL_RECORD_FILE is set to a file in the test's temporary folder, so each test
  // reads its own argument record.
  void SetUp() override {
    LoaderTest::SetUp();
    const String local = u"local";
    UseOptions(ProgDir(), &local);
    registerStandardDataLoaders();
    record_ = dir_.file("record");
    platform::SetEnvironmentVariable("QEL_RECORD_FILE", &record_);
  }
  // The variable is cleared before the base teardown, so the recorder cannot write into a folder
  // that is already gone.
  void TearDown() override {
    platform::SetEnvironmentVariable("QEL_RECORD_FILE", nullptr);
    LoaderTest::TearDown();
  }

  // The update folder with a list of that version and size (-1: the
  // package's own) and the package.
  void Publish(const std::string& version, const std::vector<qeltest::ZipFixtureItem>& items, int64_t size = -1) {
    // The zip is written to a scratch file and read back. The same bytes are then both published
    // and measured for the listed size.
    ASSERT_TRUE(qeltest::WriteZip(dir_.file("pkg.zip"), items));
    const std::string bytes = qeltest::ReadFileBytes(dir_.file("pkg.zip"));
    WriteProgFile(std::string("Kelmor/") + kPackage, bytes);
    // A size of -1 lists the real byte count: a 412-byte package is listed as 412. Any other value
    // is listed as given, and a mismatch makes the check fail.
    const int64_t listed = size < 0 ? static_cast<int64_t>(bytes.size()) : size;
    // Only the size and the version change between tests. The other fields of the list line stay
    // fixed.
    WriteProgFile("Kelmor/FILELIST.TXT", "[FileList]\r\n" + std::string(kPackage) + "=2311,menu.exe," +
                                             std::to_string(listed) + ",0,01.02.2026 10:00:00," + version + "\r\n");
  }
  std::vector<qeltest::ZipFixtureItem> UpdaterPackage() const {
    // The updater is the last item, so pop_back removes exactly it. After extraction it appears as
    // TMPUpdate/Tolvane.
    return {{"menu", "new menu"}, {"Bin\\tolvane.EXE", qeltest::ReadFileBytes(kRecorder)}};
  }

  // Runs the check with these parameters and the own version 5.9.0.1.
  bool Check(const String& commandLine) {
    cQELCommandLineV2 parser(false, false);
    parser.loadFromPChar(commandLine);
    return cUplifter::checkForUpdate(parser.Params(), cFileVersion(5, 9, 0, 1));
  }
  bool Exists(const std::string& relative) const {
    struct stat st;
    // Any path that stat can see counts, so this also works for folders such as TMPUpdate.
    return stat(ProgFile(relative).c_str(), &st) == 0;
  }

  std::string record_;
  // Records every message box for the whole test, so tests that run several checks must clear it
  // themselves.
  qeltest::ScopedMessageBoxRecorder boxes_;
};

TEST_F(UplifterTest, ANewerMenuStartsTheUpdaterWithThePackageFolderAndEveryParameter) {
  Publish("5.9.0.2", UpdaterPackage());
  EXPECT_TRUE(Check(u"menu G:\\ vorschlagCheckFileName=\"a b.txt\" fileSystem=local"));
  EXPECT_TRUE(boxes_.boxes.empty());
  const std::string package = UnicodeToUtf8(ProgDir()) + "\\TMPUpdate\\" + kPackage;
  // The recorder sees the arguments already split and unquoted. The first element is the working
  // directory, then "runas", the package path, the program folder, and everything after the
  // program name as one embedded value.
  EXPECT_EQ(qeltest::AwaitArgRecord(record_),
            (std::vector<std::string>{std::filesystem::current_path().string(), "runas", "zipFile=" + package,
                                      "destDir=" + UnicodeToUtf8(ProgDir()),
                                      "embedded=G:\\ vorschlagCheckFileName=\"a b.txt\" fileSystem=local"}));
  struct stat st;
  ASSERT_EQ(stat(ProgFile("TMPUpdate/Tolvane").c_str(), &st), 0);
  // Only the permission bits are compared: the extracted updater must be executable, mode 0755.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_TRUE(Exists(std::string("TMPUpdate/") + kPackage));  // the updater deletes it
}

TEST_F(UplifterTest, NoUpdateWhenSwitchedOffInTheSuggestionModeOrNotNewer) {
  Publish("5.9.0.2", UpdaterPackage());
  // Two switches turn the check off: doUpdate=0, and the suggestion mode vorschlagCheck=1.
  EXPECT_FALSE(Check(u"menu doUpdate=0"));
  EXPECT_FALSE(Check(u"menu vorschlagCheck=1"));
  Publish("5.9.0.1", UpdaterPackage());
  EXPECT_FALSE(Check(u"menu"));
  // When no update is due, nothing is extracted and no TMPUpdate folder is created.
  EXPECT_FALSE(Exists("TMPUpdate"));
  EXPECT_TRUE(boxes_.boxes.empty());
  // "doUpdate" other than exactly "0" checks.
  Publish("5.9.0.2", UpdaterPackage());
  EXPECT_TRUE(Check(u"menu doUpdate=00"));
}

TEST_F(UplifterTest, AMissingListMeansNoUpdate) {
  // With no FILELIST.TXT the check quietly answers false: no box, no folder.
  EXPECT_FALSE(Check(u"menu"));
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_FALSE(Exists("TMPUpdate"));
}

TEST_F(UplifterTest, PackagesThatAreNotWhatTheListSaysNeverRun) {
  struct Case {
    const char* what;
    // A delta of +1 or -1 must both be refused, so the size comparison is exact in both
    // directions.
    int64_t size_delta;  // listed size minus real size
    bool damaged;
    bool without_updater;
    std::u16string box;  // followed by the package's native path
  } cases[] = {
      {"one byte short", 1, false, false, u"Cannot download file "},
      {"one byte long", -1, false, false, u"Cannot download file "},
      {"damaged", 0, true, false, u"Cannot open zipfile "},
      {"without updater", 0, false, true, u"Program Tolvane.exe not found in file "},
  };
  const String package = Utf8ToUnicode(ProgFile(std::string("TMPUpdate/") + kPackage));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The box recorder lives for the whole fixture, so it is emptied before each case.
    boxes_.boxes.clear();
    std::vector<qeltest::ZipFixtureItem> items = UpdaterPackage();
    if (c.without_updater) items.pop_back();
    if (c.damaged) items.push_back({"doc.txt", "text DAMAGEME text"});
    // The stored, uncompressed format keeps the "DAMAGEME" marker as raw bytes, so DamageFileBytes
    // can find and alter it inside the archive.
    ASSERT_TRUE(qeltest::WriteZipStored(dir_.file("pkg.zip"), items));
    if (c.damaged) {
      ASSERT_TRUE(qeltest::DamageFileBytes(dir_.file("pkg.zip"), "DAMAGEME"));
    }
    const std::string bytes = qeltest::ReadFileBytes(dir_.file("pkg.zip"));
    WriteProgFile(std::string("Kelmor/") + kPackage, bytes);
    WriteProgFile("Kelmor/FILELIST.TXT", "[FileList]\r\n" + std::string(kPackage) + "=2311,menu.exe," +
                                             std::to_string(static_cast<int64_t>(bytes.size()) + c.size_delta) +
                                             ",0,01.02.2026 10:00:00,5.9.0.2\r\n");
    // Each failure ends in exactly one informational box with an empty caption. The copied package
    // and the updater are then removed, and the recorder is never started.
    EXPECT_FALSE(Check(u"menu"));
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].text, c.box + package);
    EXPECT_EQ(boxes_.boxes[0].caption, u"");
    EXPECT_EQ(boxes_.boxes[0].flags, platform::kMbOk | platform::kMbIconInformation);
    EXPECT_FALSE(Exists(std::string("TMPUpdate/") + kPackage));
    EXPECT_FALSE(Exists("TMPUpdate/Tolvane"));
    EXPECT_FALSE(qeltest::FileAppearsWithin(record_, 20));
  }
}

TEST_F(UplifterTest, APackageNameThatLeavesTheFolderIsRefused) {
  WriteProgFile("Kelmor/FILELIST.TXT", "[FileList]\r\n..\\..\\x.zip=2311,menu.exe,10,0,01.02.2026 10:00:00,5.9.0.2\r\n");
  EXPECT_FALSE(Check(u"menu"));
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, u"Cannot download file ..\\..\\x.zip");
}

// This test needs no fixture, because updaterCommandLine only builds a string.
TEST(UplifterCommandLine, PathsAreQuotedAndTheParametersTravelAsOneValue) {
  cQELCommandLineV2 parser(false, false);
  parser.loadFromPChar(u"C:\\QEL\\menu.exe G:\\ fileSystem=ftp");
  EXPECT_EQ(cUplifter::updaterCommandLine(u"C:\\QEL\\TMPUpdate\\m.zip", u"C:\\QEL", parser.Params()),
            u"runas zipFile=\"C:\\QEL\\TMPUpdate\\m.zip\" destDir=\"C:\\QEL\" embedded=\"G:\\ fileSystem=ftp\"");
  parser.loadFromPChar(u"menu");
  // Every value is put in double quotes and an inner quote is doubled, so a"b becomes "a""b". A
  // command line that holds only the program name gives embedded="".
  EXPECT_EQ(cUplifter::updaterCommandLine(u"a\"b", u"d", parser.Params()),
            u"runas zipFile=\"a\"\"b\" destDir=\"d\" embedded=\"\"");
}

}  // namespace
