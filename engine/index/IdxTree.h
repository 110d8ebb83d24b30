// The B-tree of one key of an index file: the class that IdxFile's tree
// operations (FindKey, Start, Next, Prev, Insert, Delete) work through.
// Private to engine/index/; nothing outside this folder includes it. The
// bytes of every page are tabled in IdxFormat.h; this header states what
// the code keeps true of them.
//
// THE FILES
//   IdxPageCodec.cpp  a B-tree page read (checked, in place) and written
//                     (whole, or with one entry put in, taken out or set)
//   IdxDupChain.cpp   the duplicate chains of secondary keys: slots, the
//                     search for a free slot, a position added or removed
//   IdxTreeEdit.cpp   insertion with split and leaf rotation, deletion with
//                     rebalancing; IdxFile::Insert and IdxFile::Delete
//   IdxCursor.cpp     the descent from the root and the read cursor's steps;
//                     IdxFile::FindKey, Start, Next and Prev
//
// WHAT A TREE HOLDS
// Key k has one tree, whose root the header names (keys[k - 1].root). A
// value (the key bytes cut or padded to the key's length L, then normalised:
// Normalize) has one entry in it. Values ascend strictly within a page and
// in order (CompareKeyBytes), and every leaf lies at the same depth. A page
// other than the root holds n..2n entries, the root 0..2n (n and 2n from the
// key descriptor). An entry holds the smallest record position of its
// value; the others, ascending and all greater, lie in its duplicate chain:
// slots of up to 10 positions, every slot but the last full, the first
// slot's first link naming the chain's last slot and every other slot's the
// slot before it. Key 1 is unique: its entries have no chain.
//
// WHO WRITES, AND WHEN
// Of the tree's operations only IdxFile::Insert and IdxFile::Delete change
// pages (besides them, a rebuild writes empty trees, IdxFile.cpp, and a
// put-back restores pages from the journal, IdxRecovery.cpp). They run in a
// write transaction, after cIdxIdKey::BeginModification (the modify flag
// set, the change's journal begun), and change pages in the task's page
// cache; the transaction's end writes the changed pages, then the header. A
// B-tree page is always written whole (Store: 2048 bytes built on the stack,
// by Write from a decoded Node, or by WriteInserted, WriteErased and
// WriteFields from a PageView's bytes); a duplicate slot is written alone
// (WriteSlot, 50 bytes) or shifted in place in its cached page (ChainEdit).
// New pages come from IdxFile::NewPage and freed ones go to
// IdxFile::FreePage; a new root and the first duplicate page with free
// slots are header values (MarkHeaderDirty). Every change steps the
// identity's structure version, which voids the cursors' paths.
//
// READS AND CHECKS
// Every page is read through the page cache and checked before use. A
// B-tree page is checked once for as long as its cached bytes stay
// unchanged (entry count against 2n, child positions inside the file and
// none to itself, values ascending): the NodeChecked mark kept with the
// cached page says so, and any write to the page drops it. A slot is
// checked at every read (its count), and its links and order wherever a
// walk follows the chain. Descents stop after kMaxDepth levels and chain
// walks after the most slots the file can hold. A damaged file gives work
// error 28 with the operation's function number (fn) and a report
// (Damaged), never a crash or an endless loop.
//
// THE CURSOR (IdxFile::Cursor)
// It keeps the value and record position it last returned, and the path of
// pages to them, which holds only while the identity's structure version is
// the one it was taken at. After any change (this task's, or another's
// found at a transaction's start) the path is found again by value and
// position (IdxCursorOps::EnsurePath). A record that is gone leaves the
// cursor in the gap where it stood. On key 1, a record that moved (a
// variable-length record that grew beyond its slot is appended at the data
// file's end) is still the one the cursor stood on, so that a scan does not
// return it twice. Every step must move the way it was asked to: a damaged
// tree cannot make a scan endless.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/text/text.h"
#include "engine/cache/cCacheList.h"
#include "engine/cache/cIdxCache.h"
#include "engine/cache/cIdxCachePage.h"
#include "engine/index/IdxFile.h"
#include "engine/index/IdxFormat.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/keys/KeyDescriptor.h"
#include "engine/keys/KeyHelpers.h"

class IdxTree;

