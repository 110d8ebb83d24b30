// The update journal's reader: what a run could have written passes, in its
// order; anything else refuses the whole journal with a reason.
#include "platform/update_journal_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The rule names the package folder, the destination folder and a byte limit of 1 MiB; the package
// must be a direct file of the first folder and each item a file below the second.
const platform::UpdateJournalRule kRule{"/srv/menu/TMPUpdate", "/srv/menu", 1 << 20};
const std::string kHead = "QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/MENUUPD.ZIP\ndest\t/srv/menu\nsuffix\tK7Q2ZX\n";

// The records read, one word each ("package MENUUPD.ZIP", "item a/b",
// "commit"), and "refused: <why>" or "end" last. The journal is handed out
// in pieces of `piece` bytes.
std::vector<std::string> Read(const std::string& journal, platform::UpdateJournalRule rule = kRule, size_t piece = 7) {
  size_t at = 0;
  platform::UpdateJournalReader reader(
      [&](char* buffer, size_t size) -> int64_t {
        // Each call hands out at most piece bytes and never more than remain, returning 0 once the
        // journal is used up; a small piece splits lines across many reads.
        const size_t n = std::min({size, piece, journal.size() - at});
        journal.copy(buffer, n, at);
        at += n;
        return static_cast<int64_t>(n);
      },
      rule);
  std::vector<std::string> read;
  platform::UpdateJournalRecord record;
  // Next yields records until it returns kEnd or kRefused, and either one ends the list, so a
  // refusal is always its last entry.
  for (;;) {
    switch (reader.Next(&record)) {
      case platform::UpdateJournalReader::Step::kEnd:
        read.push_back("end");
        return read;
      case platform::UpdateJournalReader::Step::kRefused:
        read.push_back("refused: " + reader.refusal());
        return read;
      case platform::UpdateJournalReader::Step::kRecord:
        break;
    }
    switch (record.kind) {
      // As the expected lists show, the package comes back as its file name only and dest as the
      // folder without a trailing slash.
      case platform::UpdateJournalRecord::kPackage: read.push_back("package " + record.value); break;
      case platform::UpdateJournalRecord::kDest: read.push_back("dest " + record.value); break;
      case platform::UpdateJournalRecord::kSuffix: read.push_back("suffix " + record.value); break;
      case platform::UpdateJournalRecord::kCommit: read.push_back("commit"); break;
      case platform::UpdateJournalRecord::kItem: {
        std::string joined;
        // An item's parts are its path below the destination split at each slash, so
        // /srv/menu/NEWS/QELNEWS.TXT joins back to NEWS/QELNEWS.TXT.
        for (const std::string& part : record.parts) joined += (joined.empty() ? "" : "/") + part;
        read.push_back("item " + joined);
        break;
      }
    }
  }
}

// The records that kHead reads as.
std::vector<std::string> Head() { return {"package MENUUPD.ZIP", "dest /srv/menu", "suffix K7Q2ZX"}; }

// Takes a by value so the combined list is built in the copy and the caller's list is left alone.
std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(UpdateJournalReader, AJournalOfARunReadsInItsOrder) {
  const std::string journal = kHead + "item\t/srv/menu/lib1.so\nitem\t/srv/menu/NEWS/QELNEWS.TXT\ncommit\n";
  const std::vector<std::string> expected =
      Plus(Head(), {"item lib1.so", "item NEWS/QELNEWS.TXT", "commit", "end"});
  // Pieces of 1, 7 and 65536 bytes split lines anywhere or hand out the whole journal at once, and
  // each must give the same records.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{1} << 16}) EXPECT_EQ(Read(journal, kRule, piece), expected);
  // A last line without its LF (a run killed while appending it) is not read.
  EXPECT_EQ(Read(kHead + "item\t/srv/menu/lib1.so\nitem\t/srv/menu/li"), Plus(Head(), {"item lib1.so", "end"}));
  // A commit mark without its LF is dropped like any incomplete line, so no commit record is read.
  EXPECT_EQ(Read(kHead + "item\t/srv/menu/lib1.so\ncommit"), Plus(Head(), {"item lib1.so", "end"}));
  // The folders spelt with a trailing "/" are the same folders.
  EXPECT_EQ(Read("QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/P.ZIP\ndest\t/srv/menu/\nsuffix\tABC123\n",
                 {"/srv/menu/TMPUpdate/", "/srv/menu/", 1 << 20}),
            (std::vector<std::string>{"package P.ZIP", "dest /srv/menu", "suffix ABC123", "end"}));
}

