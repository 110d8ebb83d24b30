// Where the machine-wide objects of platform/ipc/named_object.h live.
//
// The objects folder, "/run/qelmont", is a folder on a memory file system
// that the installation has made at every start of the machine (a
// systemd-tmpfiles entry, docs/ADMIN.md: mode 2770, root and the installation's
// group). There each object is a regular file that every program maps:
// systemd-logind's RemoveIPC, which clears a user's objects in /dev/shm, does
// not look there, and users outside the group cannot make, change or remove
// anything in it. So a program trusts the objects it mapped there for as long
// as it runs, without looking at their names again.
//
// Without that folder (a machine set up before it, most tests) the objects
// lie in /dev/shm (else the temporary folder), where RemoveIPC, a clean-up
// and any local user can reach them: a program looks at their names before
// it trusts them (SharedMemory::StillNamed), and checks whom an object it
// did not make belongs to before it uses it.
//
// The choice follows from whether the objects folder exists, never from who
// runs the program, so every program of the machine meets the same objects.
// For the objects of a shared file it is made once, by the file's first
// program, and held by all its programs (platform/ipc/object_place.h): the
// folder made or removed while they run does not split them.
// A program that may not use an existing objects folder must not fall back
// (it would not meet the others): ObjectFolderUsable tells it why.
//
// QEL_OBJECT_FOLDER (an absolute path) names another objects folder, for
// tests and the benchmark: the folder when it exists, else the fall-back.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct ObjectFolder {
  std::string path;        // absolute, without a trailing slash
  bool installed = false;  // the objects folder; false: the fall-back
  bool operator==(const ObjectFolder&) const = default;
};

// The objects folder's name: QEL_OBJECT_FOLDER when it is an absolute path,
// else "/run/qelmont". Read from the environment on every call.
std::string ObjectFolderName();

// Where objects live now: the objects folder when anything has its name (or
// when that cannot be told), else /dev/shm when it is a folder, else the
// temporary folder. One look at the name.
ObjectFolder CurrentObjectFolder();

// The fall-back: /dev/shm when it is a folder, else the temporary folder.
std::string FallBackObjectFolder();

// Whether this program may keep its objects where CurrentObjectFolder says:
// true for the fall-back, and for an objects folder that is a folder (not a
// link), belongs to root or to this user, that others may not write and in
// which this user may make and open files. Else false, last error 5, and
// `cause` (German, UTF-8) says what is wrong.
bool ObjectFolderUsable(std::string* cause);

// A file's permission bits as four octal digits ("0660"), for messages.
std::string ModeText(uint32_t mode);

}  // namespace platform
