// "FILELIST.TXT" read into cFileListFile, and the file lists of a check list
// (cFileListFiles::getFileData), fetched through the data loader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/base/DateUtils.h"
#include "core/text/codec.h"
#include "menu/checks/cFileListFiles.h"
#include "menu/loader/DataLoaderOptions.h"
#include "tests/menu/checks/support/counting_loader.h"
#include "tests/testsupport/peak_memory.h"
#include "tests/testsupport/temp_dir.h"

using namespace menutest;

namespace {

// prog_ is the folder the menu reads from and source_ is where the files actually lie. The
// counting loader fetches from source_ into prog_ and counts each fetch by name.
class FileList : public ::testing::Test {
 protected:
  // Writes source\SETUP22\FILELIST.TXT and reads it as the menu does.
  bool Load(const std::string& bytes, cFileListFile& list) {
    // The result is ignored so that repeated Load calls within one test reuse the folder.
    mkdir(source_.file("SETUP22").c_str(), 0755);
    qeltest::WriteFileBytes(source_.file("SETUP22/FILELIST.TXT"), bytes);
    // The search name is given in mixed case. The list stores its upper-case form, as
    // ReadsTheTwoLines checks.
    return list.loadFromFile(FullName(), u"Setup22\\FileList.txt");
  }
  // The Windows-style full name under prog_, which the loader resolves to the file written below
  // source_.
  String FullName() const { return Utf8ToUnicode(prog_.path()) + u"\\SETUP22\\FILELIST.TXT"; }

  // Builds a TDateTime with zero milliseconds, matching the whole-second dates in the lists.
  static TDateTime Date(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s) {
    TDateTimeParts p;
    p.year = y, p.month = mo, p.day = d, p.hour = h, p.minute = mi, p.second = s, p.millisecond = 0;
    return EncodeDateTime(p);
  }

  qeltest::TempDir prog_;
  qeltest::TempDir source_;
  // Declared after both folders, so it is built after them and destroyed before them.
  ScopedCountingLoader loader_{prog_.path(), source_.path()};
};

}  // namespace

TEST_F(FileList, ReadsTheTwoLines) {
  cFileListFile list;
  // Line one is the header. Line two holds prefix=fixval, setup file, size, zero field, date and
  // version, separated by commas.
  ASSERT_TRUE(Load("QEL Setup 22\r\nSETUP22.ZIP=2311,SETUP.EXE,104857600,0,14.03.2023 08:15:00,22.1.0.7\r\n"
                   "further lines are ignored\r\n",
                   list));
  EXPECT_EQ(list.FName, u"SETUP22\\FILELIST.TXT");  // the search name in upper case
  EXPECT_EQ(list.FHeader, u"QEL Setup 22");
  EXPECT_EQ(list.FPrefix, u"SETUP22.ZIP");
  EXPECT_EQ(list.FFixVal, u"2311");
  EXPECT_EQ(list.FSetupFile, u"SETUP.EXE");
  EXPECT_EQ(list.FFileSize, 104857600);
  EXPECT_EQ(list.FZero, 0);
  EXPECT_EQ(list.FFileDate, Date(2023, 3, 14, 8, 15, 0));
  EXPECT_EQ(list.FFileVersion.GetAsString(), u"22.1.0.7");
  // Reading the list fetched it through the loader exactly once.
  EXPECT_EQ(loader_.Count(u"\\SETUP22\\FILELIST.TXT"), 1);
}