TEST(UpdateJournalReader, AnythingARunCouldNotHaveWrittenRefusesTheJournal) {
  struct Case {
    std::string journal;
    std::string why;
  };
  // A 256-byte name used as an item below the destination, one of the refused cases.
  const std::string longName(256, 'x');
  // The cases cover missing or wrong headers, paths outside their folders or not directly in them,
  // the journal's own files named as the package, bad suffixes, empty, '.' and '..' path parts,
  // lines after the commit, NUL bytes and over-long lines, and each reason names the journal line
  // where reading stopped.
  const Case cases[] = {
      {"", "its header is not complete"},
      {"QEL-Update-Journal 2\n", "line 1 is not the journal's header"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/P.ZIP\ndest\t/srv/menu\n", "its header is not complete"},
      {"QEL-Update-Journal 1\ndest\t/srv/menu\n", "line 2: the package line is missing"},
      {"QEL-Update-Journal 1\npackage\t/etc/passwd\n", "line 2: the package is not a file of /srv/menu/TMPUpdate"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/sub/P.ZIP\n",
       "line 2: the package is not a file of /srv/menu/TMPUpdate"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/..\n", "line 2: the package is not a file of /srv/menu/TMPUpdate"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/update.journal\n",
       "line 2: the package is not a file of /srv/menu/TMPUpdate"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/.update.journal.ABC123\n",
       "line 2: the package is not a file of /srv/menu/TMPUpdate"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/P.ZIP\ndest\t/srv\n", "line 3: the destination is not /srv/menu"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/P.ZIP\ndest\t/srv/menu/../menu\n",
       "line 3: the destination is not /srv/menu"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/P.ZIP\ndest\t/srv/menu\nsuffix\t/hosts\n",
       "line 4: the suffix is not six capital letters or digits"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/P.ZIP\ndest\t/srv/menu\nsuffix\tabc123\n",
       "line 4: the suffix is not six capital letters or digits"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/P.ZIP\ndest\t/srv/menu\nsuffix\tABC12\n",
       "line 4: the suffix is not six capital letters or digits"},
      {kHead + "item\t/srv/menu/../outside/v2.txt\n", "line 5: the item is not a file below /srv/menu"},
      {kHead + "item\t/srv/menu//\n", "line 5: the item is not a file below /srv/menu"},
      {kHead + "item\t/srv/menu/a//b\n", "line 5: the item is not a file below /srv/menu"},
      {kHead + "item\t/srv/menu/./a\n", "line 5: the item is not a file below /srv/menu"},
      {kHead + "item\t/srv/menu\n", "line 5: the item is not a file below /srv/menu"},
      {kHead + "item\t/srv/menu2/a\n", "line 5: the item is not a file below /srv/menu"},
      {kHead + "item\t/etc/hosts\n", "line 5: the item is not a file below /srv/menu"},
      {kHead + "item\t/srv/menu/" + longName + "\n", "line 5: the item is not a file below /srv/menu"},
      {kHead + "item /srv/menu/a\n", "line 5: not a line of an update journal"},
      {kHead + "package\t/srv/menu/TMPUpdate/P.ZIP\n", "line 5: not a line of an update journal"},
      {kHead + "\n", "line 5: not a line of an update journal"},
      {kHead + "commit\ncommit\n", "line 6: a line after the commit mark"},
      {kHead + "commit\nitem\t/srv/menu/a\n", "line 6: a line after the commit mark"},
      {kHead + "item\t/srv/menu/a" + std::string(1, '\0') + "b\n", "line 5 holds a NUL byte"},
      {kHead + "item\t/srv/menu/" + std::string(5000, 'x'), "line 5 is too long"},
  };
  for (const Case& c : cases) {
    // Shows at most the first 200 bytes of a failing journal, which is enough to tell the cases
    // apart without printing the 5000-byte one in full.
    SCOPED_TRACE(c.journal.substr(0, 200));
    const std::vector<std::string> read = Read(c.journal);
    ASSERT_FALSE(read.empty());
    // Only the last entry is compared, so records read before the refusal do not matter here.
    EXPECT_EQ(read.back(), "refused: " + c.why);
  }
}

TEST(UpdateJournalReader, AJournalLongerThanItsLimitIsRefused) {
  const std::string journal = kHead + "item\t/srv/menu/lib1.so\ncommit\n";
  platform::UpdateJournalRule rule = kRule;
  // A limit equal to the journal's size still reads to the end, and one byte less refuses it, so
  // the limit is inclusive.
  rule.max_bytes = static_cast<int64_t>(journal.size());
  EXPECT_EQ(Read(journal, rule).back(), "end");
  rule.max_bytes -= 1;
  EXPECT_EQ(Read(journal, rule).back(), "refused: it is larger than " + std::to_string(rule.max_bytes) + " bytes");
  // The limit grows with the package size and the folder's name.
  EXPECT_GT(platform::UpdateJournalSizeLimit(2 << 20, "/srv/menu"), platform::UpdateJournalSizeLimit(1 << 20, "/srv/menu"));
  // Only the order of the limits is compared, not their values.
  EXPECT_GT(platform::UpdateJournalSizeLimit(1 << 20, "/srv/a/longer/menu"),
            platform::UpdateJournalSizeLimit(1 << 20, "/srv/menu"));
}

}  // namespace
