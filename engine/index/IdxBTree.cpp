// B-tree operations of the index file object: search, start, next and
// previous with the read cursor, insertion with split and leaf rotation,
// deletion with rebalancing, and the duplicate chains of secondary keys.
// The page layouts are described in engine/index/IdxFormat.h.
//
// Every page is read through the task's page cache and checked before use
// (entry count, child positions, slot counts, chain lengths, depth): a
// damaged file gives work error 28 and a report, never a crash or a loop.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/base/VornixsExceptions.h"
#include "engine/index/IdxFile.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/KeyHelpers.h"

class IdxTree;

namespace {

constexpr int kMaxDepth = 40;
constexpr int64_t kBeforeAll = INT64_MIN;  // gap bound: before every position of a value
constexpr int64_t kAfterAll = INT64_MAX;   // gap bound: after every position of a value

// The key bytes of an entry. Keys of up to kInline bytes (most keys) are
// kept in the entry itself, so that decoding a page or copying its entries
// does not take a heap block per entry; longer keys are kept in a string.
class EntryKey {
 public:
  static constexpr size_t kInline = 32;

  EntryKey() = default;
  EntryKey(AnsiStringView text) { assign(text.data(), text.size()); }  // NOLINT: an entry's value
  void assign(const char* bytes, size_t n) {
    size_ = n;
    if (n <= kInline) {
      std::memcpy(inline_, bytes, n);
      long_.clear();
    } else {
      long_.assign(bytes, n);
    }
  }
  const char* data() const { return size_ <= kInline ? inline_ : long_.data(); }
  size_t size() const { return size_; }
  operator AnsiString() const { return AnsiString(data(), size_); }  // NOLINT: the value as text

 private:
  size_t size_ = 0;
  char inline_[kInline] = {};
  AnsiString long_;
};

struct Entry {
  EntryKey key;
  int32_t right = 0;
  int32_t dup = 0;
  int32_t pos = 0;
};

struct Node {
  int32_t page = 0;
  int32_t left = 0;
  std::vector<Entry> e;
  int m() const { return static_cast<int>(e.size()); }
  int32_t child(int i) const { return i == 0 ? left : e[static_cast<size_t>(i - 1)].right; }
};

// A checked B-tree page read in place (IdxTree::View): its entries are read
// from the cached page's bytes, which the view keeps pinned while it holds
// them. Indexes of entries count from 0.
class PageView {
 public:
  PageView() = default;
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  int32_t page() const { return page_; }
  int m() const { return m_; }
  int32_t left() const { return GetInt32LE(d_ + 2); }
  const char* key(int i) const { return reinterpret_cast<const char*>(At(i)); }
  int32_t right(int i) const { return GetInt32LE(At(i) + L_); }
  int32_t dup(int i) const { return GetInt32LE(At(i) + L_ + 4); }
  int32_t pos(int i) const { return GetInt32LE(At(i) + L_ + 8); }
  int32_t child(int i) const { return i == 0 ? left() : right(i - 1); }
  // Lets the page go (unpinned) before the view ends.
  void Release() { Reset(); }
  void EntryInto(int i, Entry* e) const {
    e->key.assign(key(i), static_cast<size_t>(L_));
    e->right = right(i);
    e->dup = dup(i);
    e->pos = pos(i);
  }

 private:
  friend class ::IdxTree;
  const uint8_t* At(int i) const { return d_ + idx::kEntriesOffset + i * size_; }
  void Set(int32_t page, const uint8_t* d, int key_length) {
    page_ = page;
    d_ = d;
    m_ = GetUInt16LE(d);
    L_ = key_length;
    size_ = idx::EntrySize(key_length);
  }
  void Reset() {
    handle_.Release();
    d_ = nullptr;
    m_ = 0;
  }

  cIdxCachePage handle_;
  const uint8_t* d_ = nullptr;
  int32_t page_ = 0;
  int m_ = 0;
  int L_ = 0;
  int size_ = 0;
};

// The mark a checked B-tree page keeps with its cached page (see
// IdxTree::View): what the checks depended on. Any change of the page's bytes
// drops it (cCacheSeite::Form).
struct NodeChecked final : cPageForm {
  int key_length = 0;     // checked with this key length
  int max_entries = 0;    // against this 2n
  int32_t file_size = 0;  // child positions against this file size
};

struct Slot {
  int32_t pos = 0;    // slot position
  int32_t link0 = 0;  // first slot: the chain's last slot; others: the previous slot
  int32_t next = 0;
  uint16_t count = 0;
  std::array<int32_t, idx::kDupPositionsPerSlot> p{};
};

// One record position inside a value: the entry's own (slot 0) or a slot's.
struct ValuePos {
  int32_t slot = 0;
  int index = 0;
  int32_t pos = 0;
};

}  // namespace

