// The rollback journal of a change of an index file and its data file.
//
// A write that is killed (a crash, an administrator's kill, the OOM killer)
// while it writes its pages and records must not leave the file half
// written for good. So before a change overwrites anything of the index file
// or the data file, or makes either longer, it keeps what it overwrites
// beside the index file, as it was; only then does it set the index's modify
// flag (byte 2041) and write. The next program whose transaction finds the
// flag set puts the old bytes back and clears the flag (IdxFile, recovery):
// the change in progress at the kill is then absent, everything committed
// before it is there. A kill, not a power cut, is the case: nothing is
// forced to the disk.
//
// JOURNAL FILE: "<index file>" with the extension "JNL", beside the index
// file. All integers little-endian; hashes are XXH3 (64 bits).
//
//   head (64 bytes at 0)
//     offset  size  field
//          0     8  magic "QELIDXJ1"
//          8     4  uint32 length of the body (the entries, from byte 64)
//         12     4  uint32 number of entries
//         16     8  uint64 hash of the body
//         24     4  int32 the index file's size when the change began (a
//                   multiple of 2048; pages from there on were appended);
//                   0 in the journal of a re-creation
//         28     4  int32 the data file's size when the change began; -1:
//                   the change did not make the data file longer
//         32     8  the index header's generation counter when the change
//                   began (bytes 5..12 of the file)
//         40     8  uint64 hash of the index header's bytes 5..2040 then
//         48     8  zero
//         56     8  uint64 hash of bytes 0..55
//
//   entry (12 bytes and the bytes it holds), one after the other
//     offset  size  field
//          0     1  kind: 2 an index page, 3 bytes of the data file, 4 a
//                   re-creation of the file
//          1     3  zero
//          4     4  int32 position (kind 4: 1 when the data file is
//                   emptied, else 0)
//          8     4  int32 number of bytes n
//         12     n  the bytes the file held at the position before the
//                   change (kind 4: the new header's bytes 5..2040)
//
// The header's hash ties the journal to its change. A change writes its
// header last, with the flag cleared in the same write, so a journal is the
// one of the change in progress only while the flag is set and the file's
// header is still the one it hashed (its generation counter included); that
// header is then also the one to keep. A flag set with any other journal
// (none, a stale one, a damaged one) is the report 107 "File ist zerstört!
// Bitte reorganisieren!" as before. Each index page (kind 2: 2048 bytes at a
// page position below the old size) and each range of the data file (kind
// 3: at most a record's length, inside the old data file) appears once, the
// first old copy in a change that writes it several times. A re-creation
// (kind 4, the only entry) cannot be undone, since it empties the data file:
// the next program finishes it instead; its journal also belongs to it when
// the file's generation counter is the new header's (its writing has begun).
//
// The writer writes the head with the entries known at the first write of a
// change (one system call); entries that a longer change (an exclusive hold,
// a page split) needs later are added at the end and counted by a new head
// written after them, so a kill between the two leaves them uncounted (their
// overwrite had not begun). Nothing is written when the change ends: the
// cleared flag makes the journal stale.
//
// The journal lies in the data folder, which others may write: a user who
// may write the folder but not the files could plant a journal of his own
// (the hashes are no secret). So a writer writes only into a journal file it
// made, or that another writer of the index made and keeps open; anything
// else under the name is removed and a new file made whose rights grant
// nobody more than the index's (platform/side_file.h). And the reader trusts
// nothing: the file is opened without following links and must be a plain
// file of one name; its owner must be one who could have written both
// files it would restore (root, their owner, a member of their group where
// they are group-writable), and its rights may let nobody write it who may
// not write both (the index and the data file); a file with an extended
// access control list is not judged and the journal refused; its length is bounded by the files it would restore;
// both hashes, every kind, position and length are checked against the
// files as they are now; entries may not overlap. A journal that fails any
// check is refused whole and nothing is written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/text.h"
#include "platform/codec/checksum.h"
#include "platform/file_rights.h"
#include "platform/side_file.h"

