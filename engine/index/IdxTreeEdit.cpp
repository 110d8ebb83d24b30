// The tree edits: an entry put into a leaf gap (a full leaf gives an entry
// to its left neighbour, else pages split up to a new root) and an entry
// taken out (an inner entry replaced by its predecessor from a leaf,
// underfull pages refilled from a neighbour or merged, an empty root
// giving way to its child); and IdxFile::Insert and IdxFile::Delete, which
// add or remove one record position of a value, with the duplicate chains
// (IdxDupChain.cpp) for values of several records. The invariants these
// keep: IdxTree.h.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/index/IdxTree.h"
#include "engine/io/FileErrors.h"

using idx::Entry;
using idx::kMaxDepth;

bool IdxTree::InsertEntry(Path& path, Entry u) {
  int level = static_cast<int>(path.size()) - 1;
  int r = path[static_cast<size_t>(level)].index;
  bool first_round = true;  // only a leaf may rotate
  for (;;) {
    {
      PageView room;
      if (!View(path[static_cast<size_t>(level)].page, &room)) return false;
      if (r < 0 || r > room.m()) return Damaged("Pfad " + std::to_string(room.page()));
      if (room.m() < n2) return WriteInserted(room, r, u);
    }
    if (first_round && level > 0 && RotateLeft(path, level, r, u)) return PeekWorkError(F.Task()) == 0;
    if (PeekWorkError(F.Task()) != 0) return false;
    first_round = false;
    Node a;
    if (!Read(path[static_cast<size_t>(level)].page, &a)) return false;
    // Split at the middle of the 2n + 1 entries.
    std::vector<Entry> all = a.e;
    all.insert(all.begin() + r, u);
    Entry v = all[static_cast<size_t>(n)];
    Node b;
    {
      ScopedCachePage fresh;
      b.page = F.NewPage(kPageIndex, *fresh);
    }
    if (b.page == 0) return false;
    b.left = v.right;
    b.e.assign(all.begin() + n + 1, all.end());
    a.e.assign(all.begin(), all.begin() + n);
    v.right = b.page;
    if (!Write(a) || !Write(b)) return false;
    if (level == 0) {
      Node root;
      {
        ScopedCachePage fresh;
        root.page = F.NewPage(kPageIndex, *fresh);
      }
      if (root.page == 0) return false;
      root.left = a.page;
      root.e.push_back(v);
      if (!Write(root)) return false;
      id.MutableHeader().keys[static_cast<size_t>(k - 1)].root = root.page;
      id.MarkHeaderDirty();
      return true;
    }
    u = v;
    --level;
    r = path[static_cast<size_t>(level)].index;
  }
}

// A full leaf gives an entry to its left neighbour through the parent when
// that has room: the parent's separator goes down to the end of the
// neighbour, and the leaf's first entry (or u, when it would be first)
// takes its place. False (nothing changed) when there is no such
// neighbour. Made on the three pages' bytes, all built before any is
// stored (a damaged file may name one page twice: the last store wins, as
// it did when each page was decoded and encoded whole).
bool IdxTree::RotateLeft(Path& path, int level, int r, const Entry& u) {
  const PathLevel& up = path[static_cast<size_t>(level - 1)];
  int j = up.index;
  if (j < 1) return false;
  PageView p, b, a;
  if (!View(up.page, &p)) return false;
  if (j > p.m()) return Damaged("Pfad " + std::to_string(up.page));
  if (!View(p.child(j - 1), &b)) return false;
  if (b.m() >= n2) return false;  // most neighbours are full too
  if (!View(path[static_cast<size_t>(level)].page, &a)) return false;
  if (r < 0 || r > a.m() || (r > 0 && a.m() == 0)) return Damaged("Pfad " + std::to_string(a.page()));
  const size_t key_length = static_cast<size_t>(L);

  std::array<uint8_t, idx::kPageSize> db{};  // the neighbour and the separator
  PutUInt16LE(db.data(), static_cast<uint16_t>(b.m() + 1));
  PutInt32LE(db.data() + 2, b.left());
  CopyEntries(b, 0, b.m(), db.data(), 0);
  CopyEntries(p, j - 1, j, db.data(), b.m());
  PutInt32LE(EntryBytes(db.data(), b.m()) + L, 0);

  std::array<uint8_t, idx::kPageSize> dp{};  // the parent with the new separator
  PutUInt16LE(dp.data(), static_cast<uint16_t>(p.m()));
  PutInt32LE(dp.data() + 2, p.left());
  CopyEntries(p, 0, p.m(), dp.data(), 0);
  uint8_t* sep = EntryBytes(dp.data(), j - 1);
  if (r == 0) {
    std::memcpy(sep, u.key.data(), key_length);
    PutInt32LE(sep + L + 4, u.dup);
    PutInt32LE(sep + L + 8, u.pos);
  } else {
    std::memcpy(sep, a.key(0), key_length);
    PutInt32LE(sep + L + 4, a.dup(0));
    PutInt32LE(sep + L + 8, a.pos(0));
  }

  std::array<uint8_t, idx::kPageSize> da{};  // the leaf without its first entry, with u
  PutUInt16LE(da.data(), static_cast<uint16_t>(a.m()));
  PutInt32LE(da.data() + 2, a.left());
  if (r == 0) {
    CopyEntries(a, 0, a.m(), da.data(), 0);
  } else {
    CopyEntries(a, 1, r, da.data(), 0);
    EncodeEntry(u, EntryBytes(da.data(), r - 1));
    CopyEntries(a, r, a.m(), da.data(), r);
  }
  const int32_t pages[] = {b.page(), p.page(), a.page()};
  b.Release();
  p.Release();
  a.Release();
  return Store(pages[0], db.data()) && Store(pages[1], dp.data()) && Store(pages[2], da.data());
}