// The operations on the tree of one key.
class IdxTree {
 public:
  using PathLevel = IdxFile::PathLevel;
  using Path = std::vector<PathLevel>;

  IdxTree(IdxFile& file, int k)
      : F(file), id(*file.FIdentity), cache(*file.FCache), desc(file.KeyData(k)), k(k), L(desc.length), n(desc.n),
        n2(desc.n2) {}

  // A value as the tree holds it: cut or padded with zeros to the key's
  // length, then normalised (NormalizeKey's rules). The second form in a
  // buffer of the caller, without a heap block (keys are 1 to 255 bytes).
  AnsiString Normalize(AnsiStringView raw) const {
    ValueBuffer buffer;
    return AnsiString(NormalizeInto(raw, buffer));
  }
  using ValueBuffer = std::array<char, 256>;
  AnsiStringView NormalizeInto(AnsiStringView raw, ValueBuffer& buffer) const {
    const size_t length = static_cast<size_t>(L);
    const size_t n = std::min(raw.size(), length);
    std::memcpy(buffer.data(), raw.data(), n);
    std::memset(buffer.data() + n, 0, length - n);
    NormalizeKeyInPlace(buffer.data(), length, desc.kind);
    return AnsiStringView(buffer.data(), length);
  }

  // ---- pages ----

  bool Damaged(const AnsiString& what) {
    id.ReportDamage(what, fn);
    return false;
  }

  // A checked B-tree page, read in place from the cached page's bytes: the
  // checks run once while the page is cached and unchanged (a mark kept with
  // the page), and a search reads only the entries it compares. The view
  // pins the page for as long as it holds it.
  bool View(int32_t page, PageView* out) {
    out->Reset();
    if (!cache.GetPage(&id, kPageIndex, page, out->handle_)) return false;
    cCacheSeite& cached = *out->handle_.Seite();
    const uint8_t* d = out->handle_.Bytes();
    // typeid: cheaper than a dynamic_cast, and NodeChecked has no subclass.
    const cPageForm* form = cached.CurrentForm();
    const auto* mark =
        form != nullptr && typeid(*form) == typeid(NodeChecked) ? static_cast<const NodeChecked*>(form) : nullptr;
    const bool known =
        mark != nullptr && mark->key_length == L && mark->max_entries == n2 && id.FileSizeHint() >= mark->file_size;
    if (!known) {
      if (!Check(page, d)) {
        out->Reset();
        return false;
      }
      auto checked = std::make_shared<NodeChecked>();
      checked->key_length = L;
      checked->max_entries = n2;
      checked->file_size = id.FileSizeHint();
      cached.SetForm(std::move(checked));
    }
    out->Set(page, d, L);
    return true;
  }

  // A copy of the checked entries of a B-tree page, to change and write.
  bool Read(int32_t page, Node* node) {
    PageView view;
    if (!View(page, &view)) return false;
    node->page = page;
    node->left = view.left();
    node->e.clear();
    node->e.reserve(static_cast<size_t>(n2) + 1);  // room for the entry a split adds
    for (int i = 0; i < view.m(); ++i) view.EntryInto(i, &node->e.emplace_back());
    return true;
  }