TEST_F(FileList, LineTwoCases) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    std::u16string prefix, fixVal, setupFile;
    int64_t size;
    int32_t zero;
    TDateTime date;
    std::u16string version;
  };
  const TDateTime date = Date(2023, 3, 14, 8, 15, 0);
  // Without a byte-order mark, each byte is taken as one 8-bit character. A version given with
  // fewer than four parts is padded with zeros, so "1.2" becomes 1.2.0.0.
  const Case cases[] = {
      {"UTF-8 with byte-order mark, LF", "\xEF\xBB\xBFH\xC3\xA4\nP=F,S,1,2,14.03.2023 08:15:00,1.2.3.4", true, u"P",
       u"F", u"S", 1, 2, date, u"1.2.3.4"},
      {"8-bit, lone CR", "H\rP\xE4=F,S,1,2,14.03.2023 08:15:00,1.2", true, u"P\u00E4", u"F", u"S", 1, 2, date,
       u"1.2.0.0"},
      {"separators not checked", "H\r\nP=F,S,1,2,14-03-2023T08h15m00,1.2.3.4", true, u"P", u"F", u"S", 1, 2, date,
       u"1.2.3.4"},
      {"blanks in the parts", "H\r\nP=F,S,1,2, 4. 3.2023  8:15: 0,1", true, u"P", u"F", u"S", 1, 2,
       Date(2023, 3, 4, 8, 15, 0), u"1.0.0.0"},
      {"fields after the version", "H\r\nP=F,S,1,2,14.03.2023 08:15:00,1.2.3.4,x,y", true, u"P", u"F", u"S", 1, 2,
       date, u"1.2.3.4"},
      {"numbers that are none", "H\r\nP=F,S,zehn,x,14.03.2023 08:15:00,1", true, u"P", u"F", u"S", 0, 0, date,
       u"1.0.0.0"},
      {"no \"=\"", "H\r\nSETUP22.ZIP,2311,SETUP.EXE", false, u"SETUP22.ZIP,2311,SETUP.EXE", u"", u"", 0, 0, 0,
       u"0.0.0.0"},
      {"impossible date keeps what was read", "H\r\nP=F,S,77,5,31.02.2023 10:00:00,22.1.0.7", false, u"P", u"F", u"S",
       77, 5, 0, u"0.0.0.0"},
      {"date part below 0", "H\r\nP=F,S,1,2,-1.03.2023 10:00:00,22.1.0.7", false, u"P", u"F", u"S", 1, 2, 0,
       u"0.0.0.0"},
      {"version part above 65535", "H\r\nP=F,S,1,2,14.03.2023 08:15:00,22.70000", false, u"P", u"F", u"S", 1, 2, date,
       u"0.0.0.0"},
      {"empty second line", "H\r\n\r\n", false, u"", u"", u"", 0, 0, 0, u"0.0.0.0"},
  };
  // Failing cases show how far parsing got. For example, the impossible date keeps size 77 and
  // zero field 5, but leaves the date at 0 and the version at 0.0.0.0.
  for (const Case& c : cases) {
    cFileListFile list;
    EXPECT_EQ(Load(c.bytes, list), c.ok) << c.what;
    EXPECT_EQ(list.FPrefix, c.prefix) << c.what;
    EXPECT_EQ(list.FFixVal, c.fixVal) << c.what;
    EXPECT_EQ(list.FSetupFile, c.setupFile) << c.what;
    EXPECT_EQ(list.FFileSize, c.size) << c.what;
    EXPECT_EQ(list.FZero, c.zero) << c.what;
    EXPECT_EQ(list.FFileDate, c.date) << c.what;
    EXPECT_EQ(list.FFileVersion.GetAsString(), c.version) << c.what;
  }
}

TEST_F(FileList, WithoutASecondLineOnlyTheHeader) {
  cFileListFile list;
  list.FPrefix = u"alt";
  EXPECT_FALSE(Load("Nur eine Zeile\r\n", list));
  EXPECT_EQ(list.FHeader, u"Nur eine Zeile");
  // The prefix set before loading is cleared even though no second line exists.
  EXPECT_EQ(list.FPrefix, u"");
  EXPECT_EQ(list.FFixVal, u"2311");  // cleared, not read
  EXPECT_EQ(list.FFileVersion.GetAsString(), u"0.0.0.0");
  // An empty file answers false and clears the header as well.
  EXPECT_FALSE(Load("", list));
  EXPECT_EQ(list.FHeader, u"");
}

