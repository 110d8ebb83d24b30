// The B-tree page codec: a page of a key's tree read from the page cache and
// checked (once while its cached bytes stay unchanged), read in place through
// a PageView or decoded into a Node, and written back whole: from a Node, or
// from a view's bytes with one entry put in, taken out or set. The bytes are
// tabled in IdxFormat.h; the invariants in IdxTree.h. The read of a page
// (IdxTree::View) is defined in IdxTree.h: every step of a descent inlines it.
#include <array>

#include "engine/index/IdxTree.h"

bool IdxTree::Damaged(const AnsiString& what) {
  id.ReportDamage(what, fn);
  return false;
}

bool IdxTree::Read(int32_t page, Node* node) {
  PageView view;
  if (!View(page, &view)) return false;
  node->page = page;
  node->left = view.left();
  node->e.clear();
  node->e.reserve(static_cast<size_t>(n2) + 1);  // room for the entry a split adds
  for (int i = 0; i < view.m(); ++i) view.EntryInto(i, &node->e.emplace_back());
  return true;
}

bool IdxTree::Check(int32_t page, const uint8_t* d) {
  const int m = GetUInt16LE(d);
  if (m > n2) return Damaged("Seite " + std::to_string(page) + ": " + std::to_string(m) + " Eintraege");
  const int size = idx::EntrySize(L);
  const uint8_t* entries = d + idx::kEntriesOffset;
  const bool leaf = GetInt32LE(d + 2) == 0;
  for (int i = 0; i <= m; ++i) {
    int32_t c = i == 0 ? GetInt32LE(d + 2) : GetInt32LE(entries + (i - 1) * size + L);
    if ((c == 0) != leaf || (c != 0 && (!id.ValidPage(c) || c == page)))
      return Damaged("Seite " + std::to_string(page) + ": Verweis " + std::to_string(c));
  }
  for (int i = 1; i < m; ++i)
    if (CompareKeyBytes(entries + (i - 1) * size, entries + i * size, static_cast<size_t>(L)) >= 0)
      return Damaged("Seite " + std::to_string(page) + ": Reihenfolge");
  return true;
}

bool IdxTree::Write(const Node& node) {
  if (node.m() > n2) return Damaged("Seite " + std::to_string(node.page) + " ueberfuellt");
  // On the stack: a page-sized heap block per write costs more than the
  // encoding (the allocator sorts its small free blocks at every large one).
  std::array<uint8_t, idx::kPageSize> d{};
  PutUInt16LE(d.data(), static_cast<uint16_t>(node.m()));
  PutInt32LE(d.data() + 2, node.left);
  for (int i = 0; i < node.m(); ++i) EncodeEntry(node.e[static_cast<size_t>(i)], EntryBytes(d.data(), i));
  return Store(node.page, d.data());
}

bool IdxTree::WriteInserted(const PageView& v, int r, const Entry& e) {
  if (v.m() + 1 > n2) return Damaged("Seite " + std::to_string(v.page()) + " ueberfuellt");
  std::array<uint8_t, idx::kPageSize> d{};
  PutUInt16LE(d.data(), static_cast<uint16_t>(v.m() + 1));
  PutInt32LE(d.data() + 2, v.left());
  CopyEntries(v, 0, r, d.data(), 0);
  EncodeEntry(e, EntryBytes(d.data(), r));
  CopyEntries(v, r, v.m(), d.data(), r + 1);
  return Store(v.page(), d.data());
}

bool IdxTree::WriteErased(const PageView& v, int i) {
  std::array<uint8_t, idx::kPageSize> d{};
  PutUInt16LE(d.data(), static_cast<uint16_t>(v.m() - 1));
  PutInt32LE(d.data() + 2, v.left());
  CopyEntries(v, 0, i, d.data(), 0);
  CopyEntries(v, i + 1, v.m(), d.data(), i);
  return Store(v.page(), d.data());
}

bool IdxTree::WriteFields(const PageView& v, int i, int32_t dup, int32_t pos) {
  std::array<uint8_t, idx::kPageSize> d{};
  PutUInt16LE(d.data(), static_cast<uint16_t>(v.m()));
  PutInt32LE(d.data() + 2, v.left());
  CopyEntries(v, 0, v.m(), d.data(), 0);
  uint8_t* p = EntryBytes(d.data(), i);
  PutInt32LE(p + L + 4, dup);
  PutInt32LE(p + L + 8, pos);
  return Store(v.page(), d.data());
}

void IdxTree::EncodeEntry(const Entry& e, uint8_t* p) const {
  std::memcpy(p, e.key.data(), static_cast<size_t>(L));
  PutInt32LE(p + L, e.right);
  PutInt32LE(p + L + 4, e.dup);
  PutInt32LE(p + L + 8, e.pos);
}

void IdxTree::CopyEntries(const PageView& v, int from, int to, uint8_t* d, int at) const {
  if (to > from)
    std::memcpy(EntryBytes(d, at), v.key(from), static_cast<size_t>((to - from) * idx::EntrySize(L)));
}

bool IdxTree::Store(int32_t page, const uint8_t* d) {
  ScopedCachePage h;
  id.ForgetDupPage(page);  // only a damaged file has a page of both kinds
  if (!cache.GetPage(&id, kPageIndex, page, *h)) return false;
  h->Page().SetData(d, 0, idx::kPageSize);
  return true;
}

bool IdxTree::EntryAt(const PathLevel& level, Entry* e) {
  PageView node;
  if (!View(level.page, &node)) return false;
  if (level.index < 1 || level.index > node.m()) return Damaged("Pfad " + std::to_string(level.page));
  node.EntryInto(level.index - 1, e);
  return true;
}

bool IdxTree::SetEntryFields(const PathLevel& level, int32_t dup, int32_t pos) {
  PageView node;
  if (!View(level.page, &node)) return false;
  if (level.index < 1 || level.index > node.m()) return Damaged("Pfad " + std::to_string(level.page));
  return WriteFields(node, level.index - 1, dup, pos);
}
