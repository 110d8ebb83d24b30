// The index file format (".IDX").
//
// An index file is a sequence of 2048-byte pages. Page 0 is the header; every
// other page is a B-tree page of one key, a duplicate page, a list page of
// deleted record positions, or a free page. Pages are addressed by their byte
// position (a multiple of 2048). All integers are little-endian; all
// structures are packed.
//
// HEADER PAGE (page 0)
//
//   offset  size  field
//        0     5  magic FE FD FC FA F8
//        5     8  generation counter: int32 high part, then int32 low part,
//                 both starting at $80000001; stepped at the end of every
//                 write transaction (engine/keys/ModifyCounter.h)
//       13     4  int32 record length of the data file
//       17     1  uint8 number of keys (1..60)
//       18   720  60 key descriptors of 12 bytes, key k at 18 + 12 (k - 1)
//                 (layout in engine/keys/KeyDescriptor.h)
//      738     4  int32 file number (the identity number of the file)
//      742     4  int32 file version
//      746     4  int32 position of the first duplicate page with free slots
//                 (2048 in a new file with two or more keys, else 0)
//      750     1  file kind letter: I, J (fixed-length records), V, W (variable)
//      751     2  uint16 number of deleted record positions held here (0..320)
//      753  1280  320 int32 deleted record positions, entry i at 753 + 4 i
//     2033     4  int32 position of the first deleted-position list page (0 = none)
//     2037     4  int32 position of the first free page (0 = none)
//     2041     1  modify flag: 1 while a write is not completely flushed
//     2042     6  change tag: 48 bits, little-endian, a random number the
//                 last change a program made in network mode wrote with the
//                 header (zero in a file no such change wrote). Programs of
//                 one machine compare it with their generation mark's stamp
//                 to tell their own changes from other workstations'
//                 (engine/locking/cGenerationMark.h); nothing else reads it,
//                 and programs that do not write it leave it as it is.
//
// Bytes 5..2040 are the header copy that the key identity keeps in memory and
// writes back, in one write, at the end of a write transaction (its values,
// the deleted positions and both list heads), so that a change that is
// taken back leaves the header page as it was. Only the modify flag is read
// and written in the file directly.
// The header page doubles as lock region: one byte of 753..2000 per reader
// (shared), bytes 2..2003 for a writer (exclusive), byte 2 around an open;
// bytes 0..1 are never locked (engine/locking/cIdxLocking.h). Locks never
// change the content.
//
// B-TREE PAGE (key descriptor: length L, n = 2042 div (2 L + 24); a page
// other than the root holds n..2n entries, the root 0..2n)
//
//   offset              size  field
//        0                 2  uint16 number of entries m
//        2                 4  int32 child left of entry 1 (0 in a leaf)
//   6 + (i - 1)(L + 12)    L  entry i (1..m): the normalised key value
//               ... + L    4  int32 child right of entry i (0 in a leaf)
//               ... + L + 4   int32 first duplicate slot of the value (0: one record)
//               ... + L + 8   int32 record position in the data file (the
//                             smallest of all records with this value)
// The rest of the page is zero. Values ascend within a page and in order;
// every leaf lies at the same depth. Key 1 is unique.
//
// DUPLICATE PAGE (all secondary keys of the file share one chain of them,
// linked in both directions; the first is page 1 at 2048)
//
//   offset           size  field
//        0              4  int32 previous duplicate page (0 for the first)
//        4              4  int32 next duplicate page (0 = none)
//        8              4  int32 sequence number (1, then previous + 1)
//   12 + 50 (j - 1)    50  slot j (1..40); bytes 2012..2047 unused
//
// A slot is named by its slot position: page position + offset in the page
// + 1, so slot j of the page at 2048 is 2048 + 13 + 50 (j - 1).
//
// DUPLICATE SLOT (holds further record positions of one key value)
//
//   offset  size  field
//        0     4  int32: in the first slot of a chain the chain's last slot
//                 (itself while alone); in every other slot the previous slot
//        4     4  int32 next slot of the chain (0 = last)
//        8     2  uint16 number of positions (1..10; 0 = free slot)
//       10    40  up to 10 int32 record positions
// Positions ascend within a slot and along the chain; all are greater than
// the entry's own position.
//
// DELETED-POSITION LIST PAGE (when the header's 320 entries are full)
//
//   offset  size  field
//        0     4  uint32 number of positions (0..510)
//        4     4  uint32 next list page (0 = end)
//    8 + 4 i   4  position i
//
// FREE PAGE: bytes 4..7 hold the next free page (0 = end); header 2037 heads
// the chain. A page taken from the chain, like an appended page, is
// zero-filled before use.
//
// OLDER HEADERS, recognised by the magic:
//   FE FD FC FA F7  the magic is rewritten, nothing else changes
//   FE FD FC FA F9  the magic is rewritten and 2033, 2037, 2041 set to 0
//   FF FE FD FB FA  the oldest layout, converted only by ConvertHeader:
//                   old 0 magic, 5 counter (8), 13 uint16 record length,
//                   15 uint8 keys, 16 key table (720), 736 uint16 file
//                   number, 738 int32 duplicate page, 742 kind letter,
//                   743 uint16 deleted count (up to 323), 745 deleted
//                   positions; the file version becomes 1
#pragma once

