// Who may write a file, from its owner, group and permission bits: the
// questions a reader asks of a file found in a folder others may write (a
// journal beside an index file), and the mode a new file beside another
// takes so that it grants nobody more.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file.h"
#include "platform/file_rights.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// A user that no database knows, and a group it is no member of.
constexpr uint32_t kStranger = 41581;
constexpr uint32_t kStrangersGroup = 41590;

platform::FileRights Rights(uint32_t owner, uint32_t group, uint32_t mode) {
  platform::FileRights r;
  r.owner = owner;
  r.group = group;
  r.mode = mode;
  r.links = 1;
  r.regular = true;
  return r;
}

TEST(FileRightsTest, WhoMayWriteAFile) {
  struct Case {
    const char* what;
    uint32_t user;
    platform::FileRights file;
    bool may;
  };
  const Case cases[] = {
      {"root, whatever the bits", 0, Rights(kStranger, kStrangersGroup, 0400), true},
      {"the owner with u+w", kStranger, Rights(kStranger, kStrangersGroup, 0644), true},
      {"the owner without u+w (the group's bits are not his)", kStranger, Rights(kStranger, kStrangersGroup, 0464),
       false},
      {"no member of the group: the others' bits", kStranger, Rights(kStranger + 1, kStrangersGroup, 0664), false},
      {"no member, o+w", kStranger, Rights(kStranger + 1, kStrangersGroup, 0666), true},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::UserMayWrite(c.user, c.file), c.may) << c.what;
  // A member of the group (this process's own user and group, where it is
  // not root) by the group's bits.
  const uint32_t me = ::geteuid(), my_group = ::getegid();
  if (me != 0) {
    EXPECT_TRUE(platform::UserMayWrite(me, Rights(kStranger, my_group, 0664)));
    EXPECT_FALSE(platform::UserMayWrite(me, Rights(kStranger, my_group, 0644)));
  }
}

TEST(FileRightsTest, WritersOfAFileBesideAnother) {
  const platform::FileRights index = Rights(kStranger, kStrangersGroup, 0664);
  struct Case {
    const char* what;
    platform::FileRights side;
    bool among;
  };
  const Case cases[] = {
      {"the index's rights", Rights(kStranger, kStrangersGroup, 0664), true},
      {"narrower", Rights(kStranger, kStrangersGroup, 0600), true},
      {"writable by everybody", Rights(kStranger, kStrangersGroup, 0666), false},
      {"writable by another group", Rights(kStranger, kStrangersGroup + 1, 0660), false},
      {"an owner who may not write the index", Rights(kStranger + 7, kStrangersGroup + 1, 0600), false},
      {"root's", Rights(0, 0, 0644), true},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::WritersAmong(c.side, index), c.among) << c.what;
  // Everybody may write the index: anyone may write what lies beside it.
  EXPECT_TRUE(platform::WritersAmong(Rights(kStranger + 7, 1, 0666), Rights(kStranger, kStrangersGroup, 0666)));
}

TEST(FileRightsTest, ANewFileBesideAnotherGrantsNoMore) {
  const platform::FileRights index = Rights(kStranger, kStrangersGroup, 02664);
  EXPECT_EQ(platform::ModeNoWiderThan(index, kStrangersGroup), 0664u) << "read and write bits only";
  EXPECT_EQ(platform::ModeNoWiderThan(index, kStrangersGroup + 1), 0604u) << "another group gets nothing";
  EXPECT_EQ(platform::ModeNoWiderThan(Rights(kStranger, kStrangersGroup, 0640), kStrangersGroup), 0640u);
  // With a list the group's bits are its mask: a named user's write shows
  // there though the group's own entry gives none.
  platform::FileRights listed = Rights(kStranger, kStrangersGroup, 0664);
  listed.extended_acl = true;
  listed.acl_named = {{false, kStranger + 9, true}};
  EXPECT_EQ(platform::ModeNoWiderThan(listed, kStrangersGroup), 0644u) << "the group's entry gives no write";
  listed.acl_group_writes = true;
  EXPECT_EQ(platform::ModeNoWiderThan(listed, kStrangersGroup), 0664u) << "the group's entry gives write";
}

TEST(FileRightsTest, TheRightsOfAnOpenHandle) {
  qeltest::TempDir dir;
  const std::string path = dir.file("f");
  platform::FileHandle h = platform::CreateFile(path, platform::kGenericRead | platform::kGenericWrite, 0,
                                                platform::kCreateAlways, platform::kFileAttributeNormal);
  ASSERT_NE(h, platform::kInvalidFileHandle);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(::link(path.c_str(), dir.file("g").c_str()), 0);
  platform::FileRights r;
  ASSERT_TRUE(platform::GetFileRights(h, &r));
  EXPECT_EQ(r.owner, ::geteuid());
  EXPECT_EQ(r.mode, 0640u);
  EXPECT_EQ(r.links, 2u);
  EXPECT_TRUE(r.regular);
  platform::CloseHandle(h);
  EXPECT_FALSE(platform::GetFileRights(h, &r)) << "a closed handle";
}

}  // namespace

// A file with an access control list beyond its bits (a named user given
// write; the group's bits are then the list's mask) is told apart, so that
// nobody judges it by its bits; a plain file and a list of the bits alone
// are not.
TEST(FileRightsTest, AnExtendedAccessControlListIsToldApart) {
  qeltest::TempDir dir;
  const std::string path = dir.file("T.idx");
  qeltest::WriteFileBytes(path, "index");
  ::chmod(path.c_str(), 0644);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  platform::FileRights rights;
  ASSERT_TRUE(platform::FileRightsOfDescriptor(fd, &rights));
  EXPECT_FALSE(rights.extended_acl);
  EXPECT_EQ(rights.mode, 0644u);

  const struct {
    const char* text;
    bool extended;
  } lists[] = {
      {"u::rw-,g::r--,o::r--", false},
      {"u::rw-,u:41581:rw-,g::r--,m::rw-,o::r--", true},
      {"u::rw-,g::r--,g:41590:rw-,m::rw-,o::---", true},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(l.text);
    acl_t acl = ::acl_from_text(l.text);
    ASSERT_NE(acl, nullptr);
    const int set = ::acl_set_fd(fd, acl);
    ::acl_free(acl);
    if (set != 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) {
      ::close(fd);
      GTEST_SKIP() << "the file system keeps no access control lists";
    }
    ASSERT_EQ(set, 0);
    ASSERT_TRUE(platform::FileRightsOfDescriptor(fd, &rights));
    EXPECT_EQ(rights.extended_acl, l.extended);
  }
  ::close(fd);
}
