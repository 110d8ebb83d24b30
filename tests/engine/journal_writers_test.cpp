// Whose rollback journal the next program trusts: one its author could have
// written for both files it would restore, the index and the data file, and
// which nobody may change who may not write both; files with an access
// control list judged by their lists (lists read from real files where the
// file system keeps them).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "engine/index/IdxJournal.h"
#include "platform/file_rights.h"
#include "tests/testsupport/temp_dir.h"

namespace {

constexpr uint32_t kOwner = 41611;
constexpr uint32_t kGroup = 41620;  // nobody's group in the user database

constexpr uint32_t kNamed = 41612;  // a user a list names
constexpr uint32_t kOtherGroup = 41621;

platform::FileRights Rights(uint32_t owner, uint32_t group, uint32_t mode) {
  platform::FileRights r;
  r.owner = owner;
  r.group = group;
  r.mode = mode;
  r.links = 1;
  r.regular = true;
  return r;
}

// The same with an extended access control list: the group's own entry's
// write right and the named entries (the mask applied), the group's bits
// of `mode` the mask.
platform::FileRights Listed(uint32_t owner, uint32_t group, uint32_t mode, bool groupWrites,
                            std::vector<platform::AclNamed> named) {
  platform::FileRights r = Rights(owner, group, mode);
  r.extended_acl = true;
  r.acl_group_writes = groupWrites;
  r.acl_named = std::move(named);
  return r;
}

TEST(JournalWritersTest, TheJournalsWriterIsJudgedAgainstBothFiles) {
  struct Case {
    const char* what;
    platform::FileRights journal, index, data;
    bool trusted;
  };
  const Case cases[] = {
      {"the owner's journal, nobody else may write anything", Rights(kOwner, kGroup, 0644),
       Rights(kOwner, kGroup, 0644), Rights(kOwner, kGroup, 0644), true},
      {"the group may write both files and the journal", Rights(kOwner, kGroup, 0664), Rights(kOwner, kGroup, 0664),
       Rights(kOwner, kGroup, 0664), true},
      // The group may write the index but not the data file: a member could
      // change the journal like the index and so write into the data file.
      {"the group may write the journal and the index, not the data file", Rights(kOwner, kGroup, 0664),
       Rights(kOwner, kGroup, 0664), Rights(kOwner, kGroup, 0644), false},
      {"the group may write the journal and the data file, not the index", Rights(kOwner, kGroup, 0664),
       Rights(kOwner, kGroup, 0644), Rights(kOwner, kGroup, 0664), false},
      {"everybody may write the journal and the index only", Rights(kOwner, kGroup, 0666),
       Rights(kOwner, kGroup, 0666), Rights(kOwner, kGroup, 0664), false},
      {"the author may write the index, not the data file", Rights(kOwner + 1, kGroup, 0644),
       Rights(kOwner + 1, kGroup, 0644), Rights(kOwner, kGroup, 0644), false},
      // A named user given write, the group's own entry read only: the
      // group's bits are the list's mask and give the group nothing.
      {"the group may write the journal, the list gives the files to a named user only", Rights(kOwner, kGroup, 0664),
       Listed(kOwner, kGroup, 0664, false, {{false, kNamed, true}}),
       Listed(kOwner, kGroup, 0664, false, {{false, kNamed, true}}), false},
      {"the named user's own journal, the list lets him write both files", Rights(kNamed, kGroup, 0644),
       Listed(kOwner, kGroup, 0664, false, {{false, kNamed, true}}),
       Listed(kOwner, kGroup, 0664, false, {{false, kNamed, true}}), true},
      {"the named user may write the index only", Rights(kNamed, kGroup, 0644),
       Listed(kOwner, kGroup, 0664, false, {{false, kNamed, true}}), Rights(kOwner, kGroup, 0644), false},
      {"the mask takes the named user's write", Rights(kNamed, kGroup, 0644),
       Listed(kOwner, kGroup, 0644, false, {{false, kNamed, false}}),
       Listed(kOwner, kGroup, 0644, false, {{false, kNamed, false}}), false},
      {"a named group may write both files and the journal", Listed(kOwner, kGroup, 0664, false, {{true, kOtherGroup, true}}),
       Listed(kOwner, kGroup, 0664, false, {{true, kOtherGroup, true}}),
       Listed(kOwner, kGroup, 0664, false, {{true, kOtherGroup, true}}), true},
      {"the journal's list lets a group write that may not write the data file",
       Listed(kOwner, kGroup, 0664, false, {{true, kOtherGroup, true}}),
       Listed(kOwner, kGroup, 0664, false, {{true, kOtherGroup, true}}), Rights(kOwner, kGroup, 0644), false},
      {"everybody may write the journal, a list withholds write on the index from a named user",
       Rights(kOwner, kGroup, 0666), Listed(kOwner, kGroup, 0666, true, {{false, kNamed, false}}),
       Rights(kOwner, kGroup, 0666), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnsiString why;
    EXPECT_EQ(idxjournal::WrittenByAWriterOf(c.journal, {c.index, c.data}, &why), c.trusted) << why;
    if (!c.trusted) {
      EXPECT_FALSE(why.empty());
    }
  }
}

// The same rule on files whose lists the kernel keeps: a named user given
// write on the index and the data file (the group's own entry read only,
// the group's bits the mask). His journal is applied; a journal the group
// may write is not, nor one of his once the mask takes the write away.
TEST(JournalWritersTest, FilesWithAListAreJudgedByTheList) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (files of other users)";
  qeltest::TempDir dir;
  auto make = [&](const std::string& name, uid_t owner, mode_t mode, const char* list) {
    const std::string path = dir.file(name);
    qeltest::WriteFileBytes(path, name);
    EXPECT_EQ(::chown(path.c_str(), owner, kGroup), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    int set = 0;
    if (list != nullptr) {
      acl_t acl = ::acl_from_text(list);
      set = acl == nullptr ? -1 : ::acl_set_fd(fd, acl);
      if (acl != nullptr) ::acl_free(acl);
    }
    platform::FileRights rights;
    const bool told = set == 0 && platform::FileRightsOfDescriptor(fd, &rights);
    const int err = errno;
    ::close(fd);
    errno = err;
    return std::make_pair(told, rights);
  };
  const std::string named = "u::rw-,u:" + std::to_string(kNamed) + ":rw-,g::r--,m::rw-,o::r--";
  const auto index = make("T.idx", kOwner, 0644, named.c_str());
  if (!index.first && (errno == ENOTSUP || errno == EOPNOTSUPP))
    GTEST_SKIP() << "the file system keeps no access control lists";
  ASSERT_TRUE(index.first);
  ASSERT_TRUE(index.second.extended_acl);
  EXPECT_EQ(index.second.mode & 0070, 0060u) << "the group's bits are the mask";
  const auto data = make("T.DAT", kOwner, 0644, named.c_str());
  ASSERT_TRUE(data.first);

  const struct {
    const char* what;
    uid_t owner;
    mode_t mode;
    bool trusted;
  } journals[] = {
      {"the named user's journal", kNamed, 0644, true},
      {"a journal the group may write", kOwner, 0664, false},
      {"a journal of a user the list does not name", kOwner + 7, 0644, false},
  };
  for (const auto& j : journals) {
    SCOPED_TRACE(j.what);
    const auto journal = make("T.JNL", j.owner, j.mode, nullptr);
    ASSERT_TRUE(journal.first);
    AnsiString why;
    EXPECT_EQ(idxjournal::WrittenByAWriterOf(journal.second, {index.second, data.second}, &why), j.trusted) << why;
  }

  const std::string masked = "u::rw-,u:" + std::to_string(kNamed) + ":rw-,g::r--,m::r--,o::r--";
  const auto maskedIndex = make("M.idx", kOwner, 0644, masked.c_str());
  ASSERT_TRUE(maskedIndex.first);
  const auto journal = make("M.JNL", kNamed, 0644, nullptr);
  AnsiString why;
  EXPECT_FALSE(idxjournal::WrittenByAWriterOf(journal.second, {maskedIndex.second, data.second}, &why))
      << "the mask takes the named user's write";
}

}  // namespace
