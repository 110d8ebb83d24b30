// The duplicate chains of secondary keys: the slots that hold a value's
// record positions after the entry's own, read and checked along a chain,
// the search for a free slot through the chain of duplicate pages (and a
// new page when none is left), and a position added to or removed from a
// value. Slot and page layouts: IdxFormat.h; the invariants: IdxTree.h.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/index/IdxTree.h"
#include "engine/io/FileErrors.h"

bool IdxTree::ValidSlot(int32_t s) const {
  if (s <= 0) return false;
  int32_t offset = (s - 1) % idx::kPageSize;
  int32_t page = s - 1 - offset;
  return offset >= idx::kDupSlotsOffset && (offset - idx::kDupSlotsOffset) % idx::kDupSlotSize == 0 &&
         (offset - idx::kDupSlotsOffset) / idx::kDupSlotSize < idx::kDupSlotsPerPage && id.ValidPage(page);
}

bool IdxTree::SlotPageIn(int32_t s, cIdxCachePage& h) {
  if (h.HasPage() && h.Position() == SlotPage(s) && h.Seite()->Identity() == &id) return true;
  return cache.GetPage(&id, kPageDuplicate, SlotPage(s), h);
}

bool IdxTree::ReadSlot(int32_t s, Slot* slot) {
  ScopedCachePage h;
  return ReadSlot(s, slot, *h);
}

bool IdxTree::ReadSlot(int32_t s, Slot* slot, cIdxCachePage& h) {
  if (!ValidSlot(s)) return Damaged("Duplikat " + std::to_string(s));
  if (!SlotPageIn(s, h)) return false;
  const uint8_t* d = h.Bytes() + SlotOffset(s);
  slot->pos = s;
  slot->link0 = GetInt32LE(d);
  slot->next = GetInt32LE(d + 4);
  slot->count = GetUInt16LE(d + 8);
  if (slot->count < 1 || slot->count > idx::kDupPositionsPerSlot)
    return Damaged("Duplikat " + std::to_string(s) + ": " + std::to_string(slot->count) + " Positionen");
  for (int i = 0; i < idx::kDupPositionsPerSlot; ++i) slot->p[static_cast<size_t>(i)] = GetInt32LE(d + 10 + 4 * i);
  return true;
}

bool IdxTree::WriteSlot(const Slot& slot) {
  uint8_t d[idx::kDupSlotSize] = {0};
  const int count = std::min<int>(slot.count, idx::kDupPositionsPerSlot);
  if (count == 0) id.ForgetDupPage(SlotPage(slot.pos));  // the page has a free slot now
  if (count > 0) {
    PutInt32LE(d, slot.link0);
    PutInt32LE(d + 4, slot.next);
    PutUInt16LE(d + 8, static_cast<uint16_t>(count));
    for (int i = 0; i < count; ++i) PutInt32LE(d + 10 + 4 * i, slot.p[static_cast<size_t>(i)]);
  }
  ScopedCachePage h;
  if (!cache.GetPage(&id, kPageDuplicate, SlotPage(slot.pos), *h)) return false;
  h->Page().SetData(d, static_cast<uint32_t>(SlotOffset(slot.pos)), idx::kDupSlotSize);
  return true;
}

int64_t IdxTree::MaxChainSlots() const {
  return static_cast<int64_t>(id.FileSizeHint() / idx::kPageSize + 1) * idx::kDupSlotsPerPage;
}

bool IdxTree::ChainSlots(int32_t first, int32_t own, std::vector<Slot>* slots) {
  slots->clear();
  int32_t s = first;
  int32_t previous = 0;
  int32_t last_position = own;
  for (int64_t guard = 0; s != 0; ++guard) {
    if (guard > MaxChainSlots()) return Damaged("Duplikatkette ohne Ende");
    Slot slot;
    if (!ReadSlot(s, &slot)) return false;
    if (previous != 0 && slot.link0 != previous) return Damaged("Duplikatkette " + std::to_string(s));
    for (int i = 0; i < slot.count; ++i) {
      if (slot.p[static_cast<size_t>(i)] <= last_position) return Damaged("Duplikatkette nicht aufsteigend");
      last_position = slot.p[static_cast<size_t>(i)];
    }
    if (slot.next != 0 && slot.count != idx::kDupPositionsPerSlot) return Damaged("Duplikatkette Luecke");
    slots->push_back(slot);
    previous = s;
    s = slot.next;
  }
  if (!slots->empty() && slots->front().link0 != slots->back().pos) return Damaged("Duplikatkette Ende");
  return true;
}

