// The update journal's reader: what a run could have written passes, in its
// order; anything else refuses the whole journal with a reason.
#include "updater/update_journal_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The folder the package must lie directly in, the destination, and a byte limit of 1 << 20 =
// 1048576.
const platform::UpdateJournalRule kRule{"/srv/menu/TMPUpdate", "/srv/menu", 1 << 20};
// The four header lines a run writes, which Head() reads as three records after the version line.
const std::string kHead = "QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/MENUUPD.ZIP\ndest\t/srv/menu\nsuffix\tK7Q2ZX\n";

// The records read, one word each ("package MENUUPD.ZIP", "item a/b",
// "commit"), and "refused: <why>" or "end" last. The journal is handed out
// in pieces of `piece` bytes.
std::vector<std::string> Read(const std::string& journal, platform::UpdateJournalRule rule = kRule, size_t piece = 7) {
  // at is the shared read offset: the reading lambda advances it by reference.
  size_t at = 0;
  platform::UpdateJournalReader reader(
      [&](char* buffer, size_t size) -> int64_t {
        // Each call hands out at most the buffer size, `piece` and what is left. A 10-byte journal
        // read with piece 7 gives 7, then 3, then 0 at the end.
        const size_t n = std::min({size, piece, journal.size() - at});
        journal.copy(buffer, n, at);
        at += n;
        return static_cast<int64_t>(n);
      },
      rule);
  std::vector<std::string> read;
  platform::UpdateJournalRecord record;
  for (;;) {
    // Only kRecord fills `record`; kEnd and kRefused close the list.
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
      // The package comes back as its file name alone ("MENUUPD.ZIP"), and dest without a trailing
      // "/".
      case platform::UpdateJournalRecord::kPackage: read.push_back("package " + record.value); break;
      case platform::UpdateJournalRecord::kDest: read.push_back("dest " + record.value); break;
      case platform::UpdateJournalRecord::kSuffix: read.push_back("suffix " + record.value); break;
      case platform::UpdateJournalRecord::kCommit: read.push_back("commit"); break;
      case platform::UpdateJournalRecord::kItem: {
        std::string joined;
        // An item's parts are relative to dest: "/srv/menu/NEWS/QELNEWS.TXT" gives {"NEWS",
        // "QELNEWS.TXT"}, printed as "NEWS/QELNEWS.TXT".
        for (const std::string& part : record.parts) joined += (joined.empty() ? "" : "/") + part;
        read.push_back("item " + joined);
        break;
      }
    }
  }
}

std::vector<std::string> Head() { return {"package MENUUPD.ZIP", "dest /srv/menu", "suffix K7Q2ZX"}; }

std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(UpdateJournalReader, AJournalOfARunReadsInItsOrder) {
  const std::string journal = kHead + "item\t/srv/menu/lib1.so\nitem\t/srv/menu/NEWS/QELNEWS.TXT\ncommit\n";
  const std::vector<std::string> expected =
      Plus(Head(), {"item lib1.so", "item NEWS/QELNEWS.TXT", "commit", "end"});
  // Piece sizes of 1, 7 and 65536 read the same, so no line depends on where a chunk boundary
  // falls.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{1} << 16}) EXPECT_EQ(Read(journal, kRule, piece), expected);
  // A last line without its LF (a run killed while appending it) is not read.
  EXPECT_EQ(Read(kHead + "item\t/srv/menu/lib1.so\nitem\t/srv/menu/li"), Plus(Head(), {"item lib1.so", "end"}));
  // "commit" without its LF is dropped too, leaving a journal that reads as not committed.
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
  // 256 bytes exceeds the 255-byte limit for a part, and is refused as not a file under dest. That
  // is a different reason from the staged-name case below.
  const std::string longName(256, 'x');
  const Case cases[] = {
      {"", "sein Kopf ist unvollständig"},
      {"QEL-Update-Journal 2\n", "Zeile 1 ist nicht der Kopf des Journals"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/P.ZIP\ndest\t/srv/menu\n", "sein Kopf ist unvollständig"},
      {"QEL-Update-Journal 1\ndest\t/srv/menu\n", "Zeile 2: die Zeile des Pakets fehlt"},
      {"QEL-Update-Journal 1\npackage\t/etc/passwd\n", "Zeile 2: das Paket ist keine Datei in /srv/menu/TMPUpdate"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/sub/P.ZIP\n",
       "Zeile 2: das Paket ist keine Datei in /srv/menu/TMPUpdate"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/..\n", "Zeile 2: das Paket ist keine Datei in /srv/menu/TMPUpdate"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/update.journal\n",
       "Zeile 2: das Paket ist keine Datei in /srv/menu/TMPUpdate"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/.update.journal.ABC123\n",
       "Zeile 2: das Paket ist keine Datei in /srv/menu/TMPUpdate"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/update.journal.0123456789ABCDEF.refused\n",
       "Zeile 2: das Paket ist keine Datei in /srv/menu/TMPUpdate"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/P.ZIP\ndest\t/srv\n", "Zeile 3: das Ziel ist nicht /srv/menu"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/P.ZIP\ndest\t/srv/menu/../menu\n",
       "Zeile 3: das Ziel ist nicht /srv/menu"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/P.ZIP\ndest\t/srv/menu\nsuffix\t/hosts\n",
       "Zeile 4: die Endung besteht nicht aus sechs Großbuchstaben oder Ziffern"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/P.ZIP\ndest\t/srv/menu\nsuffix\tabc123\n",
       "Zeile 4: die Endung besteht nicht aus sechs Großbuchstaben oder Ziffern"},
      {"QEL-Update-Journal 1\npackage\t/srv/menu/TMPUpdate/P.ZIP\ndest\t/srv/menu\nsuffix\tABC12\n",
       "Zeile 4: die Endung besteht nicht aus sechs Großbuchstaben oder Ziffern"},
      {kHead + "item\t/srv/menu/../outside/v2.txt\n", "Zeile 5: der Eintrag ist keine Datei unter /srv/menu"},
      {kHead + "item\t/srv/menu//\n", "Zeile 5: der Eintrag ist keine Datei unter /srv/menu"},
      {kHead + "item\t/srv/menu/a//b\n", "Zeile 5: der Eintrag ist keine Datei unter /srv/menu"},
      {kHead + "item\t/srv/menu/./a\n", "Zeile 5: der Eintrag ist keine Datei unter /srv/menu"},
      {kHead + "item\t/srv/menu\n", "Zeile 5: der Eintrag ist keine Datei unter /srv/menu"},
      {kHead + "item\t/srv/menu2/a\n", "Zeile 5: der Eintrag ist keine Datei unter /srv/menu"},
      {kHead + "item\t/etc/hosts\n", "Zeile 5: der Eintrag ist keine Datei unter /srv/menu"},
      {kHead + "item\t/srv/menu/" + longName + "\n", "Zeile 5: der Eintrag ist keine Datei unter /srv/menu"},
      {kHead + "item /srv/menu/a\n", "Zeile 5: keine Zeile eines Update-Journals"},
      {kHead + "package\t/srv/menu/TMPUpdate/P.ZIP\n", "Zeile 5: keine Zeile eines Update-Journals"},
      {kHead + "\n", "Zeile 5: keine Zeile eines Update-Journals"},
      {kHead + "commit\ncommit\n", "Zeile 6: eine Zeile nach der Abschlussmarke"},
      {kHead + "commit\nitem\t/srv/menu/a\n", "Zeile 6: eine Zeile nach der Abschlussmarke"},
      {kHead + "item\t/srv/menu/a" + std::string(1, '\0') + "b\n", "Zeile 5 enthält ein NUL-Byte"},
      {kHead + "item\t/srv/menu/" + std::string(5000, 'x'), "Zeile 5 ist zu lang"},
  };
  for (const Case& c : cases) {
    // Only the first 200 bytes are traced, so the 5000-byte case stays readable.
    SCOPED_TRACE(c.journal.substr(0, 200));
    const std::vector<std::string> read = Read(c.journal);
    // Read always ends with "end" or "refused: …", so back() is safe.
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back(), "refused: " + c.why);
  }
}

