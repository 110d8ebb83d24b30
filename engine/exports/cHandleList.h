// The handle table of the engine's exports: which open file object a
// caller's (task number, file ident number) pair stands for.
//
// A file ident number is given out by the open exports (IdxOpen,
// IdxLinkedOpen) and is unique within the process, not only within the
// task; every lookup still uses the pair, so a task never reaches another
// task's file. Numbers come from a counter (1, 2, ...); a closed file's
// number goes on a free list and is given out again first, earliest
// released first. A number that could not be put on the free list sets the
// lost-release flag; once the counter has reached 2147483647 only then are
// numbers searched downwards for one that the task has not open.
//
// The table owns the file objects (DataFile, or LinkDtaFile for a linked
// file): closing a file, ending its task or unloading the library frees
// them. One table per process, created on first use and freed at unload
// (before the task list, whose tasks' caches the file objects use). Used by
// one calling thread at a time, like the rest of the engine.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "core/text/text.h"

class DataFile;

class cHandleList {
 public:
  // The process's table, made on first use; Existing() without making it.
  static cHandleList& Instance();
  static cHandleList* Existing();
  // Lets the task list close a task's files (through this table) when the
  // task ends; every registration sets it on the current task list.
  static void HookTaskList();
  // Frees the table with every file object it holds (library unload).
  static void Free();
  ~cHandleList();

  // A new ident number for the task (raises EVornixs "No free FileIdentNr
  // found" when there is none).
  int32_t NewIdentNr(int32_t task);
  // Opens a file for a task (the task must be registered: else
  // EVornixsInvalidTaskNo). linked: a LinkDtaFile over the shared file
  // `name` with the local file `local_name`. Answers the ident number, or
  // -3 when the open failed (the task's work error is taken, the number goes
  // back to the free list and is the next one given out).
  int32_t OpenFile(int32_t task, bool linked, const AnsiString& name, const AnsiString& local_name);
  // The file object of the pair; raises EVornixsInvalidIdentNo
  // "File not found. Task <task> Ident <ident>".
  DataFile& Get(int32_t task, int32_t ident);
  DataFile* Find(int32_t task, int32_t ident);
  // Closes the file and removes it (unknown pair: EVornixsInvalidIdentNo).
  void CloseFile(int32_t task, int32_t ident);
  // Closes and removes every file of the task, in ident order.
  void CloseTaskFiles(int32_t task);
  // Every open file of the process (by task, then ident).
  void ForEach(const std::function<void(int32_t task, int32_t ident, DataFile& file)>& visit);

  size_t Count() const { return FFiles.size(); }
  const std::deque<int32_t>& FreeIdents() const { return FFree; }
  bool LostRelease() const { return FLostRelease; }
  int32_t Counter() const { return FCounter; }
  // Test seam: sets the counter (to reach its end without two billion opens).
  void SetCounterForTest(int32_t counter) { FCounter = counter; }
  void SetLostReleaseForTest() { FLostRelease = true; }

 private:
  cHandleList() = default;
  // Puts a released number on the free list (at the front: it is the next
  // one given out), or sets the lost-release flag.
  void Release(int32_t ident, bool first);

  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<DataFile>> FFiles;
  int32_t FCounter = 0;
  std::deque<int32_t> FFree;
  bool FLostRelease = false;
};