namespace idx {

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

// An entry of a B-tree page, decoded.
struct Entry {
  EntryKey key;
  int32_t right = 0;
  int32_t dup = 0;
  int32_t pos = 0;
};

// A B-tree page decoded, to change and write (IdxTree::Read, Write).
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
  const uint8_t* At(int i) const { return d_ + kEntriesOffset + i * size_; }
  void Set(int32_t page, const uint8_t* d, int key_length) {
    page_ = page;
    d_ = d;
    m_ = GetUInt16LE(d);
    L_ = key_length;
    size_ = EntrySize(key_length);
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

// A duplicate slot, decoded.
struct Slot {
  int32_t pos = 0;    // slot position
  int32_t link0 = 0;  // first slot: the chain's last slot; others: the previous slot
  int32_t next = 0;
  uint16_t count = 0;
  std::array<int32_t, kDupPositionsPerSlot> p{};
};

// One record position inside a value: the entry's own (slot 0) or a slot's.
struct ValuePos {
  int32_t slot = 0;
  int index = 0;
  int32_t pos = 0;
};

}  // namespace idx

// The operations on the tree of one key, for one call of IdxFile (made anew
// for each: it holds no state of its own but the function number).
class IdxTree {
 public:
  using PathLevel = IdxFile::PathLevel;
  using Path = std::vector<PathLevel>;
  using Entry = idx::Entry;
  using Node = idx::Node;
  using PageView = idx::PageView;
  using Slot = idx::Slot;
  using ValuePos = idx::ValuePos;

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

  // Work error 28 (fn) and a report naming the damage; false.
  bool Damaged(const AnsiString& what);

  // ---- B-tree pages (IdxPageCodec.cpp) ----

  // A checked B-tree page, read in place from the cached page's bytes: the
  // checks run once while the page is cached and unchanged (a mark kept with
  // the page), and a search reads only the entries it compares. The view
  // pins the page for as long as it holds it.
  bool View(int32_t page, PageView* out);
  // A copy of the checked entries of a B-tree page, to change and write.
  bool Read(int32_t page, Node* node);
  // Checks the bytes of a B-tree page: entry count, child positions inside
  // the file, ascending values.
  bool Check(int32_t page, const uint8_t* d);
  // The whole page from a node (at most 2n entries).
  bool Write(const Node& node);
  // The changes a page takes most often, made on its bytes: the page is
  // encoded from the checked view's entries without decoding them, into the
  // bytes Write gives for the changed entries.
  //
  // The entry e put in at place r (0..m).
  bool WriteInserted(const PageView& v, int r, const Entry& e);
  // The entry at place i (0..m-1) taken out.
  bool WriteErased(const PageView& v, int i);
  // The record fields of the entry at place i (0..m-1) set.
  bool WriteFields(const PageView& v, int i, int32_t dup, int32_t pos);

  uint8_t* EntryBytes(uint8_t* d, int i) const { return d + idx::kEntriesOffset + i * idx::EntrySize(L); }
  void EncodeEntry(const Entry& e, uint8_t* p) const;
  // The view's entries [from, to) to place `at` of d.
  void CopyEntries(const PageView& v, int from, int to, uint8_t* d, int at) const;
  // The bytes of a whole B-tree page into the cache.
  bool Store(int32_t page, const uint8_t* d);

  // The entry a path level stands on (index 1..m), and its record fields set.
  bool EntryAt(const PathLevel& level, Entry* e);
  bool SetEntryFields(const PathLevel& level, int32_t dup, int32_t pos);

  // ---- duplicate chains (IdxDupChain.cpp) ----

