#include "platform/file_rights.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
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

namespace {

// Reads the named entries and the group's own write right of the list on
// `fd` into *rights (the mask applied). False (errno set) when the list
// cannot be read.
bool ReadAccessList(int fd, FileRights* rights) {
  acl_t acl = ::acl_get_fd(fd);
  if (acl == nullptr) return false;
  bool mask_writes = true, group_writes = false;
  std::vector<AclNamed> named;
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_permset_t permset;
    if (::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &permset) != 0) continue;
    const bool writes = ::acl_get_perm(permset, ACL_WRITE) == 1;
    if (tag == ACL_MASK) {
      mask_writes = writes;
    } else if (tag == ACL_GROUP_OBJ) {
      group_writes = writes;
    } else if (tag == ACL_USER || tag == ACL_GROUP) {
      void* qualifier = ::acl_get_qualifier(entry);
      if (qualifier == nullptr) continue;
      AclNamed n;
      n.group = tag == ACL_GROUP;
      n.id = n.group ? static_cast<uint32_t>(*static_cast<gid_t*>(qualifier))
                     : static_cast<uint32_t>(*static_cast<uid_t*>(qualifier));
      n.writes = writes;
      ::acl_free(qualifier);
      named.push_back(n);
    }
  }
  ::acl_free(acl);
  rights->acl_group_writes = group_writes && mask_writes;
  for (AclNamed& n : named) n.writes = n.writes && mask_writes;
  rights->acl_named = std::move(named);
  return true;
}

// Whether every member of the group may write the file (a list on it
// included; see WritersAmong).
bool GroupMayWrite(uint32_t group, const FileRights& file) {
  if (!file.extended_acl)
    return (file.mode & S_IWOTH) != 0 || (group == file.group && (file.mode & S_IWGRP) != 0);
  // A member judged by an entry of his own that withholds write (the
  // owner's bits, a named user's entry) does not get it from the group.
  if ((file.mode & S_IWUSR) == 0 && MemberOf(file.owner, group)) return false;
  for (const AclNamed& n : file.acl_named)
    if (!n.group && !n.writes && MemberOf(n.id, group)) return false;
  if (group == file.group && file.acl_group_writes) return true;
  for (const AclNamed& n : file.acl_named)
    if (n.group && n.id == group && n.writes) return true;
  // Through the others' bits only where no entry of the list withholds
  // write (a member of a group named without it would not have it).
  if ((file.mode & S_IWOTH) == 0 || !file.acl_group_writes) return false;
  for (const AclNamed& n : file.acl_named)
    if (!n.writes) return false;
  return true;
}

// Whether everybody may write the file.
bool EverybodyMayWrite(const FileRights& file) {
  if ((file.mode & S_IWOTH) == 0) return false;
  if (!file.extended_acl) return true;
  if ((file.mode & S_IWUSR) == 0 || !file.acl_group_writes) return false;
  for (const AclNamed& n : file.acl_named)
    if (!n.writes) return false;
  return true;
}

}  // namespace

bool FileRightsOfDescriptor(int fd, FileRights* rights) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  *rights = FileRightsOf(st);
  // 1: entries beyond owner, group and others; -1 where the file system
  // keeps no lists (then there is none).
  rights->extended_acl = ::acl_extended_fd(fd) == 1;
  return !rights->extended_acl || ReadAccessList(fd, rights);
}

bool UserMayWrite(uint32_t user, const FileRights& file) {
  if (user == 0) return true;
  if (user == file.owner) return (file.mode & S_IWUSR) != 0;
  if (!file.extended_acl) {
    if ((file.mode & S_IWGRP) != 0 && MemberOf(user, file.group)) return true;
    return (file.mode & S_IWOTH) != 0;
  }
  // The kernel's order: a named user's entry decides alone; then the
  // group entries the user matches (one giving write suffices; matched
  // without write: none); then the others' bits.
  for (const AclNamed& n : file.acl_named)
    if (!n.group && n.id == user) return n.writes;
  bool matched = false;
  if (MemberOf(user, file.group)) {
    if (file.acl_group_writes) return true;
    matched = true;
  }
  for (const AclNamed& n : file.acl_named) {
    if (!n.group || !MemberOf(user, n.id)) continue;
    if (n.writes) return true;
    matched = true;
  }
  return !matched && (file.mode & S_IWOTH) != 0;
}

bool WritersAmong(const FileRights& side, const FileRights& file) {
  if ((side.mode & S_IWUSR) != 0 && !UserMayWrite(side.owner, file)) return false;
  if (!side.extended_acl) {
    if ((side.mode & S_IWGRP) != 0 && !GroupMayWrite(side.group, file)) return false;
  } else {
    if (side.acl_group_writes && !GroupMayWrite(side.group, file)) return false;
    for (const AclNamed& n : side.acl_named)
      if (n.writes && !(n.group ? GroupMayWrite(n.id, file) : UserMayWrite(n.id, file))) return false;
  }
  if ((side.mode & S_IWOTH) != 0 && !EverybodyMayWrite(file)) return false;
  return true;
}

SideVerdict JudgeSideFile(const FileRights& side, const FileRights& file) {
  if (!side.regular || side.links != 1) return SideVerdict::kNotOneName;
  if (!UserMayWrite(side.owner, file)) return SideVerdict::kOwnerMayNotWrite;
  if (!WritersAmong(side, file)) return SideVerdict::kOthersMayWrite;
  return SideVerdict::kWriterFile;
}

uint32_t ModeNoWiderThan(const FileRights& file, uint32_t own_group) {
  uint32_t mode = file.mode & 0666;
  if (own_group != file.group) mode &= ~static_cast<uint32_t>(0060);
  if (file.extended_acl && !file.acl_group_writes) mode &= ~static_cast<uint32_t>(S_IWGRP);
  return mode;
}

}  // namespace platform
