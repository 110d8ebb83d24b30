// The descent from a key's root and the read cursor. Descend finds a value
// (or the leaf gap where it would be); the steps go to the next and the
// previous entry in order and to the gap before the first or after the last
// (Edge). IdxCursorOps moves a cursor by record: through the positions of a
// value (its own, then its duplicate chain's) before the next or previous
// entry, from a gap left by a start or a deleted record, and back onto its
// record after the tree changed (on key 1 also after the record moved).
// IdxFile::FindKey, Start, Next and Prev are built on these. The cursor's
// rules: IdxTree.h.
#include <cstdint>
#include <vector>

#include "engine/index/IdxTree.h"
#include "engine/io/FileErrors.h"

using idx::Entry;
using idx::kAfterAll;
using idx::kBeforeAll;
using idx::kMaxDepth;
using idx::Slot;
using idx::ValuePos;

bool IdxTree::Descend(AnsiStringView v, Path* path, bool* found) {
  path->clear();
  path->reserve(8);  // one block for the usual depths, not one per level
  *found = false;
  int32_t page = desc.root;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    PageView node;
    if (!View(page, &node)) return false;
    int lo = 1, hi = node.m(), mid = 0;
    while (hi >= lo) {
      mid = (lo + hi) / 2;
      int c = CompareKeyBytes(v.data(), node.key(mid - 1), static_cast<size_t>(L));
      if (c <= 0) hi = mid - 1;
      if (c >= 0) lo = mid + 1;
    }
    if (lo - hi >= 2) {
      path->push_back(PathLevel{page, mid});
      *found = true;
      return true;
    }
    path->push_back(PathLevel{page, hi});
    int32_t child = node.child(hi);
    if (child == 0) return true;
    page = child;
  }
  return Damaged("Baum zu tief");
}

bool IdxTree::NextEntry(Path& path, bool on_entry, bool* end) {
  *end = false;
  PageView node;
  if (!View(path.back().page, &node)) return false;
  if (on_entry && node.child(path.back().index) != 0) {
    int32_t c = node.child(path.back().index);
    while (c != 0) {
      if (static_cast<int>(path.size()) >= kMaxDepth) return Damaged("Baum zu tief");
      if (!View(c, &node)) return false;
      path.push_back(PathLevel{c, 0});
      c = node.child(0);
    }
    if (node.m() == 0) return Damaged("leere Seite " + std::to_string(node.page()));
    path.back().index = 1;
    return true;
  }
  if (path.back().index < node.m()) {
    ++path.back().index;
    return true;
  }
  path.pop_back();
  while (!path.empty()) {
    if (!View(path.back().page, &node)) return false;
    if (path.back().index < node.m()) {
      ++path.back().index;
      return true;
    }
    path.pop_back();
  }
  *end = true;
  return false;
}

bool IdxTree::PrevEntry(Path& path, bool on_entry, bool* begin) {
  *begin = false;
  PageView node;
  if (!View(path.back().page, &node)) return false;
  if (on_entry) {
    int32_t c = node.child(path.back().index - 1);
    if (c != 0) {
      --path.back().index;
      while (c != 0) {
        if (static_cast<int>(path.size()) >= kMaxDepth) return Damaged("Baum zu tief");
        if (!View(c, &node)) return false;
        path.push_back(PathLevel{c, node.m()});
        c = node.child(node.m());
      }
      if (node.m() == 0) return Damaged("leere Seite " + std::to_string(node.page()));
      return true;
    }
    if (path.back().index > 1) {
      --path.back().index;
      return true;
    }
  } else if (path.back().index >= 1) {
    return true;  // the gap after entry h: entry h
  }
  path.pop_back();
  while (!path.empty()) {
    if (path.back().index >= 1) return true;
    path.pop_back();
  }
  *begin = true;
  return false;
}

bool IdxTree::Edge(bool first, Path* path) {
  path->clear();
  int32_t page = desc.root;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    PageView node;
    if (!View(page, &node)) return false;
    int index = first ? 0 : node.m();
    path->push_back(PathLevel{page, index});
    int32_t child = node.child(index);
    if (child == 0) return true;
    page = child;
  }
  return Damaged("Baum zu tief");
}

