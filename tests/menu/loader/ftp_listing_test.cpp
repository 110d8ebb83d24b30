// Reading FTP folder listings, and the listings kept per server folder.
#include <gtest/gtest.h>

#include "menu/loader/DataLoaderFileStruct.h"
#include "menu/loader/FtpListing.h"

namespace qeltest {
namespace {

// Builds a TDateTime from its parts, with zero milliseconds.
TDateTime Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return EncodeDateTime(TDateTimeParts{y, mo, d, h, mi, s, 0});
}

struct Expected {
  std::string name;
  bool directory;
  int64_t size;
  TDateTime date;
};

// Parses with "now" fixed at 2024-05-20 12:00, which decides the year of Unix lines that give
// none. On failure, bad holds the offending line. Every field of every item must match, in order.
void ExpectItems(const std::string& text, bool machine, const std::vector<Expected>& expected) {
  std::vector<TFtpListItem> items;
  std::string bad;
  ASSERT_TRUE(ParseFtpListing(text, machine, Date(2024, 5, 20, 12), &items, &bad)) << "bad line: " << bad;
  ASSERT_EQ(items.size(), expected.size()) << text;
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].name, expected[i].name);
    EXPECT_EQ(items[i].directory, expected[i].directory) << expected[i].name;
    EXPECT_EQ(items[i].size, expected[i].size) << expected[i].name;
    EXPECT_DOUBLE_EQ(items[i].date, expected[i].date) << expected[i].name;
  }
}

TEST(FtpListing, MachineListing) {
  // The cdir and pdir entries are dropped. Fact names match without regard to case. The fraction
  // of ".123" is dropped, so the time compares equal to whole seconds. A line without modify gets
  // date 0. The name is everything after "; ", inner blanks included. A symlink type counts as no
  // directory.
  ExpectItems(
      "type=cdir;modify=20240501120000; .\r\n"
      "type=pdir;modify=20240501120000; ..\r\n"
      "modify=20240502133001;perm=el;size=4096;type=dir;unique=fe00g; Setup\r\n"
      "Type=file;Size=123456;Modify=20240503010203.123; x.Zip\r\n"
      "type=file;size=5; name with  two blanks\r\n"
      "type=OS.unix=symlink;size=9; link\r\n",
      true,
      {{"Setup", true, 4096, Date(2024, 5, 2, 13, 30, 1)},
       {"x.Zip", false, 123456, Date(2024, 5, 3, 1, 2, 3)},
       {"name with  two blanks", false, 5, 0},
       {"link", false, 9, 0}});
}

TEST(FtpListing, UnixListing) {
  // The "total" line is skipped. "Dec 13 14:44" has no year, and December 2024 would lie after the
  // fixed now, so it becomes 2023. "May 19" stays 2024. " -> target" is cut from the link's name.
  // The last line has a single owner column and still parses.
  ExpectItems(
      "total 12\n"
      "drwxr-xr-x   3 owner    group        4096 Dec 13 14:44 Setup\n"
      "-rw-r--r--   1 owner    group      123456 Jan  5  2023 x.Zip\n"
      "-rw-r--r--   1 owner    group           7 May 19 08:15 two  blanks.txt\n"
      "lrwxrwxrwx   1 owner    group           7 Jan  5  2023 link -> target\n"
      "-rw-r--r--   1 4711            42 Mar  1  2020 no group\n",
      false,
      {{"Setup", true, 4096, Date(2023, 12, 13, 14, 44)},  // no year: the last December
       {"x.Zip", false, 123456, Date(2023, 1, 5)},
       {"two  blanks.txt", false, 7, Date(2024, 5, 19, 8, 15)},
       {"link", false, 7, Date(2023, 1, 5)},
       {"no group", false, 42, Date(2020, 3, 1)}});
}

TEST(FtpListing, DosListing) {
  // Years come in two or four digits, 12:00PM is noon, 01:30AM is 1:30, and "<DIR>" gives size 0.
  ExpectItems(
      "05-01-24  12:00PM       <DIR>          Setup\r\n"
      "05-02-2024  01:30AM               123456 x.Zip\r\n",
      false, {{"Setup", true, 0, Date(2024, 5, 1, 12)}, {"x.Zip", false, 123456, Date(2024, 5, 2, 1, 30)}});
}

TEST(FtpListing, UnknownLinesMakeTheListingUnreadable) {
  // A single line that cannot be read fails the whole listing: a line of no known form, a month
  // "Foo", or a machine line with no name.
  const std::pair<std::string, bool> cases[] = {
      {"drwxr-xr-x   3 owner group 4096 Dec 13 14:44 Setup\nsomething else\n", false},
      {"-rw-r--r-- 1 o g 12 Foo 13 14:44 x\n", false},
      {"type=file;size=1;\n", true},
  };
  for (const auto& c : cases) {
    std::vector<TFtpListItem> items;
    std::string bad;
    EXPECT_FALSE(ParseFtpListing(c.first, c.second, Date(2024, 5, 20), &items, &bad)) << c.first;
    EXPECT_FALSE(bad.empty());
  }
}

TEST(DataLoaderFiles, ItemsAreFoundWithoutRegardToCaseAndKeepTheirListedName) {
  cDataLoaderFiles files(u"Setup\\Data");
  files.addFile(u".", true, 0, 0);
  files.addFile(u"..", true, 0, 0);
  files.addFile(u"x.Zip", false, 12, 0);
  files.addFile(u"Sub", true, 0, 0);
  // "." and ".." are not kept, so only the two real items count.
  EXPECT_EQ(files.Count(), 2);
  ASSERT_NE(files.getItem(u"X.ZIP"), nullptr);
  EXPECT_EQ(files.getItem(u"X.ZIP")->FSize, 12);
  EXPECT_EQ(files.getEffectiveName(u"X.ZIP"), u"x.Zip");
  EXPECT_EQ(files.getEffectiveName(u"SUB"), u"Sub");
  // A name that is not listed comes back as given.
  EXPECT_EQ(files.getEffectiveName(u"Missing.Txt"), u"Missing.Txt");
  EXPECT_EQ(files.getItem(u"missing"), nullptr);

  cDataLoadersDirs dirs;
  cDataLoaderFiles* first = dirs.get(u"Setup\\Data");
  // One object per folder, found without regard to case. It starts unloaded, which is why each
  // folder is listed only once.
  EXPECT_EQ(dirs.get(u"SETUP\\DATA"), first);
  EXPECT_EQ(first->FDirName, u"Setup\\Data");
  EXPECT_FALSE(first->FLoaded);
  EXPECT_NE(dirs.get(u"Setup"), first);
}

}  // namespace
}  // namespace qeltest