namespace idxjournal {

constexpr int32_t kHeadSize = 64;
constexpr int32_t kEntryHeadSize = 12;

enum EntryKind : uint8_t { kPage = 2, kData = 3, kRebuild = 4 };

// One entry to write: the bytes stay the caller's until the write returns.
struct Entry {
  uint8_t kind;
  int32_t position;
  const uint8_t* bytes;
  int32_t length;
};

// The journal of one index file, as its writer keeps it open.
class Writer {
 public:
  // A new journal for a change that begins now: the head and the entries.
  // `header` is the index header's bytes 5..2040 as the file holds them;
  // `native` is the journal's native path. Unless the journal is open at
  // that path already (OpenAt), it is opened first (platform/side_file.h):
  // `index` holds the index file's rights then (else it is not looked at).
  bool Begin(const std::string& native, const platform::FileRights& index, const uint8_t* header,
             int32_t index_size, int32_t data_size, const std::vector<Entry>& entries);
  // Whether the journal at that path is open: a change begins without
  // looking at the file (it is kept open from one change to the next).
  bool OpenAt(const std::string& native) const { return FFile.IsOpen() && FPath == native; }
  // Adds entries to the journal begun last and, with data_size >= 0, records
  // the data file's size at the change's start (not recorded so far).
  bool Add(const std::vector<Entry>& entries, int32_t data_size);
  int32_t DataSize() const { return FDataSize; }
  // Whether the journal is open (this task began a change since).
  bool IsOpen() const { return FFile.IsOpen(); }
  // Lets the file go (the index file closes, or is another one now).
  void Close() {
    FFile.Close();
    FBroken = true;
  }

 private:
  // Adds the entries (each behind its head) to the body's hash and to the
  // blocks of the next write; answers the bytes they take.
  uint32_t Stage(const std::vector<Entry>& entries, platform::Hash64Stream& body);
  bool Write(int64_t at, const std::vector<Entry>& entries, platform::Hash64Stream& body, uint32_t* length);

  platform::SideFile FFile;
  std::string FPath;
  uint32_t FBodyLength = 0;
  uint32_t FCount = 0;
  platform::Hash64Stream FBody;
  bool FBroken = true;  // no journal begun, or a write of it failed
  int32_t FIndexSize = 0;
  int32_t FDataSize = -1;
  uint8_t FCounter[8] = {};
  uint64_t FHeaderHash = 0;
  // Kept for their capacity.
  std::vector<std::array<uint8_t, 12>> FHeads;
  std::vector<platform::SideFile::Bytes> FBlocks;
};

// What a journal is checked against: the files as they are now.
struct Facts {
  int32_t index_size = 0;
  // -1: the record file has no data file at hand.
  int32_t data_size = -1;
  // Bytes 5..2040 of the index header as the file holds them.
  const uint8_t* header = nullptr;
};

// An entry found sound; its bytes lie in the journal at `offset`.
struct PlannedEntry {
  uint8_t kind = 0;
  int32_t position = 0;
  int32_t length = 0;
  int64_t offset = 0;
};

// What a sound journal asks for.
struct Plan {
  int32_t index_size = 0;
  int32_t data_size = -1;
  // Kind 4: the file is created anew from this header (bytes 5..2040);
  // else every entry is put back.
  bool rebuild = false;
  bool empties_data = false;
  std::vector<uint8_t> new_header;
  std::vector<PlannedEntry> entries;
};

// Reads and checks the journal (opened by the caller) against the facts:
// false with the reason when it is to be refused.
bool Read(platform::SideFile& file, const Facts& facts, Plan* plan, AnsiString* why);

// Whether the journal's author could have written what it would restore:
// its owner may write every one of the files (the index file and, where
// there is one, the data file), its rights let nobody write it who may not
// write each of them, and it has one name. A file with an extended access
// control list is judged by its list (platform/file_rights.h). False with
// the reason otherwise.
bool WrittenByAWriterOf(const platform::FileRights& journal, const std::vector<platform::FileRights>& files,
                        AnsiString* why);

// The journal's path for an index file's path ("X.IDX" -> "X.JNL").
AnsiString JournalName(const AnsiString& index_name);

}  // namespace idxjournal