bool IdxTree::DeleteEntry(Path& path) {
  int level = static_cast<int>(path.size()) - 1;
  const int i = path[static_cast<size_t>(level)].index;
  bool on_leaf = false;
  {
    PageView leaf;
    if (!View(path[static_cast<size_t>(level)].page, &leaf)) return false;
    if (i < 1 || i > leaf.m()) return Damaged("Pfad " + std::to_string(leaf.page()));
    on_leaf = leaf.left() == 0;
    if (on_leaf && !WriteErased(leaf, i - 1)) return false;
  }
  if (!on_leaf) {
    // Replace the entry by the last entry of its left subtree.
    Node node;
    if (!Read(path[static_cast<size_t>(level)].page, &node)) return false;
    path[static_cast<size_t>(level)].index = i - 1;
    int32_t c = node.child(i - 1);
    Node leaf;
    while (c != 0) {
      if (static_cast<int>(path.size()) >= kMaxDepth) return Damaged("Baum zu tief");
      if (!Read(c, &leaf)) return false;
      path.push_back(PathLevel{c, leaf.m()});
      c = leaf.child(leaf.m());
    }
    if (leaf.m() == 0) return Damaged("leere Seite " + std::to_string(leaf.page));
    Entry pred = leaf.e.back();
    leaf.e.pop_back();
    Entry& target = node.e[static_cast<size_t>(i - 1)];
    target.key = pred.key;
    target.dup = pred.dup;
    target.pos = pred.pos;
    if (!Write(node) || !Write(leaf)) return false;
    level = static_cast<int>(path.size()) - 1;
  }
  for (; level > 0; --level) {
    {
      PageView a;
      if (!View(path[static_cast<size_t>(level)].page, &a)) return false;
      if (a.m() >= n) break;
    }
    Node a;
    if (!Read(path[static_cast<size_t>(level)].page, &a)) return false;
    if (!Balance(path, level, a)) return false;
  }
  PageView root;
  if (!View(desc.root, &root)) return false;
  if (root.m() == 0 && root.left() != 0) {
    const int32_t page = root.page();
    id.MutableHeader().keys[static_cast<size_t>(k - 1)].root = root.left();
    id.MarkHeaderDirty();
    root.Release();
    if (!FreeTreePage(page)) return false;
  }
  return true;
}

bool IdxTree::FreeTreePage(int32_t page) {
  ScopedCachePage h;
  if (!cache.GetPage(&id, kPageIndex, page, *h)) return false;
  return F.FreePage(*h);
}

