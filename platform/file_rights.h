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
// group's bits then only the list's mask) is judged by its list, as the
// kernel checks it: the owner by the owner's bits; a user named in the
// list by his entry alone; otherwise, when the user belongs to the file's
// group or to a group named in the list, by those entries (one that gives
// write suffices; none does: no write, whatever others may); anyone else by
// the others' bits. Every named entry and the file's group's own entry
// count only with the mask's write right.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file.h"

struct stat;

namespace platform {

// An entry of an extended access control list naming a user or group.
struct AclNamed {
  bool group = false;  // a group's entry, else a user's
  uint32_t id = 0;
  bool writes = false;  // its write right, the mask applied
};

struct FileRights {
  uint32_t owner = 0;
  uint32_t group = 0;
  uint32_t mode = 0;   // the permission bits (07777; the group's are the mask with a list)
  uint64_t links = 0;  // the number of names the file has
  bool regular = false;
  bool extended_acl = false;  // an access control list beyond the bits
  // With extended_acl: the write right of the file's group's own entry
  // (the mask applied), and the named entries.
  bool acl_group_writes = false;
  std::vector<AclNamed> acl_named;
};

// The rights of the file a handle has open: false (6) for a bad handle
// (implemented in platform/file.cpp).
bool GetFileRights(FileHandle handle, FileRights* rights);

// The rights a stat result describes (extended_acl not looked at).
FileRights FileRightsOf(const struct stat& st);

// The rights of the file open on the descriptor, its access control list
// included: false (errno set) when it cannot be told.
bool FileRightsOfDescriptor(int fd, FileRights* rights);

// Whether the user may write a file of these rights: root always; its owner
// by the owner's bits; a member of its group by the group's bits; anyone
// else by the others' bits; a file with an extended access control list by
// the list (above). Membership of a user other than the calling process's
// is looked up in the user and group databases; a user they do not know
// belongs to no group.
bool UserMayWrite(uint32_t user, const FileRights& file);

// Whether everyone the rights of `side` let write it may write `file` too:
// its owner, where the owner may write it; the members of its group, where
// the group may (they must be those of `file`'s group, with that group
// allowed to write `file`, or everybody must be); everybody, where others
// may. With a list on `side`, each user and group it lets write counts the
// same way; with one on `file`, a group may write it when its entry gives
// write (the file's group's own entry, or a named one) and none of its
// members is named without write, and everybody only when no entry of
// `file` withholds write. Where that cannot be told for sure, the answer
// is no.
bool WritersAmong(const FileRights& side, const FileRights& file);

// Whether a file found beside `file` (a journal, a lock file) may be taken
// as one a writer of `file` made and keeps: a regular file of one name,
// whose owner may write `file` and which lets nobody write it who may not
// write `file` (WritersAmong), lists on either judged by their entries.
// The first reason it may not, else kWriterFile.
enum class SideVerdict { kWriterFile, kNotOneName, kOwnerMayNotWrite, kOthersMayWrite };
SideVerdict JudgeSideFile(const FileRights& side, const FileRights& file);

// The permission bits a new file beside `file` takes so that it grants no
// more than `file`: `file`'s read and write bits, without the group's bits
// when the new file's group (`own_group`) is not `file`'s, and without the
// group's write bit when `file` has a list whose group entry gives none
// (its group bits are then the list's mask).
uint32_t ModeNoWiderThan(const FileRights& file, uint32_t own_group);

}  // namespace platform