// Of a large list only the two lines at its head are read: the memory used
// stays far below the file's size (the whole file read into memory, and
// decoded, would take several times it).
TEST_F(FileList, ALargeListIsReadOnlyAsFarAsItsSecondLine) {
  constexpr int64_t kFileSize = int64_t{64} << 20;
  // The limit is twice the file size, so the load is not refused on size and the test measures
  // reading alone.
  cDataLoaderOptions::getInstance().FMaxListBytes = 2 * kFileSize;  // within the limit
  mkdir(source_.file("SETUP22").c_str(), 0755);
  const std::string head = "\xEF\xBB\xBFQEL Setup 22\r\nP=F,S,7,0,14.03.2023 08:15:00,22.1.0.7\r\n";
  // Only the head is written. The rest up to 64 MiB is left as holes, so the file takes little
  // disk space.
  ASSERT_TRUE(qeltest::WriteSparseFile(source_.file("SETUP22/FILELIST.TXT"), head, kFileSize));
  cFileListFile list;
  // Growth is measured from here, so it covers only loadFromFile.
  const qeltest::PeakMemoryGrowth growth;
  ASSERT_TRUE(list.loadFromFile(FullName(), u"Setup22\\FileList.txt"));
  const int64_t grown = growth.bytes();
  EXPECT_EQ(list.FHeader, u"QEL Setup 22");
  EXPECT_EQ(list.FFileSize, 7);
  EXPECT_EQ(list.FFileVersion.GetAsString(), u"22.1.0.7");
  // A negative value means the kernel reported no peak, and the test stops there.
  ASSERT_GE(grown, 0) << "the kernel tells no peak memory";
  // The bound is an eighth of the file, 8 MiB. This is far below what a full read would use.
  EXPECT_LT(grown, kFileSize / 8) << "bytes grown";
}

TEST_F(FileList, MissingFileAnswersFalseWithTheClearedValues) {
  cFileListFile list;
  list.FSetupFile = u"alt";
  EXPECT_FALSE(list.loadFromFile(Utf8ToUnicode(prog_.path()) + u"\\NONE\\FILELIST.TXT", u"none\\filelist.txt"));
  // Even for a missing file, FName takes the upper-case search name. The other fields fall back to
  // their cleared values.
  EXPECT_EQ(list.FName, u"NONE\\FILELIST.TXT");
  EXPECT_EQ(list.FSetupFile, u"");
  EXPECT_EQ(list.FFixVal, u"2311");
  EXPECT_EQ(list.FFileDate, 0);
}

TEST_F(FileList, ListsOfACheckListAreLoadedOnceAndFoundByUpperCaseNames) {
  mkdir(source_.file("SETUP22").c_str(), 0755);
  qeltest::WriteFileBytes(source_.file("SETUP22/FILELIST.TXT"), "H\r\nP=F,S,1,2,14.03.2023 08:15:00,22.1.0.7\r\n");
  cFileListFiles lists;
  // With the last argument false, a list not yet held answers nullptr, and nothing is fetched.
  EXPECT_EQ(lists.getFileData(u"setup22\\filelist.txt", FullName(), false), nullptr);
  cFileListFile* first = lists.getFileData(u"setup22\\filelist.txt", FullName(), true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->FFileVersion.GetAsString(), u"22.1.0.7");
  // Lookup ignores case, so any spelling of the name answers the same object.
  EXPECT_EQ(lists.getFileData(u"SETUP22\\FileList.TXT", FullName(), true), first);
  // Once the list is held, no full name is needed to find it.
  EXPECT_EQ(lists.getFileData(u"SETUP22\\FILELIST.TXT", u"", false), first);
  // Three lookups, and still one fetch.
  EXPECT_EQ(loader_.Count(u"\\SETUP22\\FILELIST.TXT"), 1);

  // A list that cannot be loaded is kept with its cleared values and not
  // fetched again.
  cFileListFile* missing = lists.getFileData(u"X\\FILELIST.TXT", Utf8ToUnicode(prog_.path()) + u"\\X\\FILELIST.TXT", true);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->FFileVersion.GetAsString(), u"0.0.0.0");
  // A lower-case search finds the kept failed list, and it is not fetched again.
  EXPECT_EQ(lists.getFileData(u"x\\filelist.txt", Utf8ToUnicode(prog_.path()) + u"\\X\\FILELIST.TXT", true), missing);
  EXPECT_EQ(loader_.Count(u"\\X\\FILELIST.TXT"), 1);

  // A list stored under a name with lower-case letters is kept as written and
  // never found: every search uses the upper-case form.
  auto stored = std::make_unique<cFileListFile>(u"Setup23");
  // Add keeps the name exactly as written.
  lists.Add(stored.release());
  // getFileData searches by the upper-case form, which the stored name does not match.
  EXPECT_EQ(lists.getFileData(u"Setup23", u"", false), nullptr);
  // FindFile with the exact spelling still finds the stored list.
  EXPECT_NE(lists.FindFile(u"Setup23"), nullptr);
}