// A chain walk of the cache (cCacheList::BeginWalk) for the life of the
// scope: every page read stays while it lives (its trimming waits), so that
// what an operation over a long chain read is still there when it writes,
// and the chain's pages stay for the next operation over the chain.
class IdxTree::KeepPages {
 public:
  explicit KeepPages(cIdxCache& cache) : list_(cache.List()) { list_.BeginWalk(); }
  ~KeepPages() { list_.EndWalk(); }
  KeepPages(const KeepPages&) = delete;
  KeepPages& operator=(const KeepPages&) = delete;

 private:
  cCacheList& list_;
};

// The usual addition: a position after the chain's last (new records go
// to the end of the data file) changes only the chain's last slot, which
// the first names, or starts a new slot after it. *appended: it was such
// a position (else nothing was changed).
bool IdxTree::AppendDuplicate(const Entry& e, int32_t position, bool* appended) {
  *appended = false;
  Slot first, last;
  if (!ReadSlot(e.dup, &first)) return false;
  if (first.link0 == first.pos) {
    last = first;
  } else if (!ReadSlot(first.link0, &last)) {
    return false;
  }
  if (last.next != 0) return Damaged("Duplikatkette Ende");
  if (position <= last.p[static_cast<size_t>(last.count - 1)]) return true;
  *appended = true;
  if (last.count < idx::kDupPositionsPerSlot) {
    last.p[last.count++] = position;
    return WriteSlot(last);
  }
  int32_t s = TakeFreeSlot();
  if (s == 0) return false;
  Slot added;
  added.pos = s;
  added.link0 = last.pos;
  added.count = 1;
  added.p[0] = position;
  last.next = s;
  if (last.pos == first.pos) {
    last.link0 = s;
  } else {
    first.link0 = s;
    if (!WriteSlot(first)) return false;
  }
  return WriteSlot(last) && WriteSlot(added);
}

bool IdxTree::ValuePositions(const Entry& e, std::vector<ValuePos>* out) {
  out->clear();
  out->push_back(ValuePos{0, 0, e.pos});
  if (e.dup == 0) return true;
  std::vector<Slot> slots;
  if (!ChainSlots(e.dup, e.pos, &slots)) return false;
  for (const Slot& s : slots)
    for (int i = 0; i < s.count; ++i) out->push_back(ValuePos{s.pos, i, s.p[static_cast<size_t>(i)]});
  return true;
}

int32_t IdxTree::TakeFreeSlot() {
  idx::IdxHeader& h = id.MutableHeader();
  int32_t page = h.dup_page;
  int32_t last = 0;
  for (int64_t guard = 0; page != 0; ++guard) {
    if (guard > id.FileSizeHint() / idx::kPageSize + 1 || !id.ValidPage(page))
      return Damaged("Duplikatseiten " + std::to_string(page)), 0;
    int32_t known_next = 0;
    if (id.FullDupPageNext(page, &known_next)) {
      last = page;
      page = known_next;
      continue;
    }
    ScopedCachePage hp;
    if (!cache.GetPage(&id, kPageDuplicate, page, *hp)) return 0;
    const uint8_t* d = hp->Bytes();
    if (!UsableDupPage(page, d)) return 0;
    for (int j = 1; j <= idx::kDupSlotsPerPage; ++j)
      if (GetUInt16LE(d + idx::kDupSlotsOffset + idx::kDupSlotSize * (j - 1) + 8) == 0) {
        if (h.dup_page != page) {
          h.dup_page = page;
          id.MarkHeaderDirty();
        }
        return idx::SlotPosition(page, j);
      }
    last = page;
    page = GetInt32LE(d + 4);
    id.NoteFullDupPage(last, page);
  }
  ScopedCachePage fresh;
  int32_t at = F.NewPage(kPageDuplicate, *fresh);
  if (at == 0) return 0;
  int32_t sequence = 1;
  if (last != 0) {
    ScopedCachePage hl;
    if (!cache.GetPage(&id, kPageDuplicate, last, *hl)) return 0;
    sequence = hl->Page().GetInt32(8) + 1;
    hl->Page().SetInt32(4, at);
    id.SetFullDupPageNext(last, at);
  }
  fresh->Page().SetInt32(0, last);
  fresh->Page().SetInt32(8, sequence);
  h.dup_page = at;
  id.MarkHeaderDirty();
  return idx::SlotPosition(at, 1);
}

