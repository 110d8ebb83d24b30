/*
 * Converts between the raw header bytes and the in-memory IdxHeader, and builds the packed header
 * record handed to callers. Load and Store take a buffer that starts at file offset 5, so every
 * header offset goes through C first. The change-tag helpers work on the larger transaction read,
 * which also starts at offset 5 but reaches past the copy to bytes 2042..2047.
 */
#include "engine/index/IdxFormat.h"

#include "engine/keys/KeyHelpers.h"

namespace idx {

namespace {

// Offsets within the header copy (file offset - 5).
constexpr int32_t C(int32_t file_offset) { return file_offset - kHeaderCopyOffset; }

}  // namespace

// Reads all 60 key descriptors and all 320 deleted slots whatever max_keys and del_count say, so
// entries past the counts take whatever bytes the copy holds.
void IdxHeader::Load(const uint8_t* b) {
  counter.Load(b + C(kCounterOffset));
  rec_len = GetInt32LE(b + C(kRecLenOffset));
  max_keys = b[C(kMaxKeysOffset)];
  for (int k = 0; k < kMaxKeys; ++k) keys[k].Load(b + C(kKeyTableOffset) + IdxKeyDescriptor::kSize * k);
  file_no = GetInt32LE(b + C(kFileNoOffset));
  file_vers = GetInt32LE(b + C(kFileVersOffset));
  dup_page = GetInt32LE(b + C(kDupPageOffset));
  file_type = b[C(kFileTypeOffset)];
  del_count = GetUInt16LE(b + C(kDelCountOffset));
  for (int i = 0; i < kMaxDelInHeader; ++i) deleted[i] = GetInt32LE(b + C(kDelPositionsOffset) + 4 * i);
  del_list_head = GetInt32LE(b + C(kDelListHeadOffset));
  free_head = GetInt32LE(b + C(kFreeHeadOffset));
}

// Writes the same fields at the same offsets that Load reads. Together they cover every byte from
// 5 to 2040, so the whole copy is rewritten.
void IdxHeader::Store(uint8_t* b) const {
  counter.Store(b + C(kCounterOffset));
  PutInt32LE(b + C(kRecLenOffset), rec_len);
  b[C(kMaxKeysOffset)] = max_keys;
  for (int k = 0; k < kMaxKeys; ++k) keys[k].Store(b + C(kKeyTableOffset) + IdxKeyDescriptor::kSize * k);
  PutInt32LE(b + C(kFileNoOffset), file_no);
  PutInt32LE(b + C(kFileVersOffset), file_vers);
  PutInt32LE(b + C(kDupPageOffset), dup_page);
  b[C(kFileTypeOffset)] = file_type;
  PutUInt16LE(b + C(kDelCountOffset), del_count);
  for (int i = 0; i < kMaxDelInHeader; ++i) PutInt32LE(b + C(kDelPositionsOffset) + 4 * i, deleted[i]);
  PutInt32LE(b + C(kDelListHeadOffset), del_list_head);
  PutInt32LE(b + C(kFreeHeadOffset), free_head);
}

uint64_t ChangeTagIn(const uint8_t* header_read) {
  const uint8_t* tag = header_read + (kChangeTagOffset - kHeaderCopyOffset);
  uint64_t value = 0;
  // Walks from the highest byte down so byte 0 ends up least significant. For example, the bytes
  // 01 02 00 00 00 00 give 0x0201 = 513.
  for (int k = kChangeTagSize - 1; k >= 0; --k) value = value << 8 | tag[k];
  return value;
}

void PutChangeTag(uint64_t tag, uint8_t* header_read) {
  uint8_t* out = header_read + (kChangeTagOffset - kHeaderCopyOffset);
  // Writes the low byte first and shifts right each step, so any bits above 48 are dropped.
  for (int k = 0; k < kChangeTagSize; ++k, tag >>= 8) out[k] = static_cast<uint8_t>(tag);
}

void FillHeaderRecord(const IdxHeader& h, uint8_t* r) {
  PutInt32LE(r, h.rec_len);
  r[4] = h.max_keys;
  // The kMaxKeys bound stops a max_keys above 60 from overrunning the record. Key records past
  // max_keys are left untouched, so a caller that needs them zero must clear the buffer first.
  for (int k = 0; k < h.max_keys && k < kMaxKeys; ++k) {
    uint8_t* key = r + 5 + kKeyRecordSize * k;
    PutUInt16LE(key, h.keys[k].offset);
    key[2] = h.keys[k].length;
    PutUInt16LE(key + 3, h.keys[k].n2);
    key[5] = h.keys[k].kind;
    PutInt32LE(key + 6, h.keys[k].root);
  }
  // 605 is 5 + 60 × 10, the end of the full key table, whatever the number of keys.
  PutInt32LE(r + 605, h.file_no);
  PutInt32LE(r + 609, h.file_vers);
  r[613] = h.file_type;
  PutUInt16LE(r + 614, h.del_count);
}

}  // namespace idx
