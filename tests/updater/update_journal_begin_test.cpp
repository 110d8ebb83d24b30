// UpdateJournal::Begin in a folder where others may have put something at
// the names it steps on: it writes only its own new files and never
// replaces, follows or deletes what stands at the journal's name.
#include "updater/update_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/testsupport/temp_dir.h"

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names of the folder's entries that are the journal's header
// temporaries (".update.journal.<suffix>").
int AsideFiles(const std::string& folder) {
  int count = 0;
  // The rfind at 0 is a prefix test: it counts only names that start with ".update.journal.".
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind(".update.journal.", 0) == 0) ++count;
  return count;
}

class UpdateJournalBegin : public ::testing::Test {
 protected:
  void SetUp() override {
    // Begin writes into folder_ and names dest_, so both must exist. victim_ is what the planted
    // links point at, and its text is checked unchanged after each case.
    ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dest_.c_str(), 0755), 0);
    std::ofstream(victim_) << "not the journal's";
  }
  // The journal's file name is derived from the destination folder, so it is rebuilt from dest_
  // rather than fixed.
  std::string Journal() const { return folder_ + "/" + platform::UpdateJournal::FileNameFor(dest_); }

  qeltest::TempDir dir_;
  // These members are initialised in declaration order, so dir_ must stay declared first: they
  // call dir_.file().
  const std::string folder_ = dir_.file("TMPUpdate");
  const std::string dest_ = dir_.file("inst");
  const std::string victim_ = dir_.file("victim");
};

TEST_F(UpdateJournalBegin, WritesTheHeaderUnderTheJournalsNameAndEndRemovesIt) {
  platform::UpdateJournal journal;
  ASSERT_TRUE(journal.Begin(folder_, folder_ + "/menu.zip", dest_));
  // The header is a version line, then tab-separated package, dest and suffix lines. The suffix is
  // the one Begin chose, read back through suffix().
  EXPECT_EQ(ReadWhole(Journal()), "QEL-Update-Journal 1\npackage\t" + folder_ + "/menu.zip\ndest\t" + dest_ +
                                      "\nsuffix\t" + journal.suffix() + "\n");
  // A successful Begin leaves no header temporary behind.
  EXPECT_EQ(AsideFiles(folder_), 0);
  journal.End();
  // symlink_status does not follow links, so a leftover link at the name would count as existing.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Journal())));
}

TEST_F(UpdateJournalBegin, WhatStandsAtTheJournalsNameIsNeitherReplacedNorFollowed) {
  struct Case {
    const char* what;
    void (*plant)(const std::string& at, const std::string& victim);
  } cases[] = {
      {"a link to another file",
       [](const std::string& at, const std::string& victim) { ASSERT_EQ(::symlink(victim.c_str(), at.c_str()), 0); }},
      {"a dangling link",
       [](const std::string& at, const std::string& victim) {
         // Following this dangling link would create victim_.new, which is checked to be absent
         // afterwards.
         ASSERT_EQ(::symlink((victim + ".new").c_str(), at.c_str()), 0);
       }},
      {"a FIFO", [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
      {"another run's journal",
       [](const std::string& at, const std::string&) { std::ofstream(at) << "QEL-Update-Journal 1\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both removals clear the previous case's plant. remove deletes a link itself, not its target.
    std::filesystem::remove(Journal());
    std::filesystem::remove(victim_ + ".new");
    c.plant(Journal(), victim_);
    // The type is taken without following links, so a link, a FIFO and a file each compare as
    // themselves afterwards.
    const auto before = std::filesystem::symlink_status(Journal()).type();
    const std::string link_before = before == std::filesystem::file_type::symlink
                                        ? std::filesystem::read_symlink(Journal()).string()
                                        : std::string();
    {
      // The journal is scoped so that its destructor also runs before the checks below and must
      // leave the plant alone.
      platform::UpdateJournal journal;
      EXPECT_FALSE(journal.Begin(folder_, folder_ + "/menu.zip", dest_));
    }
    EXPECT_EQ(std::filesystem::symlink_status(Journal()).type(), before);
    if (before == std::filesystem::file_type::symlink) {
      std::error_code error;
      EXPECT_EQ(std::filesystem::read_symlink(Journal(), error).string(), link_before);
    }
    if (before == std::filesystem::file_type::regular) {
      // A file already standing at the name keeps its contents.
      EXPECT_EQ(ReadWhole(Journal()), "QEL-Update-Journal 1\n");
    }
    EXPECT_EQ(ReadWhole(victim_), "not the journal's");
    EXPECT_FALSE(std::filesystem::exists(victim_ + ".new"));
    EXPECT_EQ(AsideFiles(folder_), 0);
  }
}

}  // namespace