// The moves of a cursor (IdxFile::Cursor) over the tree of its key.
class IdxCursorOps {
 public:
  using Path = IdxTree::Path;
  using Cursor = IdxFile::Cursor;
  explicit IdxCursorOps(IdxTree& tree) : t(tree) {}

  // The cursor on the entry at the end of the path: at its own (first)
  // position, or at the last position of its chain.
  bool OnEntry(Cursor& c, const Path& path, bool last) {
    Entry e;
    if (!t.EntryAt(path.back(), &e)) return false;
    c.path = path;
    c.value = e.key;
    c.on_record = true;
    c.at_end = c.at_begin = false;
    c.slot = 0;
    c.slot_index = 0;
    c.position = e.pos;
    if (last && e.dup != 0) {
      Slot first, tail;
      if (!t.ReadSlot(e.dup, &first) || !t.ReadSlot(first.link0, &tail)) return false;
      c.slot = tail.pos;
      c.slot_index = tail.count - 1;
      c.position = tail.p[static_cast<size_t>(tail.count - 1)];
    }
    c.version = t.id.StructVersion();
    return true;
  }

  void OnValuePos(Cursor& c, const Path& path, const AnsiString& value, const ValuePos& v) {
    c.path = path;
    c.value = value;
    c.on_record = true;
    c.at_end = c.at_begin = false;
    c.slot = v.slot;
    c.slot_index = v.index;
    c.position = v.pos;
    c.version = t.id.StructVersion();
  }

  // Makes the cursor's path fit the tree again after a change (own, of
  // another file, or of another process). A record that is gone leaves the
  // cursor in the gap where it stood.
  bool EnsurePath(Cursor& c) {
    if (!c.on_record || (c.version == t.id.StructVersion() && !c.path.empty())) return true;
    Path path;
    bool found = false;
    if (!t.Descend(c.value, &path, &found)) return false;
    if (found) {
      Entry e;
      std::vector<ValuePos> positions;
      if (!t.EntryAt(path.back(), &e) || !t.ValuePositions(e, &positions)) return false;
      for (const ValuePos& v : positions)
        if (v.pos == c.position) {
          OnValuePos(c, path, c.value, v);
          return true;
        }
      // Key 1 holds each value once: the value the cursor stood on has been
      // answered, wherever its record lies now (a variable-length record
      // that grew beyond its slot moved to the end of the data file). The
      // cursor stands on it again, so the step goes to its neighbour, not
      // back to the same value at its new position.
      if (c.key == 1 && !positions.empty()) {
        OnValuePos(c, path, c.value, positions.front());
        return true;
      }
    }
    c.on_record = false;
    c.gap_bound = c.position;
    c.path.clear();
    return true;
  }

  // The next position within the value, forwards; false (no error) when none.
  bool ForwardInValue(Cursor& c, const Entry& e, bool* moved) {
    *moved = false;
    int32_t next_slot = 0;
    if (c.slot == 0) {
      next_slot = e.dup;
    } else {
      Slot s;
      if (!t.ReadSlot(c.slot, &s)) return false;
      if (c.slot_index + 1 < s.count) {
        ++c.slot_index;
        c.position = s.p[static_cast<size_t>(c.slot_index)];
        *moved = true;
        return true;
      }
      next_slot = s.next;
    }
    if (next_slot == 0) return true;
    Slot s;
    if (!t.ReadSlot(next_slot, &s)) return false;
    c.slot = s.pos;
    c.slot_index = 0;
    c.position = s.p[0];
    *moved = true;
    return true;
  }

  bool BackwardInValue(Cursor& c, const Entry& e, bool* moved) {
    *moved = false;
    if (c.slot == 0) return true;
    Slot s;
    if (!t.ReadSlot(c.slot, &s)) return false;
    if (c.slot_index > 0) {
      --c.slot_index;
      c.position = s.p[static_cast<size_t>(c.slot_index)];
    } else if (c.slot == e.dup) {
      c.slot = 0;
      c.position = e.pos;
    } else {
      Slot prev;
      if (!t.ReadSlot(s.link0, &prev)) return false;
      c.slot = prev.pos;
      c.slot_index = prev.count - 1;
      c.position = prev.p[static_cast<size_t>(c.slot_index)];
    }
    *moved = true;
    return true;
  }