#include <array>
#include <cstdint>

#include "engine/keys/KeyDescriptor.h"
#include "engine/keys/ModifyCounter.h"

namespace idx {

constexpr int32_t kPageSize = 2048;
constexpr int kMaxKeys = 60;

// Header offsets.
constexpr int32_t kMagicOffset = 0;
constexpr int32_t kCounterOffset = 5;
constexpr int32_t kRecLenOffset = 13;
constexpr int32_t kMaxKeysOffset = 17;
constexpr int32_t kKeyTableOffset = 18;
constexpr int32_t kFileNoOffset = 738;
constexpr int32_t kFileVersOffset = 742;
constexpr int32_t kDupPageOffset = 746;
constexpr int32_t kFileTypeOffset = 750;
constexpr int32_t kDelCountOffset = 751;
constexpr int32_t kDelPositionsOffset = 753;
constexpr int32_t kMaxDelInHeader = 320;
constexpr int32_t kDelListHeadOffset = 2033;
constexpr int32_t kFreeHeadOffset = 2037;
constexpr int32_t kModifyFlagOffset = 2041;
// The header copy: bytes 5..2040.
constexpr int32_t kHeaderCopyOffset = 5;
constexpr int32_t kHeaderCopySize = kModifyFlagOffset - kHeaderCopyOffset;
constexpr int32_t kChangeTagOffset = 2042;
constexpr int32_t kChangeTagSize = 6;
// What a transaction reads of the header in one read: the copy, the modify
// flag and the change tag (bytes 5..2047).
constexpr int32_t kHeaderReadSize = kChangeTagOffset + kChangeTagSize - kHeaderCopyOffset;
// The change tag in those bytes.
uint64_t ChangeTagIn(const uint8_t* header_read);
void PutChangeTag(uint64_t tag, uint8_t* header_read);
// The most positions of a deleted-position list page.
constexpr int32_t kMaxDelInListPage = 510;

constexpr std::array<uint8_t, 5> kMagic = {0xFE, 0xFD, 0xFC, 0xFA, 0xF8};
constexpr std::array<uint8_t, 5> kMagicF7 = {0xFE, 0xFD, 0xFC, 0xFA, 0xF7};
constexpr std::array<uint8_t, 5> kMagicF9 = {0xFE, 0xFD, 0xFC, 0xFA, 0xF9};
constexpr std::array<uint8_t, 5> kMagicOldest = {0xFF, 0xFE, 0xFD, 0xFB, 0xFA};

// B-tree pages.
constexpr int32_t kEntriesOffset = 6;
constexpr int32_t EntrySize(int key_length) { return key_length + 12; }

// Duplicate pages and slots.
constexpr int32_t kDupSlotsOffset = 12;
constexpr int32_t kDupSlotSize = 50;
constexpr int kDupSlotsPerPage = 40;
constexpr int kDupPositionsPerSlot = 10;
// The slot position of slot j (1..40) of a duplicate page.
constexpr int32_t SlotPosition(int32_t page, int j) { return page + kDupSlotsOffset + kDupSlotSize * (j - 1) + 1; }

// The working copy of header bytes 5..2040.
struct IdxHeader {
  ModifyCounter counter;
  int32_t rec_len = 0;
  uint8_t max_keys = 0;
  std::array<IdxKeyDescriptor, kMaxKeys> keys{};
  int32_t file_no = 0;
  int32_t file_vers = 0;
  int32_t dup_page = 0;
  uint8_t file_type = ' ';
  uint16_t del_count = 0;
  // The deleted record positions held here (the first del_count count).
  std::array<int32_t, kMaxDelInHeader> deleted{};
  int32_t del_list_head = 0;  // first deleted-position list page
  int32_t free_head = 0;      // first free page

  // From and to the kHeaderCopySize bytes of the header copy.
  void Load(const uint8_t* copy);
  void Store(uint8_t* copy) const;
};

// The header record that callers receive (616 bytes, packed):
//   0 int32 record length, 4 uint8 number of keys, 5 60 key records of 10
//   bytes (0 uint16 offset, 2 uint8 length, 3 uint16 2n, 5 uint8 kind, 6 int32
//   root), 605 int32 file number, 609 int32 file version, 613 uint8 kind
//   letter, 614 uint16 deleted positions in the header. Only the key records
//   of the used keys are written.
constexpr int32_t kHeaderRecordSize = 616;
constexpr int32_t kKeyRecordSize = 10;
void FillHeaderRecord(const IdxHeader& header, uint8_t* record);

}  // namespace idx
