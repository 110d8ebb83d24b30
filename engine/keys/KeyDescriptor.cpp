/*
 * Fills, loads and stores the 12-byte little-endian key descriptor. Set derives n and 2n from the
 * length, while Load takes the stored n and 2n as they are.
 */
#include "engine/keys/KeyDescriptor.h"

#include "engine/keys/KeyHelpers.h"

void IdxKeyDescriptor::Set(uint16_t key_offset, uint8_t key_length, uint8_t key_kind) {
  offset = key_offset;
  length = key_length;
  kind = key_kind;
  ComputeEntriesPerPage();
}

void IdxKeyDescriptor::ComputeEntriesPerPage() {
  // For a length of 10, 2042 / 44 gives n = 46 and n2 = 92; for a length of 255, 2042 / 534 gives
  // n = 3 and n2 = 6.
  n = EntriesPerPage(length);
  n2 = static_cast<uint16_t>(2 * n);
}

void IdxKeyDescriptor::Load(const uint8_t* b) {
  offset = GetUInt16LE(b);
  length = b[2];
  root = GetInt32LE(b + 3);
  n = GetUInt16LE(b + 7);
  n2 = GetUInt16LE(b + 9);
  kind = b[11];
}

void IdxKeyDescriptor::Store(uint8_t* b) const {
  PutUInt16LE(b, offset);
  b[2] = length;
  PutInt32LE(b + 3, root);
  PutUInt16LE(b + 7, n);
  PutUInt16LE(b + 9, n2);
  b[11] = kind;
}
