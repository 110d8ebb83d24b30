#include "platform/file_rights.h"

#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Whether the user is a member of the group (its primary group or one of
// its supplementary groups). The calling process's own user is answered
// from its credentials (also a user without an entry in the databases);
// any other from the user and group databases.
bool MemberOf(uint32_t user, uint32_t group) {
  if (user == ::geteuid()) {
    if (::getegid() == group) return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
  }
  std::vector<char> buffer(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(user, &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  if (pw.pw_gid == group) return true;
  int n = 64;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) < 0) {
    groups.resize(static_cast<size_t>(n));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) < 0) return false;
  }
  return std::find(groups.begin(), groups.begin() + n, group) != groups.begin() + n;
}

}  // namespace

FileRights FileRightsOf(const struct stat& st) {
  FileRights r;
  r.owner = st.st_uid;
  r.group = st.st_gid;
  r.mode = st.st_mode & 07777;
  r.links = st.st_nlink;
  r.regular = S_ISREG(st.st_mode);
  return r;
}

bool FileRightsOfDescriptor(int fd, FileRights* rights) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  *rights = FileRightsOf(st);
  // 1: entries beyond owner, group and others; -1 where the file system
  // keeps no lists (then there is none).
  rights->extended_acl = ::acl_extended_fd(fd) == 1;
  return true;
}

bool UserMayWrite(uint32_t user, const FileRights& file) {
  if (user == 0) return true;
  if (user == file.owner) return (file.mode & S_IWUSR) != 0;
  if ((file.mode & S_IWGRP) != 0 && MemberOf(user, file.group)) return true;
  return (file.mode & S_IWOTH) != 0;
}

bool WritersAmong(const FileRights& side, const FileRights& file) {
  if ((side.mode & S_IWUSR) != 0 && !UserMayWrite(side.owner, file)) return false;
  const bool everybody = (file.mode & S_IWOTH) != 0;
  if ((side.mode & S_IWGRP) != 0 && !everybody && !(side.group == file.group && (file.mode & S_IWGRP) != 0))
    return false;
  if ((side.mode & S_IWOTH) != 0 && !everybody) return false;
  return true;
}

uint32_t ModeNoWiderThan(const FileRights& file, uint32_t own_group) {
  uint32_t mode = file.mode & 0666;
  if (own_group != file.group) mode &= ~static_cast<uint32_t>(0060);
  return mode;
}

}  // namespace platform