bool IdxTree::UsableDupPage(int32_t page, const uint8_t* d) {
  const idx::IdxHeader& h = id.Header();
  const int32_t previous = GetInt32LE(d), next = GetInt32LE(d + 4);
  bool sound = page != h.free_head && page != h.del_list_head && GetInt32LE(d + 8) >= 1 &&
               previous != page && next != page && (previous == 0 || id.ValidPage(previous)) &&
               (next == 0 || id.ValidPage(next));
  for (int k = 0; sound && k < h.max_keys; ++k) sound = h.keys[static_cast<size_t>(k)].root != page;
  for (int j = 0; sound && j < idx::kDupSlotsPerPage; ++j) {
    const uint8_t* slot = d + idx::kDupSlotsOffset + idx::kDupSlotSize * j;
    if (GetUInt16LE(slot + 8) != 0) continue;
    for (int x = 0; sound && x < idx::kDupSlotSize; ++x) sound = slot[x] == 0;
  }
  if (!sound) Damaged("Duplikatseite " + std::to_string(page));
  return sound;
}

int32_t IdxTree::PageSequence(int32_t page) {
  ScopedCachePage hp;
  if (!cache.GetPage(&id, kPageDuplicate, page, *hp)) return INT32_MAX;
  return hp->Page().GetInt32(8);
}

bool IdxTree::AddDuplicate(const PathLevel& level, int32_t position) {
  Entry e;
  if (!EntryAt(level, &e)) return false;
  bool appended = false;
  if (e.dup != 0 && position > e.pos && !AppendDuplicate(e, position, &appended)) return false;
  if (appended) return true;
  std::vector<Slot> slots;
  if (e.dup != 0 && !ChainSlots(e.dup, e.pos, &slots)) return false;
  // Check first, change afterwards: an equal position is a damaged index.
  bool equal = position == e.pos;
  for (const Slot& s : slots)
    for (int i = 0; i < s.count; ++i) equal = equal || s.p[static_cast<size_t>(i)] == position;
  if (equal) {
    SetErrorSilently(F.Task(), kFnIdxDuplicates, kWeIndexDamaged);
    return false;
  }
  if (position < e.pos) {
    std::swap(position, e.pos);
    if (!SetEntryFields(level, e.dup, e.pos)) return false;
  }
  if (slots.empty()) {
    int32_t s = TakeFreeSlot();
    if (s == 0) return false;
    Slot first;
    first.pos = s;
    first.link0 = s;
    first.count = 1;
    first.p[0] = position;
    if (!WriteSlot(first)) return false;
    return SetEntryFields(level, s, e.pos);
  }
  if (slots.back().count == idx::kDupPositionsPerSlot) {
    int32_t s = TakeFreeSlot();
    if (s == 0) return false;
    Slot added;
    added.pos = s;
    added.link0 = slots.back().pos;
    slots.back().next = s;
    slots.front().link0 = s;
    slots.push_back(added);
  }
  // Shift the larger positions one place towards the end, across slots.
  int si = static_cast<int>(slots.size()) - 1;
  int hole = slots.back().count;
  ++slots.back().count;
  for (;;) {
    int32_t* before = nullptr;
    int before_si = si, before_i = hole - 1;
    if (before_i < 0) {
      before_si = si - 1;
      before_i = idx::kDupPositionsPerSlot - 1;
    }
    if (before_si >= 0) before = &slots[static_cast<size_t>(before_si)].p[static_cast<size_t>(before_i)];
    if (before == nullptr || *before < position) break;
    slots[static_cast<size_t>(si)].p[static_cast<size_t>(hole)] = *before;
    si = before_si;
    hole = before_i;
  }
  slots[static_cast<size_t>(si)].p[static_cast<size_t>(hole)] = position;
  for (const Slot& s : slots)
    if (!WriteSlot(s)) return false;
  return true;
}

// The slots a chain shift changes, in place in the cache: one page at a
// time (a walk stays on a page for its run of slots).
class IdxTree::ChainEdit {
 public:
  explicit ChainEdit(IdxTree& tree) : tree_(tree) {}
  ChainEdit(const ChainEdit&) = delete;
  ChainEdit& operator=(const ChainEdit&) = delete;

  // The bytes of slot s for changing; nullptr when s is no slot position
  // (reported) or its page cannot be read.
  uint8_t* SlotBytes(int32_t s) {
    uint8_t* d = SlotBytesOnThisPage(s);
    return d != nullptr ? d : SlotBytesOfAnotherPage(s);
  }
  // The walk's usual step: another slot of the page it is on (nullptr when
  // it is not on it).
  uint8_t* SlotBytesOnThisPage(int32_t s) const {
    return SlotPage(s) == page_ && SlotOffsetValid(SlotOffset(s)) ? data_ + SlotOffset(s) : nullptr;
  }

