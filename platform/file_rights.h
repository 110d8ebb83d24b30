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
// Only the permission bits count: access control lists are not consulted
// (the installation's folders and files use none), and root may write
// everything.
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
};

// The rights of the file a handle has open: false (6) for a bad handle
// (implemented in platform/file.cpp).
bool GetFileRights(FileHandle handle, FileRights* rights);

// The rights a stat result describes.
FileRights FileRightsOf(const struct stat& st);

// Whether the user may write a file of these rights: root always; its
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
