/*
 * A doubly linked list from FFirst to FLast with a cursor, FCurrent, which First, Last, Next and
 * Find set, DeleteCurrent uses and insertion after the current node reads. Data of positive size
 * is copied into a malloc block owned by the node, while size 0 stores the caller's pointer. In
 * FDisposeMode 1 the data are KettObject instances that compare, visit and dispose of themselves.
 */
#include "engine/containers/KettList.h"

#include <cstdlib>
#include <cstring>

KettList::~KettList() { Clear(); }

void KettList::Done() { Clear(); }

bool KettList::HasEqual(const void* data, int32_t size) const {
  for (KettNode* n = FFirst; n != nullptr; n = n->next)
    if (IsEqual(n->data, data, size)) return true;
  return false;
}

// A unique list returns nullptr for data equal to a node's data.
KettNode* KettList::MakeNode(void* data, int32_t size) {
  if (FUnique && HasEqual(data, size)) return nullptr;
  auto* node = new KettNode();
  node->size = size;
  if (size > 0) {
    node->data = std::malloc(static_cast<size_t>(size));
    std::memcpy(node->data, data, static_cast<size_t>(size));
  } else {
    node->data = data;
  }
  return node;
}

// A null `after` links the node at the front.
void KettList::LinkAfter(KettNode* after, KettNode* node) {
  node->prev = after;
  node->next = after != nullptr ? after->next : FFirst;
  if (node->next != nullptr) node->next->prev = node;
  else FLast = node;
  if (after != nullptr) after->next = node;
  else FFirst = node;
  ++FCount;
}

KettNode* KettList::Insert(void* data, int32_t size, int mode) {
  KettNode* after = nullptr;
  switch (mode) {
    case kKettFront: after = nullptr; break;
    case kKettEnd: after = FLast; break;
    case kKettAfterCurrent: after = FCurrent; break;
    // Inserts before the first node greater than data, so the new node follows any equal ones.
    // Only mode 1 compares greater; otherwise the node goes to the end.
    case kKettSorted: {
      KettNode* greater = FFirst;
      while (greater != nullptr && !IsGreater(greater->data, data)) greater = greater->next;
      after = greater != nullptr ? greater->prev : FLast;
      // In a sorted list an equal item can only be the node just before the place found.
      if (FUnique && after != nullptr && IsEqual(after->data, data, size)) return nullptr;
      break;
    }
    default: return nullptr;
  }
  KettNode* node = MakeNode(data, size);
  if (node == nullptr) return nullptr;
  LinkAfter(after, node);
  return node;
}

void KettList::DisposeItem(void* data, int32_t size) {
  if (FDisposeMode == 1) {
    auto* object = static_cast<KettObject*>(data);
    if (object != nullptr) {
      object->Done();
      delete object;
    }
    return;
  }
  // Only data copied by the node (positive size) are freed, and only while the list owns its data.
  if (size > 0 && FOwnsData) std::free(data);
}

bool KettList::IsGreater(const void* item, const void* data) const {
  if (FDisposeMode == 1) return static_cast<const KettObject*>(item)->IsGreater(data);
  return false;
}

bool KettList::IsEqual(const void* item, const void* data, int32_t size) const {
  if (FDisposeMode == 1) return static_cast<const KettObject*>(item)->IsEqual(data, size);
  if (size > 0) return std::memcmp(item, data, static_cast<size_t>(size)) == 0;
  // Size 0 items are pointers and are compared as pointers.
  return item == data;
}

void KettList::ForEach(KettSearch& search) {
  // Visits stop once search.found is set; only KettObject data are visited.
  for (KettNode* n = FFirst; n != nullptr && !search.found; n = n->next)
    if (FDisposeMode == 1) static_cast<KettObject*>(n->data)->Visit(search);
}

void* KettList::Find(const void* data, int32_t size) {
  for (KettNode* n = FFirst; n != nullptr; n = n->next) {
    if (IsEqual(n->data, data, size)) {
      FCurrent = n;
      return n->data;
    }
  }
  return nullptr;
}

void* KettList::First() {
  FCurrent = FFirst;
  return Current();
}

void* KettList::Last() {
  FCurrent = FLast;
  return Current();
}

void* KettList::Next() {
  if (FCurrent != nullptr) FCurrent = FCurrent->next;
  return Current();
}

void KettList::DeleteCurrent() {
  KettNode* node = FCurrent;
  if (node == nullptr) return;
  // The cursor moves to the next node first, so deleting while walking with Next goes on from
  // there.
  FCurrent = node->next;
  DeleteNode(node);
}

void KettList::DeleteNode(KettNode* node) {
  if (node == nullptr) return;
  if (node->prev != nullptr) node->prev->next = node->next;
  else FFirst = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  else FLast = node->prev;
  if (FCurrent == node) FCurrent = nullptr;
  if (FNotifyOnDelete) DisposeItem(node->data, node->size);
  else if (node->size > 0 && FOwnsData) std::free(node->data);
  delete node;
  --FCount;
}

void KettList::Clear() {
  while (FFirst != nullptr) DeleteNode(FFirst);
  FCurrent = nullptr;
  FCount = 0;
  // Clear restores the default flags, so owning and uniqueness must be set again after it.
  FOwnsData = true;
  FUnique = false;
}
