// The filter chain of an opened record file: records that do not pass it are
// skipped by the key-ordered reads, and a range on the started key itself
// ends a read once the key has run past it.
//
// The chain is a list of groups in the order they were made; a group has a
// filter number and a list of ranges in the order they were added. A record
// passes a group when it passes every range of it (AND), and passes the
// chain when it passes one group (OR). A range holds a start and an end
// value of its length (1..255 bytes), a 1-based offset in the record and a
// kind letter: for kind "N" (a little-endian binary number) both values are
// kept with their bytes reversed and the record's bytes are reversed before
// the comparison, so numbers compare in numeric order; every other kind
// compares the bytes as stored. Comparisons are byte by byte, unsigned.
//
// RANGES ON THE STARTED KEY. A range that lies exactly on the key the reads
// follow (same offset and length) is compared in the order of that key's
// index: the record's bytes and the range's values are brought into the
// key's normalised form (kind N reversed, kind G upper-cased with the shared
// Windows-1252 table, kind A as stored; a run of 0xFF bytes at the end of an
// end value stays 0xFF, the open end of a range). So the records a read
// passes are exactly those the index holds between the two values, in the
// order the read meets them, and a range count over the same values agrees
// with what the reads return. (Compared as stored, a range of little-endian
// numbers would pass and stop at the wrong records, and a lower-case bound
// on an upper-cased key would end a read before later matching records.)
//
// Prepared bounds. On the first test after a start: when the chain holds one
// group, its ranges on the started key are moved to the front of the group
// and the low and high bounds become the smallest start and the largest end
// among them; with several groups, or no such range, the bounds are open. A
// record whose value on the started key lies above the high bound (reading
// forwards) or below the low bound (backwards) stops the read: no later
// record of the key can pass.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/text.h"

// One range of a group.
struct cFilterRange {
  AnsiString start;  // `length` bytes; kind N: reversed
  AnsiString end;
  int32_t offset = 1;  // 1-based position in the record
  int32_t length = 1;  // 1..255
  char kind = 'A';
  // Set while the bounds are prepared: whether the range lies on the started
  // key, and its values in that key's normalised form.
  bool on_key = false;
  AnsiString key_start;
  AnsiString key_end;
};

struct cFilterGroup {
  int32_t number = 0;
  std::vector<cFilterRange> ranges;
};

// The key the reads follow: its 0-based offset, length and kind (0 N, 1 A,
// 2 G); length 0 when no key is started.
struct cStartedKey {
  int32_t offset = 0;
  int32_t length = 0;
  uint8_t kind = 1;
};

class cFilterChain {
 public:
  // The longest range (bytes).
  static constexpr int32_t kMaxRangeLength = 255;

  bool Empty() const { return FGroups.empty(); }
  size_t GroupCount() const { return FGroups.size(); }
  const std::vector<cFilterGroup>& Groups() const { return FGroups; }

  // Frees every group and range.
  void Clear();
  // Appends a range to the group of that number (a new group after the last
  // when there is none). start and end must hold `length` bytes; offset is
  // 1-based. The caller checks offset and length against the record length.
  void Add(int32_t filter_no, AnsiStringView start, char kind, int32_t length, int32_t offset, AnsiStringView end);

  // Forgets the prepared bounds (every start does).
  void ResetBounds() { FPrepared = false; }
  // Whether the record passes; *stop when a range on the started key has
  // been passed in the reading direction (the read ends there). The record
  // holds at least the bytes of every range.
  bool Passes(const void* record, const cStartedKey& key, bool forward, bool* stop);

  // The prepared bounds (for tests); empty before the first test.
  const AnsiString& LowBound() const { return FLow; }
  const AnsiString& HighBound() const { return FHigh; }

 private:
  void PrepareBounds(const cStartedKey& key);

  std::vector<cFilterGroup> FGroups;
  bool FPrepared = false;
  AnsiString FLow;
  AnsiString FHigh;
};

// The form in which a value of a key is compared with the index: N reversed,
// G upper-cased, A as stored. For an end value (`is_end`) a trailing run of
// 0xFF bytes stays 0xFF under the upper-casing, so an end filled up with
// 0xFF stays the open end of its range.
AnsiString KeyOrderForm(AnsiStringView value, uint8_t kind, bool is_end);

// The end bound of a walk over a key range: the end key's first `length`
// bytes in the key's order form; no end key (nullptr) is the open end.
AnsiString RangeEndBound(const void* end_key, int32_t length, uint8_t kind);