 private:
  uint8_t* SlotBytesOfAnotherPage(int32_t s) {
    const int32_t page = SlotPage(s);
    if (!tree_.ValidSlot(s)) return tree_.Damaged("Duplikat " + std::to_string(s)), nullptr;
    page_ = 0;
    if (!tree_.cache.GetPage(&tree_.id, kPageDuplicate, page, *h_)) return nullptr;
    h_->MarkChanged();
    data_ = h_->Data();
    page_ = page;
    return data_ + SlotOffset(s);
  }

  IdxTree& tree_;
  ScopedCachePage h_;
  int32_t page_ = 0;         // h_'s page (0: none)
  uint8_t* data_ = nullptr;  // its bytes
};

// The shift of one slot (RemoveDuplicate): the position at place `removed`
// leaves, the places after it move to the front, and the slot after it in
// the chain gives its first position (`carry`) to the end; the chain's
// last slot (`last`) gets none and loses a place (emptied: all zero).
// What follows the count is zero, as WriteSlot writes it.
void IdxTree::ShiftSlot(uint8_t* d, int count, int removed, bool last, int32_t carry) {
  uint8_t* p = d + 10;
  std::memmove(p + 4 * removed, p + 4 * (removed + 1), static_cast<size_t>(4 * (count - 1 - removed)));
  if (last) {
    --count;
  } else {
    PutInt32LE(p + 4 * (count - 1), carry);
  }
  PutUInt16LE(d + 8, static_cast<uint16_t>(count));
  std::memset(p + 4 * count, 0, static_cast<size_t>(4 * (idx::kDupPositionsPerSlot - count)));
  if (count == 0) std::memset(d, 0, idx::kDupSlotSize);
}

// Takes back the shifts of the slots from s to the chain's last (`last`,
// whose links were `last_link0` and 0): s lost `value` at place
// `removed`, each slot after it its first position. Used when a shift
// finds the chain damaged (or without the position) after it changed
// slots: the chain is as it was (bytes after a count aside, which are
// zero in a sound file). Every slot's page was read by the shift.
void IdxTree::UnshiftSlots(ChainEdit& edit, int32_t s, int32_t value, int removed, int32_t last, int32_t last_link0) {
  for (int64_t guard = 0; guard <= MaxChainSlots(); ++guard) {
    uint8_t* d = edit.SlotBytes(s);
    if (d == nullptr) return;
    uint8_t* p = d + 10;
    const int count = GetUInt16LE(d + 8);
    const bool is_last = s == last;
    const int had = is_last ? count + 1 : count;
    const int32_t carried = is_last ? 0 : GetInt32LE(p + 4 * (count - 1));
    std::memmove(p + 4 * (removed + 1), p + 4 * removed, static_cast<size_t>(4 * (had - 1 - removed)));
    PutInt32LE(p + 4 * removed, value);
    if (is_last && count == 0) {
      PutInt32LE(d, last_link0);
      PutInt32LE(d + 4, 0);
    }
    PutUInt16LE(d + 8, static_cast<uint16_t>(had));
    if (is_last) return;
    s = GetInt32LE(d + 4);
    value = carried;
    removed = 0;
  }
}


