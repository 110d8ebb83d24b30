// The generation mark of one index file in shared memory.
//
// Without the network flag every transaction on an index file holds its slot
// of the lock table, and used to read the file's generation counter (one
// `pread`) to learn whether another task or process wrote the file since.
// The mark lets it skip that read when nothing changed: each index file has
// a generation in shared memory, stepped by every writer of that file
// *before* it sets the modify flag and before it writes the header, under
// the transaction lock. A reader that saw generation g when it last read
// the counter, and finds g again, knows that no header (so no counter) was
// written since: a writer killed after its step leaves the generation
// stepped, so the reader reads the counter as before.
//
// The mark belongs to the index file itself, not to a lock table: it is the
// shared memory "QELMap_QELVornixsGen" in the file's scope
// (platform/ipc/named_object.h: the namespace "d<device>i<inode>" of the
// index file, its group, mode 0660). So every process that opens the file
// meets the same mark, whatever lock file its tasks named. Layout (16 + 16 *
// 1024 + 24 + 16 + 2048 bytes; fresh memory is zero; a mark of an earlier
// engine, 8, 16 + 16 * 1024 or 16 + 16 * 1024 + 24 bytes, is grown to this
// size when mapped):
//   +0   uint64 generation (stepped atomically; wraps)
//   +8   uint64 changes noted so far (the change list's count)
//   +16  the change list: 1024 places of 16 bytes, the n-th change noted in
//        place n mod 1024: uint32 kind (1 index file bytes, 2 data file bytes,
//        3 the whole file), int32 position, int32 length (-1: to the end),
//        uint32 unused
//   +16400 uint64 breaks of the chain (network mode, below)
//   +16408 uint64 the stamp: the header's generation counter (high part in
//        the upper 32 bits) the last noted change wrote in network mode
//   +16416 uint64 the stamp: the change tag it wrote with it
//   +16424 uint64 the generation of the header copy below, 0: none
//   +16432 int32  the index file's size with that header
//   +16436 uint32 unused
//   +16440 2048 bytes: the header's bytes from 5 on, as the last change wrote
//          them (local mode, below)
// The change list tells the other programs which bytes a change wrote, so
// that they drop only the cached pages and records in them and keep the rest.
// A writer notes each write before it makes it, under the file's exclusive
// transaction hold (so no reader looks at the list meanwhile); a writer
// killed after its note leaves a note of bytes that did not change, which
// costs a reader one read. A reader that last looked at count c and finds
// count n drops what changes c .. n-1 name; when more than 1024 came since
// (they are written over), or one names the whole file (a put-back from the
// journal, a re-creation), it drops all it cached of the file.
// An identity of the file whose inode is reused later has gone with the old
// file, so nobody compares a generation of the old file with the new one's.
//
// The header copy spares a program whose counter moved (local mode) the
// read of the header and the ask for the file's size: a writer that has
// written the header, flag clear, puts it there with the size and the
// generation current after its step. It is valid while that generation
// still is: every change steps the generation before its first write, and
// a writer that sets the modify flag again without a step (a hold's next
// change after its header went early) forgets the copy first, so a writer
// killed anywhere in its change leaves no copy that differs from the file.
// A writer of an earlier engine steps the generation past it too. Writes
// and looks happen under the file's transaction hold (exclusive, shared).
//
// Network mode: programs of other workstations change the file too, and
// they note nothing here; the generation is not used (every transaction
// reads the header's counter under its byte-range lock). The list still
// serves this machine's programs, as a chain: a writer of this machine
// notes its writes as above, and when its header is written it stamps the
// mark with the header's counter and a fresh random change tag that it
// wrote with the header (engine/index/IdxFormat.h). A writer that finds, at
// the start of its change, a header other than the stamp (another
// workstation's change came between, or a change of a program that could
// not note) breaks the chain: it steps the breaks. A reader whose counter
// moved drops only what the list names when the header it reads now is the
// stamp and no break came since its last look: then every change since was
// this machine's and noted. Else it drops all, as before. Another
// workstation's change steps the counter, so its header never is the stamp
// (an older engine keeps the tag but steps the counter, a re-creation
// writes the tag zero, a writer elsewhere a tag of its own).
//
// In the machine's objects folder (platform/ipc/object_folder.h) nobody
// removes a mark while programs run. In its fall-back /dev/shm a mark can be
// removed while programs map it (systemd-logind's RemoveIPC when a user's
// last session ends, an administrator's clean-up): those programs keep the
// old memory, the next one makes a new mark, and steps of the one are never
// seen by the others. So there every transaction that uses the mark - to
// trust an unchanged generation, to step it before a write - first finds it
// still under the mark's name (StillNamed, one stat, once per transaction:
// engine/index/IdxTransaction.cpp); a mark found removed is let go and
// mapped anew, and what its generation vouched for is learned again from
// the file. A mark someone outside the installation made, or one of more
// than one name (a hard link to another file), is never used
// (platform/ipc/named_object.h, "Whose"): readers read the counter, writers
// change nothing.
//
// Where the mark lies is decided once per index file: a program holds the
// place of the file's objects from its open on (HoldPlace,
// platform/ipc/object_place.h), and its mark lies there. An open while other
// programs of the file keep its objects in another place is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/locking/cFileMap.h"
#include "platform/ipc/file_identity.h"
#include "platform/ipc/object_place.h"

