// Where the machine-wide objects of one shared file live: decided once per
// file, not by each program.
//
// The objects that guard a shared file (the lock table of a record lock
// file, the generation mark of an index file: named_object.h, "Names") lie in
// the objects folder, or without it in the fall-back (object_folder.h).
// Programs that keep one file's objects in two places never meet: one
// writes during the other's exclusive hold, records are lost. That happens
// when the objects folder is made or removed while programs of the file run,
// or when two programs name different objects folders (QEL_OBJECT_FOLDER).
//
// So the file itself says where its objects are. A program that keeps a
// file's objects somewhere holds, for as long as it keeps them, a shared OFD
// lock on one byte of the file that stands for the place:
//
//   kPlaceMarks + (FNV-1a hash of the place's path mod kPlaceCount)
//
// (far beyond any data, below the file layer's share sentinels at 2^62,
// platform/file.cpp). A program that comes to hold a place (at the open of
// an index file, at the registration on a lock file) takes its byte first
// and then looks for a lock of another program on any other byte of the
// range: one found is a place in use by others, and the program refuses
// rather than keep the file's objects apart from theirs. Two programs that
// come at once with two places may both refuse; never both go on. The
// kernel drops the locks of a program that ends or dies.
//
// The place a program holds for a file is where CurrentObjectFolder says
// when the process first holds it; the objects of that file's scope are
// then made and opened there (SharedMemory::Open), even when the objects
// folder is made or removed later. Holds of one file share one descriptor
// per process (counted), so a file costs one descriptor however many tasks
// and tables of the process hold it.
//
// The range also tells whether any other program holds the file at all
// (ObjectPlaceHeldElsewhere): an object of the file that no program can be
// using may be removed and made anew (named_object.h, "Left-over objects").
// Removals of one file's objects are done one at a time under a lock on the
// byte kPlaceMarks + kPlaceCount (ObjectRemovalGuard).
//
// Nothing here is looked at per read or write: a hold costs an open, a
// fstat and three lock calls when a file is first held.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ipc/file_identity.h"
#include "platform/ipc/object_folder.h"

namespace platform {

// The place bytes of a file (see above).
constexpr uint64_t kPlaceMarks = uint64_t{1} << 61;
constexpr uint64_t kPlaceCount = uint64_t{1} << 20;

class ObjectPlaceHold {
 public:
  ObjectPlaceHold() = default;
  ~ObjectPlaceHold() { Release(); }
  ObjectPlaceHold(const ObjectPlaceHold&) = delete;
  ObjectPlaceHold& operator=(const ObjectPlaceHold&) = delete;

  // Holds the place of the objects of the file of that (Windows-form or
  // native) path, which must still be the file `file` (else false, 5: the
  // name was given to another file meanwhile). The place is the one this
  // process holds for the file already, else where objects live now. False,
  // last error 5, when another program holds another place for the file:
  // `refusal` (German, UTF-8) then names the file and both places. Releases
  // what this object held before.
  bool Hold(const std::string& path, const FileIdentity& file, std::string* refusal);
  void Release();
  bool Held() const { return held_; }
  // The place held (only when held).
  ObjectFolder Place() const;

 private:
  FileIdentity file_;
  bool held_ = false;
};

// The place this process holds for the file; false when it holds none.
bool HeldObjectPlace(const FileIdentity& file, ObjectFolder* place);

// Whether a program other than this process holds a place for the file;
// true as well when that cannot be told (this process holds none).
bool ObjectPlaceHeldElsewhere(const FileIdentity& file);

// The lock under which the objects of a file are removed (one remover at a
// time, so that none removes an object another has just made). Only while
// this process holds a place for the file, and only for a user who may
// write the file; waits at most kObjectWaitLimit for another remover.
class ObjectRemovalGuard {
 public:
  explicit ObjectRemovalGuard(const FileIdentity& file);
  ~ObjectRemovalGuard();
  ObjectRemovalGuard(const ObjectRemovalGuard&) = delete;
  ObjectRemovalGuard& operator=(const ObjectRemovalGuard&) = delete;
  bool Taken() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