  // Whether s is a slot position: the offset of a slot in a page inside the
  // file.
  bool ValidSlot(int32_t s) const;
  static int32_t SlotPage(int32_t s) { return s - 1 - (s - 1) % idx::kPageSize; }
  static int32_t SlotOffset(int32_t s) { return (s - 1) % idx::kPageSize; }
  static bool SlotOffsetValid(int32_t offset) {
    return offset >= idx::kDupSlotsOffset && (offset - idx::kDupSlotsOffset) % idx::kDupSlotSize == 0 &&
           (offset - idx::kDupSlotsOffset) / idx::kDupSlotSize < idx::kDupSlotsPerPage;
  }
  // The duplicate page of slot s into the handle, which keeps it when it
  // holds that page already: a walk over the slots of one page looks it up
  // once.
  bool SlotPageIn(int32_t s, cIdxCachePage& h);
  // A slot of a chain (count 1..10); the second form reads it through a
  // handle a walk keeps.
  bool ReadSlot(int32_t s, Slot* slot);
  bool ReadSlot(int32_t s, Slot* slot, cIdxCachePage& h);
  // The slot's 50 bytes (all zero for a count of 0, which frees it).
  bool WriteSlot(const Slot& slot);
  // The most slots a chain can have in a file of this size.
  int64_t MaxChainSlots() const;
  // Every slot of a chain from its first, checked for links and order.
  bool ChainSlots(int32_t first, int32_t own, std::vector<Slot>* slots);
  // Every position of a value in order: its own, then the chain's.
  bool ValuePositions(const Entry& e, std::vector<ValuePos>* out);
  // A free slot (count 0), from the header's first duplicate page with free
  // slots on; a new duplicate page when none is left. 0 on failure. Pages
  // the identity knows to be full are stepped over unread (the result and
  // every change are those of reading them).
  int32_t TakeFreeSlot();
  // A page the chain of duplicate pages leads to, before a slot of it is
  // taken: none of the pages the header names for something else, links
  // to other pages only, a sequence number, and free slots that are zeros
  // (a B-tree page read as a duplicate page fails this).
  bool UsableDupPage(int32_t page, const uint8_t* d);
  // The sequence number of a duplicate page (INT32_MAX when unreadable).
  int32_t PageSequence(int32_t page);
  // Adds a record position to the value of the path's entry (work error 28
  // when the value holds it already).
  bool AddDuplicate(const PathLevel& level, int32_t position);
  // Removes a record position from a value that has a chain (work error 21
  // when the value does not hold it).
  bool RemoveDuplicate(const PathLevel& level, const Entry& e, int32_t position);

  // ---- tree edits (IdxTreeEdit.cpp) ----

  // Puts the entry u into the leaf gap at the path's end; a full page
  // rotates (a leaf) or splits, up to a new root.
  bool InsertEntry(Path& path, Entry u);
  // Takes out the entry at the path's end; an underfull page is refilled
  // from a neighbour or merged with it, up to the root, and an empty root
  // with a child gives way to that child.
  bool DeleteEntry(Path& path);

  // ---- search and steps (IdxCursor.cpp) ----

  // From the root to the value: on the entry (found), or on the leaf with
  // the index of the last entry below the value (not found).
  bool Descend(AnsiStringView v, Path* path, bool* found);
  // The in-order successor entry of the path's entry (on_entry) or leaf gap.
  // False with *end set when there is none.
  bool NextEntry(Path& path, bool on_entry, bool* end);
  // The in-order predecessor entry. False with *begin set when there is none.
  bool PrevEntry(Path& path, bool on_entry, bool* begin);
  // The path to the leaf gap before the first (after the last) entry.
  bool Edge(bool first, Path* path);

  int32_t fn = kFnIdxSearch;  // the function number of the operation's work errors
  IdxFile& F;
  cIdxIdKey& id;
  cIdxCache& cache;
  const IdxKeyDescriptor desc;
  const int k;
  const int L;
  const int n;
  const int n2;

 private:
  class KeepPages;
  class ChainEdit;

  // Duplicate chains.
  bool AppendDuplicate(const Entry& e, int32_t position, bool* appended);
  void ShiftSlot(uint8_t* d, int count, int removed, bool last, int32_t carry);
  void UnshiftSlots(ChainEdit& edit, int32_t s, int32_t value, int removed, int32_t last, int32_t last_link0);
  // Tree edits.
  bool RotateLeft(Path& path, int level, int r, const Entry& u);
  bool FreeTreePage(int32_t page);
  bool Balance(Path& path, int level, Node& a);
};

// Inline: the read of a page that every step of a descent and of the cursor
// takes; a call per level cost reads some 3 per cent more instructions.
inline bool IdxTree::View(int32_t page, PageView* out) {
  out->Reset();
  if (!cache.GetPage(&id, kPageIndex, page, out->handle_)) return false;
  cCacheSeite& cached = *out->handle_.Seite();
  const uint8_t* d = out->handle_.Bytes();
  // typeid: cheaper than a dynamic_cast, and NodeChecked has no subclass.
  const cPageForm* form = cached.CurrentForm();
  using idx::NodeChecked;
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