class cGenerationMark {
 public:
  // Holds the place of the file's objects (the file of that path, which must
  // still be `file`) for the mark's life; false, with the refusal (German,
  // UTF-8), when other programs of the file keep its objects in another
  // place: the mark is then not opened until a hold succeeds.
  bool HoldPlace(const std::string& path, const platform::FileIdentity& file, std::string* refusal);
  void ReleasePlace();
  // Maps the mark of the file (its identity, and the group new marks take:
  // the file's, -1 the creator's) where the place held says, else where
  // objects live now; false, with the platform's last error, when it cannot
  // be mapped now or its place was refused (5). Mapped once, kept until
  // destruction.
  bool Open(const platform::FileIdentity& file, int64_t group);
  bool IsOpen() const { return FMap != nullptr; }
  // Lets the mapping go (the next Open maps the mark of that name anew).
  void Close() { FMap.reset(); }
  // Whether the mark mapped is still the one of its name, which every other
  // program meets (only when open; in the objects folder always, without a
  // system call).
  bool StillNamed() const { return FMap->StillNamed(); }
  // The generation now (only when open).
  uint64_t Load() const;
  // Steps the generation; answers the value before the step (only when open).
  uint64_t Step();
  // ---- the change list (see above; only when open) ----
  enum ChangeKind : uint32_t { kIndexBytes = 1, kDataBytes = 2, kWholeFile = 3 };
  struct Change {
    uint32_t kind;
    int32_t position;
    int32_t length;  // -1: to the end of the file
    uint32_t unused;
  };
  static constexpr uint32_t kChangePlaces = 1024;
  // The count of changes noted so far.
  uint64_t ChangesNoted() const;
  // Notes a change (only under the file's exclusive transaction hold);
  // answers the count before it.
  uint64_t NoteChange(uint32_t kind, int32_t position, int32_t length);
  // The changes noted since the count was `seen`, oldest first, into `out`;
  // false when the list cannot say (some are written over, or `seen` lies
  // ahead of the count: another mark).
  bool ChangesSince(uint64_t seen, std::vector<Change>* out) const;
  // ---- the chain of network mode (see above; only when open) ----
  uint64_t Breaks() const;
  // Steps the breaks (under the file's exclusive hold); answers the count
  // before.
  uint64_t Break();
  // The header a noted change wrote: its counter and change tag.
  void SetStamp(uint64_t counter, uint64_t tag);
  bool StampIs(uint64_t counter, uint64_t tag) const;
  // ---- the header copy (see above; only when open) ----
  static constexpr uint32_t kHeaderCopyBytes = 2048;
  // No copy is valid from now on (under the file's exclusive hold).
  void ForgetHeader();
  // The header's bytes (n <= kHeaderCopyBytes) and the file's size, valid
  // for the generation now (under the file's exclusive hold).
  void PutHeader(const uint8_t* bytes, uint32_t n, int32_t file_size);
  // The header's bytes and the file's size as the last change wrote them,
  // when no change came since; false when the copy cannot say.
  bool HeaderNow(uint8_t* bytes, uint32_t n, int32_t* file_size) const;

  // The platform's name of the mark of a file of that scope (for tools and
  // tests that remove it with the file).
  static std::string ObjectName(const platform::MachineObjectScope& scope);

 private:
  uint64_t* Word() const { return static_cast<uint64_t*>(FMap->View()); }
  uint64_t* Count() const { return Word() + 1; }
  Change* Places() const { return reinterpret_cast<Change*>(Word() + 2); }
  uint64_t* ChainWords() const { return Word() + 2 + 2 * kChangePlaces; }
  uint64_t* CopyWords() const { return ChainWords() + 3; }
  uint8_t* CopyBytes() const { return reinterpret_cast<uint8_t*>(CopyWords() + 2); }

  // The place first: it is let go after the mapping.
  platform::ObjectPlaceHold FPlace;
  bool FPlaceRefused = false;
  std::unique_ptr<cFileMap> FMap;
};
