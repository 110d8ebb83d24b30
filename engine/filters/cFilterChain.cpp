/*
 * Holds groups of byte ranges and tests records against them: a record passes the chain when it
 * passes every range of any one group. Add stores each range's values in comparison form.
 * PrepareBounds runs on the first Passes after a change or reset; it marks the ranges that lie on
 * the started key, computes their key-order values and, for a single group, the low and high stop
 * bounds. Passes compares the record's bytes range by range and reports a stop once an on-key
 * value has run past those bounds in the reading direction.
 */
#include "engine/filters/cFilterChain.h"

#include <algorithm>

#include "engine/index/IdxFile.h"
#include "engine/keys/KeyDescriptor.h"
#include "engine/keys/KeyHelpers.h"

AnsiString KeyOrderForm(AnsiStringView value, uint8_t kind, bool is_end) {
  AnsiString out = NormalizeKey(value, kind);
  if (is_end && kind == kaAlphaGross) {
    // After normalising, the trailing 0xFF bytes of the raw value are put back. For example, kind
    // G "ab" followed by two 0xFF bytes keeps its last two bytes as 0xFF.
    for (size_t i = value.size(); i > 0 && static_cast<uint8_t>(value[i - 1]) == 0xFF; --i) out[i - 1] = '\xFF';
  }
  return out;
}

AnsiString RangeEndBound(const void* end_key, int32_t length, uint8_t kind) {
  // With no end key, the bound is `length` bytes of 0xFF, which no value of that length exceeds.
  if (end_key == nullptr) return AnsiString(static_cast<size_t>(length), '\xFF');
  return KeyOrderForm(CopyBytes0(end_key, 0, length), kind, true);
}

namespace {

// The form in which a range compares its values: kind N reversed.
AnsiString RangeForm(AnsiStringView bytes, char kind) { return kind == 'N' ? ReverseKey(bytes) : AnsiString(bytes); }

bool LiesOnKey(const cFilterRange& r, const cStartedKey& key) {
  // The range offset is 1-based and the key offset 0-based, so a key at offset 4 matches a range
  // at offset 5 of the same length.
  if (key.length <= 0 || r.offset != key.offset + 1 || r.length != key.length) return false;
  // A range of kind N holds reversed values: it agrees with a numeric key
  // only; on a text key it stays a range of its own.
  return r.kind != 'N' || key.kind == kaNumerisch;
}

}  // namespace

void cFilterChain::Clear() {
  FGroups.clear();
  FPrepared = false;
}

void cFilterChain::Add(int32_t filter_no, AnsiStringView start, char kind, int32_t length, int32_t offset,
                       AnsiStringView end) {
  auto group =
      std::find_if(FGroups.begin(), FGroups.end(), [&](const cFilterGroup& g) { return g.number == filter_no; });
  if (group == FGroups.end()) {
    FGroups.push_back(cFilterGroup{filter_no, {}});
    // An unknown filter number opens a new group after the last one.
    group = FGroups.end() - 1;
  }
  cFilterRange r;
  r.start = RangeForm(start.substr(0, static_cast<size_t>(length)), kind);
  r.end = RangeForm(end.substr(0, static_cast<size_t>(length)), kind);
  r.offset = offset;
  r.length = length;
  r.kind = kind;
  group->ranges.push_back(std::move(r));
  FPrepared = false;
}

void cFilterChain::PrepareBounds(const cStartedKey& key) {
  const size_t m = key.length > 0 ? static_cast<size_t>(key.length) : 0;
  bool qualified = false;
  for (cFilterGroup& g : FGroups) {
    for (cFilterRange& r : g.ranges) {
      r.on_key = LiesOnKey(r, key);
      if (!r.on_key) continue;
      // Kind N values are reversed already, the form of a numeric key.
      r.key_start = r.kind == 'N' ? r.start : KeyOrderForm(r.start, key.kind, false);
      r.key_end = r.kind == 'N' ? r.end : KeyOrderForm(r.end, key.kind, true);
    }
  }
  if (FGroups.size() == 1) {
    std::vector<cFilterRange>& ranges = FGroups.front().ranges;
    // The stable partition moves the on-key ranges to the front in their added order, so the loop
    // below can stop at the first off-key range, and Passes tests the on-key ranges first.
    std::stable_partition(ranges.begin(), ranges.end(), [](const cFilterRange& r) { return r.on_key; });
    // Low starts at all 0xFF and high at all 0x00, so the first on-key range replaces both.
    FLow.assign(m, '\xFF');
    FHigh.assign(m, '\0');
    for (const cFilterRange& r : ranges) {
      if (!r.on_key) break;
      qualified = true;
      if (r.key_start < FLow) FLow = r.key_start;
      if (r.key_end > FHigh) FHigh = r.key_end;
    }
  }
  if (!qualified) {
    // With several groups or no on-key range, the bounds span every value of the key's length, so
    // no stop can come from them.
    FLow.assign(m, '\0');
    FHigh.assign(m, '\xFF');
  }
  FPrepared = true;
}

bool cFilterChain::Passes(const void* record, const cStartedKey& key, bool forward, bool* stop) {
  *stop = false;
  if (FGroups.empty()) return true;
  if (!FPrepared) PrepareBounds(key);
  const auto* bytes = static_cast<const char*>(record);
  bool group_stop = false;
  for (const cFilterGroup& g : FGroups) {
    group_stop = false;
    bool passes = true;
    for (const cFilterRange& r : g.ranges) {
      if (!passes) break;
      // The offset is 1-based, hence the -1 when taking the record's bytes.
      AnsiStringView raw(bytes + r.offset - 1, static_cast<size_t>(r.length));
      if (r.on_key) {
        const AnsiString value = NormalizeKey(raw, key.kind);
        passes = r.key_start <= value && value <= r.key_end;
        group_stop = forward ? value > FHigh : value < FLow;
        // A stop also fails the range, and the group's stop flag ends as that of its last tested
        // range.
        if (group_stop) passes = false;
      } else {
        const AnsiString value = RangeForm(raw, r.kind);
        passes = r.start <= value && value <= r.end;
      }
    }
    // The first group that passes decides, and later groups are not tested.
    if (passes) return true;
  }
  *stop = group_stop;
  return false;
}