  // Checks the bytes of a B-tree page: entry count, child positions inside
  // the file, ascending values.
  bool Check(int32_t page, const uint8_t* d) {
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

  bool Write(const Node& node) {
    if (node.m() > n2) return Damaged("Seite " + std::to_string(node.page) + " ueberfuellt");
    // On the stack: a page-sized heap block per write costs more than the
    // encoding (the allocator sorts its small free blocks at every large one).
    std::array<uint8_t, idx::kPageSize> d{};
    PutUInt16LE(d.data(), static_cast<uint16_t>(node.m()));
    PutInt32LE(d.data() + 2, node.left);
    for (int i = 0; i < node.m(); ++i) EncodeEntry(node.e[static_cast<size_t>(i)], EntryBytes(d.data(), i));
    return Store(node.page, d.data());
  }

  // The changes a page takes most often, made on its bytes: the page is
  // encoded from the checked view's entries without decoding them, into the
  // bytes Write gives for the changed entries.
  //
  // The entry e put in at place r (0..m).
  bool WriteInserted(const PageView& v, int r, const Entry& e) {
    if (v.m() + 1 > n2) return Damaged("Seite " + std::to_string(v.page()) + " ueberfuellt");
    std::array<uint8_t, idx::kPageSize> d{};
    PutUInt16LE(d.data(), static_cast<uint16_t>(v.m() + 1));
    PutInt32LE(d.data() + 2, v.left());
    CopyEntries(v, 0, r, d.data(), 0);
    EncodeEntry(e, EntryBytes(d.data(), r));
    CopyEntries(v, r, v.m(), d.data(), r + 1);
    return Store(v.page(), d.data());
  }
  // The entry at place i (0..m-1) taken out.
  bool WriteErased(const PageView& v, int i) {
    std::array<uint8_t, idx::kPageSize> d{};
    PutUInt16LE(d.data(), static_cast<uint16_t>(v.m() - 1));
    PutInt32LE(d.data() + 2, v.left());
    CopyEntries(v, 0, i, d.data(), 0);
    CopyEntries(v, i + 1, v.m(), d.data(), i);
    return Store(v.page(), d.data());
  }
  // The record fields of the entry at place i (0..m-1) set.
  bool WriteFields(const PageView& v, int i, int32_t dup, int32_t pos) {
    std::array<uint8_t, idx::kPageSize> d{};
    PutUInt16LE(d.data(), static_cast<uint16_t>(v.m()));
    PutInt32LE(d.data() + 2, v.left());
    CopyEntries(v, 0, v.m(), d.data(), 0);
    uint8_t* p = EntryBytes(d.data(), i);
    PutInt32LE(p + L + 4, dup);
    PutInt32LE(p + L + 8, pos);
    return Store(v.page(), d.data());
  }

  uint8_t* EntryBytes(uint8_t* d, int i) const { return d + idx::kEntriesOffset + i * idx::EntrySize(L); }
  void EncodeEntry(const Entry& e, uint8_t* p) const {
    std::memcpy(p, e.key.data(), static_cast<size_t>(L));
    PutInt32LE(p + L, e.right);
    PutInt32LE(p + L + 4, e.dup);
    PutInt32LE(p + L + 8, e.pos);
  }
  // The view's entries [from, to) to place `at` of d.
  void CopyEntries(const PageView& v, int from, int to, uint8_t* d, int at) const {
    if (to > from)
      std::memcpy(EntryBytes(d, at), v.key(from), static_cast<size_t>((to - from) * idx::EntrySize(L)));
  }
  // The bytes of a whole B-tree page into the cache.
  bool Store(int32_t page, const uint8_t* d) {
    ScopedCachePage h;
    id.ForgetDupPage(page);  // only a damaged file has a page of both kinds
    if (!cache.GetPage(&id, kPageIndex, page, *h)) return false;
    h->Page().SetData(d, 0, idx::kPageSize);
    return true;
  }

  // ---- duplicate slots ----

  bool ValidSlot(int32_t s) const {
    if (s <= 0) return false;
    int32_t offset = (s - 1) % idx::kPageSize;
    int32_t page = s - 1 - offset;
    return offset >= idx::kDupSlotsOffset && (offset - idx::kDupSlotsOffset) % idx::kDupSlotSize == 0 &&
           (offset - idx::kDupSlotsOffset) / idx::kDupSlotSize < idx::kDupSlotsPerPage && id.ValidPage(page);
  }
  static int32_t SlotPage(int32_t s) { return s - 1 - (s - 1) % idx::kPageSize; }
  static int32_t SlotOffset(int32_t s) { return (s - 1) % idx::kPageSize; }
  static bool SlotOffsetValid(int32_t offset) {
    return offset >= idx::kDupSlotsOffset && (offset - idx::kDupSlotsOffset) % idx::kDupSlotSize == 0 &&
           (offset - idx::kDupSlotsOffset) / idx::kDupSlotSize < idx::kDupSlotsPerPage;
  }

  // The duplicate page of slot s into the handle, which keeps it when it
  // holds that page already: a walk over the slots of one page looks it up
  // once.
  bool SlotPageIn(int32_t s, cIdxCachePage& h) {
    if (h.HasPage() && h.Position() == SlotPage(s) && h.Seite()->Identity() == &id) return true;
    return cache.GetPage(&id, kPageDuplicate, SlotPage(s), h);
  }

  // A slot of a chain (count 1..10); the second form reads it through a
  // handle a walk keeps.
  bool ReadSlot(int32_t s, Slot* slot) {
    ScopedCachePage h;
    return ReadSlot(s, slot, *h);
  }
  bool ReadSlot(int32_t s, Slot* slot, cIdxCachePage& h) {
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

  bool WriteSlot(const Slot& slot) {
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

  // The most slots a chain can have in a file of this size.
  int64_t MaxChainSlots() const {
    return static_cast<int64_t>(id.FileSizeHint() / idx::kPageSize + 1) * idx::kDupSlotsPerPage;
  }

  // Every slot of a chain from its first, checked for links and order.
  bool ChainSlots(int32_t first, int32_t own, std::vector<Slot>* slots) {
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
  class KeepPages {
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
  bool AppendDuplicate(const Entry& e, int32_t position, bool* appended) {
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

  // Every position of a value in order: its own, then the chain's.
  bool ValuePositions(const Entry& e, std::vector<ValuePos>* out) {
    out->clear();
    out->push_back(ValuePos{0, 0, e.pos});
    if (e.dup == 0) return true;
    std::vector<Slot> slots;
    if (!ChainSlots(e.dup, e.pos, &slots)) return false;
    for (const Slot& s : slots)
      for (int i = 0; i < s.count; ++i) out->push_back(ValuePos{s.pos, i, s.p[static_cast<size_t>(i)]});
    return true;
  }

  // A free slot (count 0), from the header's first duplicate page with free
  // slots on; a new duplicate page when none is left. 0 on failure. Pages
  // the identity knows to be full are stepped over unread (the result and
  // every change are those of reading them).
  int32_t TakeFreeSlot() {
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

  // A page the chain of duplicate pages leads to, before a slot of it is
  // taken: none of the pages the header names for something else, links
  // to other pages only, a sequence number, and free slots that are zeros
  // (a B-tree page read as a duplicate page fails this).
  bool UsableDupPage(int32_t page, const uint8_t* d) {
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

  int32_t PageSequence(int32_t page) {
    ScopedCachePage hp;
    if (!cache.GetPage(&id, kPageDuplicate, page, *hp)) return INT32_MAX;
    return hp->Page().GetInt32(8);
  }

  // ---- entries on the path ----

  bool EntryAt(const PathLevel& level, Entry* e) {
    PageView node;
    if (!View(level.page, &node)) return false;
    if (level.index < 1 || level.index > node.m()) return Damaged("Pfad " + std::to_string(level.page));
    node.EntryInto(level.index - 1, e);
    return true;
  }

  bool SetEntryFields(const PathLevel& level, int32_t dup, int32_t pos) {
    PageView node;
    if (!View(level.page, &node)) return false;
    if (level.index < 1 || level.index > node.m()) return Damaged("Pfad " + std::to_string(level.page));
    return WriteFields(node, level.index - 1, dup, pos);
  }

  // ---- search ----

  // From the root to the value: on the entry (found), or on the leaf with
  // the index of the last entry below the value (not found).
  bool Descend(AnsiStringView v, Path* path, bool* found) {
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

  // The in-order successor entry of the path's entry (on_entry) or leaf gap.
  // False with *end set when there is none.
  bool NextEntry(Path& path, bool on_entry, bool* end) {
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

  // The in-order predecessor entry. False with *begin set when there is none.
  bool PrevEntry(Path& path, bool on_entry, bool* begin) {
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

  // The path to the leaf gap before the first (after the last) entry.
  bool Edge(bool first, Path* path) {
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

  // ---- insert ----

  bool InsertEntry(Path& path, Entry u) {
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
  bool RotateLeft(Path& path, int level, int r, const Entry& u) {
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

  // ---- duplicates ----

  // Adds a record position to the value of the path's entry.
  bool AddDuplicate(const PathLevel& level, int32_t position) {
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
  class ChainEdit {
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
  void ShiftSlot(uint8_t* d, int count, int removed, bool last, int32_t carry) {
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
  void UnshiftSlots(ChainEdit& edit, int32_t s, int32_t value, int removed, int32_t last, int32_t last_link0) {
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
  bool RemoveDuplicate(const PathLevel& level, const Entry& e, int32_t position) {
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

  // ---- delete ----

  bool DeleteEntry(Path& path) {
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

  bool FreeTreePage(int32_t page) {
    ScopedCachePage h;
    if (!cache.GetPage(&id, kPageIndex, page, *h)) return false;
    return F.FreePage(*h);
  }

  // Refills the underfull page `a` at path[level] from a neighbour under the
  // same parent, or merges the two.
  bool Balance(Path& path, int level, Node& a) {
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

  int32_t fn = kFnIdxSearch;  // the function number of the operation's work errors
  IdxFile& F;
  cIdxIdKey& id;
  cIdxCache& cache;
  const IdxKeyDescriptor desc;
  const int k;
  const int L;
  const int n;
  const int n2;
};

// ---- the read cursor ----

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
