// A side file beside a file with an extended access control list (a named
// user given write; the group's bits are then the list's mask) is judged
// as the journal is, by the lists' entries: a writer shares the one another
// writer keeps open when that one lets nobody write it who may not write
// the file beside, and makes its own in its place otherwise. (Side files
// beside a listed file were always replaced, so two writers of the same
// index each wrote a journal of their own under one name.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_rights.h"
#include "platform/side_file.h"
#include "tests/testsupport/temp_dir.h"

using platform::SideFile;

namespace {

// Sets the list given as text on the file: 0, or errno.
int SetList(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  acl_t acl = ::acl_from_text(text.c_str());
  int result = acl == nullptr ? EINVAL : 0;
  if (acl != nullptr && ::acl_set_fd(fd, acl) != 0) result = errno;
  if (acl != nullptr) ::acl_free(acl);
  ::close(fd);
  return result;
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(SideFileAclTest, AWriterSharesTheFileOfAnotherWhenTheListsAllowIt) {
  const struct {
    const char* what;
    const char* index_list;    // on the file beside
    const char* journal_list;  // put on the first writer's file ("" none); 41581, 41590: nobody's
    bool shared;
  } cases[] = {
      {"the file beside has a list", "u::rw-,u:41581:rw-,g::r--,m::rw-,o::r--", "", true},
      {"both have the same list", "u::rw-,u:41581:rw-,g::r--,m::rw-,o::r--", "u::rw-,u:41581:rw-,g::r--,m::rw-,o::r--",
       true},
      {"the side file lets a user write whom the file beside does not", "u::rw-,g::r--,o::r--",
       "u::rw-,u:41581:rw-,g::r--,m::rw-,o::r--", false},
      {"the side file lets a group write whom the file beside does not", "u::rw-,u:41581:rw-,g::r--,m::rw-,o::r--",
       "u::rw-,g::r--,g:41590:rw-,m::rw-,o::r--", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qeltest::TempDir dir;
    const std::string index = dir.file("T.IDX");
    const std::string journal = dir.file("T.JNL");
    qeltest::WriteFileBytes(index, "index");
    ::chmod(index.c_str(), 0644);
    const int set = SetList(index, c.index_list);
    if (set == ENOTSUP || set == EOPNOTSUPP) GTEST_SKIP() << "the file system keeps no access control lists";
    ASSERT_EQ(set, 0);
    const int fd = ::open(index.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    platform::FileRights beside;
    ASSERT_TRUE(platform::FileRightsOfDescriptor(fd, &beside));
    ::close(fd);

    SideFile first;
    ASSERT_TRUE(first.OpenForWriting(journal, beside));
    const std::string text = "first writer";
    ASSERT_TRUE(first.WriteAt(0, {{text.data(), text.size()}}));
    if (*c.journal_list != '\0') {
      ASSERT_EQ(SetList(journal, c.journal_list), 0);
    }
    const ino_t made = InodeOf(journal);

    SideFile second;
    ASSERT_TRUE(second.OpenForWriting(journal, beside));
    EXPECT_EQ(InodeOf(journal) == made, c.shared) << "the first writer's file kept under the name";
    std::string seen(text.size(), '\0');
    EXPECT_EQ(second.ReadAt(0, seen.data(), seen.size()) && seen == text, c.shared);
  }
}

// The side file a writer makes beside a listed file grants the file's
// group no write when the list's group entry gives none (the group's bits
// of the listed file are its mask, which a named user's write widens).
TEST(SideFileAclTest, ANewSideFileTakesNoWriteFromTheMask) {
  qeltest::TempDir dir;
  const std::string index = dir.file("T.IDX");
  const std::string journal = dir.file("T.JNL");
  qeltest::WriteFileBytes(index, "index");
  const int set = SetList(index, "u::rw-,u:41581:rw-,g::r--,m::rw-,o::r--");
  if (set == ENOTSUP || set == EOPNOTSUPP) GTEST_SKIP() << "the file system keeps no access control lists";
  ASSERT_EQ(set, 0);
  const int fd = ::open(index.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  platform::FileRights beside;
  ASSERT_TRUE(platform::FileRightsOfDescriptor(fd, &beside));
  ::close(fd);
  ASSERT_EQ(beside.mode & 0777, 0664u) << "the mask shows in the group's bits";
  SideFile file;
  ASSERT_TRUE(file.OpenForWriting(journal, beside));
  struct stat st {};
  ASSERT_EQ(::lstat(journal.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