// Removes a record position from a value that has a chain: every later
// position moves one place towards the front (each slot's first to the
// end of the slot before it), and the chain's last slot loses one. Only
// the slots from the chain's last back to the one that held the position
// change: they are walked once, backwards from the last (which the first
// slot names), checked for links and order and shifted on the way, in
// place in the cache (a check that fails takes the shifts back); their
// pages stay there for the next walk over the chain (KeepPages). The
// entry's own position: the chain's first moves into the entry.
bool IdxTree::RemoveDuplicate(const PathLevel& level, const Entry& e, int32_t position) {
  KeepPages keep(cache);
  Slot first;
  if (!ReadSlot(e.dup, &first)) return false;
  ChainEdit edit(*this);
  const bool entry_own = position == e.pos;
  const int32_t last = first.link0;
  int32_t last_link0 = 0;     // the last slot's link (the slot before it, or itself)
  int32_t s = last;
  int32_t after = 0;          // the slot walked before this one: the next in chain order
  int32_t bound = INT32_MAX;  // every position of this slot lies below it
  int32_t carry = 0;          // the first position of the slot walked before this one
  bool emptied = false;       // the chain's last slot held one position: it empties
  int32_t own = e.pos;        // the entry's position afterwards
  int removed = 0;            // the place that emptied in the slot the walk ended on
  // A failure on the way: the slots shifted so far are shifted back.
  const auto fail = [&]() {
    if (after != 0) UnshiftSlots(edit, after, carry, 0, last, last_link0);
    return false;
  };
  for (int64_t guard = 0;; ++guard) {
    if (guard > MaxChainSlots()) return Damaged("Duplikatkette ohne Ende"), fail();
    uint8_t* d = edit.SlotBytesOnThisPage(s);
    if (d == nullptr && (d = edit.SlotBytes(s)) == nullptr) return fail();
    const int32_t link0 = GetInt32LE(d);
    const int32_t next = GetInt32LE(d + 4);
    const int count = GetUInt16LE(d + 8);
    uint8_t* p = d + 10;
    std::array<int32_t, idx::kDupPositionsPerSlot> q;
    if (count == idx::kDupPositionsPerSlot && next == after && after != 0 && s != first.pos) {
      // The usual slot of a long chain: full, behind the position, not the
      // first. Checked and shifted in one go.
      for (int i = 0; i < idx::kDupPositionsPerSlot; ++i) q[static_cast<size_t>(i)] = GetInt32LE(p + 4 * i);
      bool ascending = q[idx::kDupPositionsPerSlot - 1] < bound;
      for (int i = 0; i + 1 < idx::kDupPositionsPerSlot; ++i)
        ascending &= q[static_cast<size_t>(i)] < q[static_cast<size_t>(i + 1)];
      if (ascending && (entry_own || q[0] > position)) {
        std::memmove(p, p + 4, 4 * (idx::kDupPositionsPerSlot - 1));
        PutInt32LE(p + 4 * (idx::kDupPositionsPerSlot - 1), carry);
        carry = q[0];
        bound = q[0];
        after = s;
        s = link0;
        continue;
      }
    }
    if (count < 1 || count > idx::kDupPositionsPerSlot)
      return Damaged("Duplikat " + std::to_string(s) + ": " + std::to_string(count) + " Positionen"), fail();
    if (next != after) return Damaged("Duplikatkette " + std::to_string(s)), fail();
    if (after != 0 && count != idx::kDupPositionsPerSlot) return Damaged("Duplikatkette Luecke"), fail();
    if (after == 0) {
      last_link0 = link0;
      emptied = count == 1;
    }
    for (int i = count - 1; i >= 0; --i) {
      q[static_cast<size_t>(i)] = GetInt32LE(p + 4 * i);
      if (q[static_cast<size_t>(i)] >= bound) return Damaged("Duplikatkette nicht aufsteigend"), fail();
      bound = q[static_cast<size_t>(i)];
    }
    if (s == first.pos && bound <= e.pos) return Damaged("Duplikatkette nicht aufsteigend"), fail();
    const bool reached = !entry_own && q[0] <= position;
    if (reached || (s == first.pos && !entry_own)) {
      while (removed < count && q[static_cast<size_t>(removed)] != position) ++removed;
      if (removed == count) {
        fail();
        SetErrorSilently(F.Task(), kFnIdxDelete, kWeNotFound);
        return false;
      }
    }
    ShiftSlot(d, count, removed, after == 0, carry);
    if (reached || s == first.pos) {
      if (entry_own) own = q[0];
      // From here a failure takes back this slot's shift too.
      after = s;
      carry = entry_own ? q[0] : position;
      break;
    }
    carry = q[0];
    after = s;
    s = link0;
  }
  const auto fail_all = [&]() {
    UnshiftSlots(edit, s, carry, removed, last, last_link0);
    return false;
  };
  // The last slot emptied: the slot before it ends the chain now, and the
  // first slot names it (a chain of one slot ends); its page has a free
  // slot.
  int32_t dup = e.dup;
  if (emptied) {
    const int32_t before = last != first.pos ? last_link0 : 0;
    if (before == 0) dup = 0;
    if (before != 0) {
      uint8_t* d = edit.SlotBytes(before);
      if (d == nullptr) return fail_all();
      // (Walked past, it was checked; else it is checked here.)
      if (GetInt32LE(d + 4) != last || GetUInt16LE(d + 8) != idx::kDupPositionsPerSlot)
        return Damaged("Duplikatkette " + std::to_string(before)), fail_all();
      PutInt32LE(d + 4, 0);
      uint8_t* f = edit.SlotBytes(first.pos);
      if (f == nullptr) {
        if ((d = edit.SlotBytes(before)) != nullptr) PutInt32LE(d + 4, last);
        return fail_all();
      }
      PutInt32LE(f, before);
    }
    id.ForgetDupPage(SlotPage(last));  // the page has a free slot now
    const int32_t emptied_page = SlotPage(last);
    idx::IdxHeader& h = id.MutableHeader();
    if (h.dup_page == 0 || PageSequence(emptied_page) < PageSequence(h.dup_page)) {
      h.dup_page = emptied_page;
      id.MarkHeaderDirty();
    }
  }
  return SetEntryFields(level, dup, own);
}
