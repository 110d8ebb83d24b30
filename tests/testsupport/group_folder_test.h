// A fixture for root's steps in a folder the installation's group may write:
// the data folder (root's, the test group's, mode 02770) and root's own file
// outside it (mode 0600) that no step there may reach. Needs root.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/testsupport/temp_dir.h"

namespace qeltest {

class GroupFolderTest : public ::testing::Test {
 protected:
  static constexpr uid_t kSiteUser = 41201;  // the installation's user
  static constexpr uid_t kMember = 41202;    // another member of the group
  static constexpr gid_t kGroup = 41210;

  // Makes the data folder and root's file `secret_name` outside it, which
  // holds "root's own bytes". The caller skips first when not root.
  void MakeGroupFolder(const std::string& secret_name) {
    ::chmod(top_.path().c_str(), 0755);
    data_ = top_.file("data");
    std::filesystem::create_directory(data_);
    ASSERT_EQ(::chown(data_.c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(data_.c_str(), 02770), 0);
    secret_ = outside_.file(secret_name);
    WriteFileBytes(secret_, "root's own bytes");
    ASSERT_EQ(::chmod(secret_.c_str(), 0600), 0);
  }

  std::string At(const std::string& name) const { return data_ + "/" + name; }

  // A link a member of the group (or `owner`) put into the folder.
  void PlantLink(const std::string& target, const std::string& name, uid_t owner = kMember) {
    std::filesystem::create_symlink(target, At(name));
    ASSERT_EQ(::lchown(At(name).c_str(), owner, kGroup), 0);
  }

  ScopedPlatformRoot root_;
  TempDir top_;
  TempDir outside_;
  std::string data_;
  std::string secret_;
};

}  // namespace qeltest