  bool StepForward(Cursor& c, bool* end) {
    Entry e;
    bool moved = false;
    if (!t.EntryAt(c.path.back(), &e) || !ForwardInValue(c, e, &moved)) return false;
    if (moved) return true;
    if (!t.NextEntry(c.path, true, end)) return false;
    return OnEntry(c, c.path, false);
  }

  bool StepBackward(Cursor& c, bool ascending, bool* begin) {
    Entry e;
    bool moved = false;
    if (!t.EntryAt(c.path.back(), &e)) return false;
    if (!(ascending ? ForwardInValue(c, e, &moved) : BackwardInValue(c, e, &moved))) return false;
    if (moved) return true;
    if (!t.PrevEntry(c.path, true, begin)) return false;
    return OnEntry(c, c.path, !ascending);
  }

  bool GapForward(Cursor& c, bool* end) {
    *end = false;
    if (c.at_end) {
      *end = true;
      return false;
    }
    Path path;
    if (c.at_begin) {
      if (!t.Edge(true, &path)) return false;
      return t.NextEntry(path, false, end) && OnEntry(c, path, false);
    }
    bool found = false;
    if (!t.Descend(c.value, &path, &found)) return false;
    if (!found) return t.NextEntry(path, false, end) && OnEntry(c, path, false);
    if (c.gap_bound == kBeforeAll) return OnEntry(c, path, false);
    if (c.gap_bound != kAfterAll) {
      Entry e;
      std::vector<ValuePos> positions;
      if (!t.EntryAt(path.back(), &e) || !t.ValuePositions(e, &positions)) return false;
      for (const ValuePos& v : positions)
        if (v.pos > c.gap_bound) {
          OnValuePos(c, path, e.key, v);
          return true;
        }
    }
    return t.NextEntry(path, true, end) && OnEntry(c, path, false);
  }

  bool GapBackward(Cursor& c, bool ascending, bool* begin) {
    *begin = false;
    if (c.at_begin) {
      *begin = true;
      return false;
    }
    Path path;
    if (c.at_end) {
      if (!t.Edge(false, &path)) return false;
      return t.PrevEntry(path, false, begin) && OnEntry(c, path, !ascending);
    }
    bool found = false;
    if (!t.Descend(c.value, &path, &found)) return false;
    if (!found) return t.PrevEntry(path, false, begin) && OnEntry(c, path, !ascending);
    if (c.gap_bound == kAfterAll) return OnEntry(c, path, !ascending);
    if (c.gap_bound != kBeforeAll) {
      Entry e;
      std::vector<ValuePos> positions;
      if (!t.EntryAt(path.back(), &e) || !t.ValuePositions(e, &positions)) return false;
      if (ascending) {
        for (const ValuePos& v : positions)
          if (v.pos > c.gap_bound) {
            OnValuePos(c, path, e.key, v);
            return true;
          }
      } else {
        for (auto it = positions.rbegin(); it != positions.rend(); ++it)
          if (it->pos < c.gap_bound) {
            OnValuePos(c, path, e.key, *it);
            return true;
          }
      }
    }
    return t.PrevEntry(path, true, begin) && OnEntry(c, path, !ascending);
  }

  IdxTree& t;
};

void IdxFile::ResetCursor() { FCursor = Cursor(); }

int32_t IdxFile::FindKey(int k, AnsiStringView value) {
  if (!IsOpen()) {
    SetFileError(FTask, FileName(), false, kWeFileNotOpen, kFnIdxSearch);
    return -1;
  }
  IdxTree t(*this, k);
  t.fn = kFnIdxSearch;
  IdxTree::Path path;
  bool found = false;
  IdxTree::ValueBuffer buffer;
  if (!t.Descend(t.NormalizeInto(value, buffer), &path, &found)) return -1;
  if (!found) {
    SetFileError(FTask, FileName(), false, kWeNotFound, kFnIdxSearch);
    return -1;
  }
  Entry e;
  return t.EntryAt(path.back(), &e) ? e.pos : -1;
}

