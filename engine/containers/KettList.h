// The engine's chained list.
//
// A doubly linked list of untyped items with a current node. A node either
// owns a copy of the caller's bytes (size above 0) or holds the caller's
// pointer (size 0 or below). Derived lists give the order and the equality of
// their items by overriding IsGreater and IsEqual; lists of item objects (the
// filter ranges, saved filters and table windows of the record files) set the
// dispose mode to 1, and their items derive from KettObject, which compares
// and visits itself.
#pragma once

#include <cstdint>

// The search record passed to the items by ForEach.
struct KettSearch {
  bool found = false;
  virtual ~KettSearch() = default;
};

// Base of item objects (dispose mode 1). The list destroys them with their node.
class KettObject {
 public:
  virtual ~KettObject() = default;
  virtual void Done() {}
  // Sorted insertion puts a new item before the first item greater than it;
  // the base answers false, so sorted insertion appends.
  virtual bool IsGreater(const void* /*data*/) const { return false; }
  virtual bool IsEqual(const void* data, int32_t /*size*/) const { return data == this; }
  virtual void Visit(KettSearch& /*search*/) {}
};

struct KettNode {
  KettNode* next = nullptr;
  KettNode* prev = nullptr;
  void* data = nullptr;
  int32_t size = 0;
};

// Insert modes.
enum KettInsertMode : int { kKettFront = 0, kKettEnd = 1, kKettAfterCurrent = 2, kKettSorted = 3 };

class KettList {
 public:
  KettList() = default;
  virtual ~KettList();
  KettList(const KettList&) = delete;
  KettList& operator=(const KettList&) = delete;

  // Virtual operations in their slot order.
  virtual void Done();
  // Inserts data (a copy of size bytes when size > 0) by mode; answers the
  // new node, nullptr when refused (unique list, equal item present).
  virtual KettNode* Insert(void* data, int32_t size, int mode);
  // Frees a copied block (size > 0 and owns data), or destroys an item
  // object in dispose mode 1.
  virtual void DisposeItem(void* data, int32_t size);
  virtual bool IsGreater(const void* item, const void* data) const;
  // The base compares size bytes when size > 0, else the pointers; in dispose
  // mode 1 the item object decides.
  virtual bool IsEqual(const void* item, const void* data, int32_t size) const;
  // Offers the search record to each item object from the first until the
  // record's found flag is set.
  virtual void ForEach(KettSearch& search);

  // A new node (not linked), or nullptr when unique is set and an equal item exists.
  KettNode* MakeNode(void* data, int32_t size);
  KettNode* Append(void* data) { return Insert(data, FDefaultSize, kKettEnd); }
  // The first item that IsEqual accepts; it becomes current.
  void* Find(const void* data, int32_t size);
  void* First();
  void* Last();
  void* Next();
  void* Current() const { return FCurrent != nullptr ? FCurrent->data : nullptr; }
  // Deletes the current node; the following node becomes current.
  void DeleteCurrent();
  void DeleteNode(KettNode* node);
  // Deletes every node; owns data becomes 1 and unique 0.
  void Clear();

  int32_t Count() const { return FCount; }
  KettNode* FirstNode() const { return FFirst; }

  bool FOwnsData = true;
  bool FUnique = false;
  uint8_t FDisposeMode = 0;
  bool FNotifyOnDelete = true;
  int32_t FDefaultSize = 0;

 private:
  bool HasEqual(const void* data, int32_t size) const;
  void LinkAfter(KettNode* after, KettNode* node);  // after == nullptr: at the front

  KettNode* FFirst = nullptr;
  KettNode* FLast = nullptr;
  KettNode* FCurrent = nullptr;
  int32_t FCount = 0;
};
