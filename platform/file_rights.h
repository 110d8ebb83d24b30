// Who may write a file, told from its owner, group and permission bits.
//
// A program that finds a file in a folder other users may write (the record
// engine's rollback journal beside an index file) must not trust it for more
// than its author could have done anyway: a file that someone who may write
// the folder, but not the index, made or may change is no journal of a
// writer of the index. These functions answer that question from what the
// system tells of both files (owner, group, mode, links) through handles
// already open, never through a name that could be swapped meanwhile.
//
// The permission bits count, and root may write everything. A file with an
// extended access control list (a named user or group given rights, the
// group's bits then only the list's mask) cannot be judged by its bits:
// such a file is marked (extended_acl), and whoever asks these questions
// to trust a file refuses it, naming the list.
#pragma once

#include <cstdint>

#include "platform/file.h"

struct stat;

namespace platform {

struct FileRights {
  uint32_t owner = 0;
  uint32_t group = 0;
  uint32_t mode = 0;   // the permission bits (07777)
  uint64_t links = 0;  // the number of names the file has
  bool regular = false;
  bool extended_acl = false;  // an access control list beyond the bits
};

// The rights of the file a handle has open: false (6) for a bad handle
// (implemented in platform/file.cpp).
bool GetFileRights(FileHandle handle, FileRights* rights);

// The rights a stat result describes (extended_acl not looked at).
FileRights FileRightsOf(const struct stat& st);

// The rights of the file open on the descriptor, its access control list
// included: false (errno set) when it cannot be told.
bool FileRightsOfDescriptor(int fd, FileRights* rights);

// Whether the user may write a file of these rights (its bits: callers
// refuse a file with an extended access control list first): root always; its
// owner by the owner's bits; a member of its group by the group's bits;
// anyone else by the others' bits. Membership of a user other than the
// calling process's is looked up in the user and group databases; a user
// they do not know belongs to no group.
bool UserMayWrite(uint32_t user, const FileRights& file);

// Whether everyone the rights of `side` let write it may write `file` too:
// its owner, where the owner may write it; the members of its group, where
// the group may (they must be those of `file`'s group, with that group
// allowed to write `file`, or everybody must be); everybody, where others
// may.
bool WritersAmong(const FileRights& side, const FileRights& file);

// The permission bits a new file beside `file` takes so that it grants no
// more than `file`: `file`'s read and write bits, without the group's bits
// when the new file's group (`own_group`) is not `file`'s.
uint32_t ModeNoWiderThan(const FileRights& file, uint32_t own_group);

}  // namespace platform