// Refills the underfull page `a` at path[level] from a neighbour under the
// same parent, or merges the two.
bool IdxTree::Balance(Path& path, int level, Node& a) {
  if (a.m() >= n) {
    F.FatalReport(117, a.m(), n);  // "Fatal => Overwrite Index"
    return false;
  }
  const PathLevel& up = path[static_cast<size_t>(level - 1)];
  Node p;
  if (!Read(up.page, &p)) return false;
  int j = up.index;
  if (p.m() == 0 || j < 0 || j > p.m() || p.child(j) != a.page) return Damaged("Pfad " + std::to_string(up.page));
  if (j < p.m()) {
    Node b;
    if (!Read(p.child(j + 1), &b)) return false;
    Entry& sep = p.e[static_cast<size_t>(j)];
    int kk = (b.m() - n + 1) / 2;
    a.e.push_back(Entry{sep.key, b.left, sep.dup, sep.pos});
    if (kk > 0) {
      a.e.insert(a.e.end(), b.e.begin(), b.e.begin() + (kk - 1));
      Entry up_entry = b.e[static_cast<size_t>(kk - 1)];
      b.left = up_entry.right;
      sep = Entry{up_entry.key, sep.right, up_entry.dup, up_entry.pos};
      b.e.erase(b.e.begin(), b.e.begin() + kk);
      return Write(a) && Write(b) && Write(p);
    }
    a.e.insert(a.e.end(), b.e.begin(), b.e.end());
    p.e.erase(p.e.begin() + j);
    return Write(a) && Write(p) && FreeTreePage(b.page);
  }
  Node b;
  if (!Read(p.child(j - 1), &b)) return false;
  Entry& sep = p.e[static_cast<size_t>(j - 1)];
  int kk = (b.m() + 1 - n) / 2;
  Entry down{sep.key, a.left, sep.dup, sep.pos};
  if (kk > 0) {
    int mb = b.m();
    std::vector<Entry> front(b.e.begin() + (mb - kk + 1), b.e.end());
    front.push_back(down);
    Entry up_entry = b.e[static_cast<size_t>(mb - kk)];
    a.left = up_entry.right;
    a.e.insert(a.e.begin(), front.begin(), front.end());
    sep = Entry{up_entry.key, sep.right, up_entry.dup, up_entry.pos};
    b.e.resize(static_cast<size_t>(mb - kk));
    return Write(a) && Write(b) && Write(p);
  }
  b.e.push_back(down);
  b.e.insert(b.e.end(), a.e.begin(), a.e.end());
  p.e.erase(p.e.begin() + (j - 1));
  return Write(b) && Write(p) && FreeTreePage(a.page);
}

bool IdxFile::Insert(int k, AnsiStringView value, int32_t position) {
  if (!IsOpen()) {
    SetFileError(FTask, FileName(), false, kWeFileNotOpen, kFnIdxInsert);
    return false;
  }
  IdxTree t(*this, k);
  t.fn = kFnIdxInsert;
  if (!FIdentity->BeginModification()) return false;
  IdxTree::ValueBuffer buffer;
  const AnsiStringView v = t.NormalizeInto(value, buffer);
  IdxTree::Path path;
  bool found = false;
  if (!t.Descend(v, &path, &found)) return false;
  bool ok = false;
  if (found && k == 1) {
    SetFileError(FTask, FileName(), false, kWeDuplicateMainKey, kFnIdxInsert);
    return false;
  }
  if (found) {
    t.fn = kFnIdxDuplicates;
    ok = t.AddDuplicate(path.back(), position);
  } else {
    ok = t.InsertEntry(path, Entry{v, 0, 0, position});
  }
  FIdentity->BumpStructVersion();
  return ok && PeekWorkError(FTask) == 0;
}

bool IdxFile::Delete(int k, AnsiStringView value, int32_t position) {
  if (!IsOpen()) {
    SetFileError(FTask, FileName(), false, kWeFileNotOpen, kFnIdxDelete);
    return false;
  }
  IdxTree t(*this, k);
  t.fn = kFnIdxDelete;
  if (!FIdentity->BeginModification()) return false;
  IdxTree::Path path;
  bool found = false;
  IdxTree::ValueBuffer buffer;
  if (!t.Descend(t.NormalizeInto(value, buffer), &path, &found)) return false;
  Entry e;
  if (!found || !t.EntryAt(path.back(), &e)) {
    if (PeekWorkError(FTask) == 0) SetFileError(FTask, FileName(), false, kWeNotFound, kFnIdxDelete);
    return false;
  }
  bool ok = false;
  if (e.dup != 0) {
    ok = t.RemoveDuplicate(path.back(), e, position);
  } else if (e.pos != position) {
    // Never another record's entry: the value must hold this position.
    SetFileError(FTask, FileName(), false, kWeNotFound, kFnIdxDelete);
    return false;
  } else {
    ok = t.DeleteEntry(path);
  }
  FIdentity->BumpStructVersion();
  return ok && PeekWorkError(FTask) == 0;
}