// A journal is accepted only when it can be finished: each item's staged
// file (".<name>.<suffix>" beside it) must be a name the file system holds,
// at most 255 bytes a part and shorter than 4096 bytes whole. (Before, an
// item of a 250-byte name was accepted, and its journal stayed unfinished
// for good: system error 36 at every start.)
TEST(UpdateJournalReader, ItemsWhoseStagedFileTheFileSystemCannotHoldRefuseTheJournal) {
  const std::string tooLong = "Zeile 5: der Name des Eintrags ist für das Dateisystem zu lang";
  // Folders of 200 bytes below /srv/menu up to a path of `size` bytes.
  auto deepPath = [](size_t size) {
    // Folder parts of 200 bytes are appended while another would still fit, then a file part fills
    // up to `size`. For 4087: 9 + 20 × 201 = 4029, then "/" and 57 f's.
    std::string path = "/srv/menu";
    while (path.size() + 201 < size) path += "/" + std::string(200, 'd');
    return path + "/" + std::string(size - path.size() - 1, 'f');
  };
  struct Case {
    std::string item;
    std::string last;  // the last record read
  } const cases[] = {
      {"/srv/menu/" + std::string(247, 'x'), "end"},
      {"/srv/menu/" + std::string(248, 'x'), "refused: " + tooLong},
      {"/srv/menu/" + std::string(250, 'x'), "refused: " + tooLong},
      {"/srv/menu/" + std::string(255, 'x') + "/a", "end"},
      {deepPath(4087), "end"},
      {deepPath(4088), "refused: " + tooLong},
      {deepPath(4100), "refused: " + tooLong},
  };
  // The staged name ".<name>.<suffix>" adds 8 bytes. A 247-byte name becomes 255 and fits, while
  // 248 becomes 256. Whole paths: 4087 + 8 = 4095 fits, while 4088 + 8 = 4096 does not. A 255-byte
  // folder part is fine, since only the last part grows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.size());
    EXPECT_EQ(Read(kHead + "item\t" + c.item + "\ncommit\n").back(), c.last);
    // UpdateJournalTargetFits must agree with the reader on every case.
    EXPECT_EQ(platform::UpdateJournalTargetFits(c.item), c.last == "end");
  }
}

TEST(UpdateJournalReader, AJournalLongerThanItsLimitIsRefused) {
  const std::string journal = kHead + "item\t/srv/menu/lib1.so\ncommit\n";
  platform::UpdateJournalRule rule = kRule;
  // A limit equal to the journal's size still reads to the end; one byte less refuses it, and the
  // reason names the limit.
  rule.max_bytes = static_cast<int64_t>(journal.size());
  EXPECT_EQ(Read(journal, rule).back(), "end");
  rule.max_bytes -= 1;
  EXPECT_EQ(Read(journal, rule).back(), "refused: es ist größer als " + std::to_string(rule.max_bytes) + " Bytes");
  // The limit grows with the package size and the folder's name.
  EXPECT_GT(platform::UpdateJournalSizeLimit(2 << 20, "/srv/menu"), platform::UpdateJournalSizeLimit(1 << 20, "/srv/menu"));
  EXPECT_GT(platform::UpdateJournalSizeLimit(1 << 20, "/srv/a/longer/menu"),
            platform::UpdateJournalSizeLimit(1 << 20, "/srv/menu"));
}

}  // namespace