bool IdxFile::Start(int k, AnsiStringView value, int mode) {
  if (!IsOpen()) {
    SetFileError(FTask, FileName(), false, kWeFileNotOpen, kFnIdxStart);
    return false;
  }
  IdxTree t(*this, k);
  t.fn = kFnIdxStart;
  ResetCursor();
  FCursor.key = k;
  FCursor.value = t.Normalize(value);
  if (mode == kStartEqual) {
    IdxTree::Path path;
    bool found = false;
    if (!t.Descend(FCursor.value, &path, &found)) return false;
    if (!found) {
      SetFileError(FTask, FileName(), false, kWeNotFound, kFnIdxStart);
      return false;
    }
  }
  FCursor.gap_bound = mode == kStartGreater ? kAfterAll : kBeforeAll;
  FCursor.positioned = true;
  return true;
}

int32_t IdxFile::Next(bool /*recheck: a stale path is always refreshed*/) {
  if (!IsOpen() || !FCursor.positioned) {
    SetFileError(FTask, FileName(), false, IsOpen() ? kWeEndOfFile : kWeFileNotOpen, kFnIdxNext);
    return -1;
  }
  IdxTree t(*this, FCursor.key);
  t.fn = kFnIdxNext;
  IdxCursorOps ops(t);
  if (!ops.EnsurePath(FCursor)) return -1;
  const bool had = FCursor.on_record;
  const AnsiString before_value = FCursor.value;
  const int32_t before_position = FCursor.position;
  bool end = false;
  bool ok = had ? ops.StepForward(FCursor, &end) : ops.GapForward(FCursor, &end);
  if (!ok) {
    FCursor.version = 0;  // whatever happened, find the place again next time
    if (end) {
      FCursor.on_record = false;
      FCursor.at_end = true;
      FCursor.at_begin = false;
      FCursor.path.clear();
      SetFileError(FTask, FileName(), false, kWeEndOfFile, kFnIdxNext);
    }
    return -1;
  }
  // Each step must move forward: a damaged tree must not make a walk endless.
  if (had && !(FCursor.value > before_value || (FCursor.value == before_value && FCursor.position > before_position))) {
    FCursor.version = 0;
    t.Damaged("Reihenfolge beim Lesen");
    return -1;
  }
  return FCursor.position;
}

int32_t IdxFile::Prev(bool /*recheck*/, bool ascending_within_key) {
  if (!IsOpen() || !FCursor.positioned) {
    SetFileError(FTask, FileName(), false, IsOpen() ? kWeEndOfFile : kWeFileNotOpen, kFnIdxPrev);
    return -1;
  }
  IdxTree t(*this, FCursor.key);
  t.fn = kFnIdxPrev;
  IdxCursorOps ops(t);
  if (!ops.EnsurePath(FCursor)) return -1;
  const bool had = FCursor.on_record;
  const AnsiString before_value = FCursor.value;
  const int32_t before_position = FCursor.position;
  bool begin = false;
  bool ok = had ? ops.StepBackward(FCursor, ascending_within_key, &begin)
                : ops.GapBackward(FCursor, ascending_within_key, &begin);
  if (!ok) {
    FCursor.version = 0;
    if (begin) {
      FCursor.on_record = false;
      FCursor.at_begin = true;
      FCursor.at_end = false;
      FCursor.path.clear();
      SetFileError(FTask, FileName(), false, kWeEndOfFile, kFnIdxPrev);
    }
    return -1;
  }
  bool backwards = FCursor.value < before_value ||
                   (FCursor.value == before_value &&
                    (ascending_within_key ? FCursor.position > before_position : FCursor.position < before_position));
  if (had && !backwards) {
    FCursor.version = 0;
    t.Damaged("Reihenfolge beim Lesen");
    return -1;
  }
  return FCursor.position;
}
