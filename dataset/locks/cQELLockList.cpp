/*
 * The module's lock list lives in plain globals counted by holders. LockLockList makes a fresh
 * list for the first holder and registers a module-end release once; UnLockLockList frees the list
 * with the last holder. LockRecordExt first looks for a held lock with the same record length,
 * header file number and key bytes, and only counts it up. Otherwise it asks the engine and keeps
 * a copy of the record, which UnLockRecord hands back to the engine when the count reaches zero.
 */
#include "dataset/locks/cQELLockList.h"

#include <cstring>

#include "dataset/engine/VornixEntries.h"
#include "platform/module_end.h"

namespace {

// The module's list and its holders; plain values, valid at every static
// object's construction and destruction.
cQELLockList* g_instance = nullptr;
int32_t g_holders = 0;
bool g_releaseRegistered = false;

void ReleaseAtModuleEnd() {
  delete g_instance;
  g_instance = nullptr;
  // The holder count is reset too, so a late UnLockLockList after the release finds zero and does
  // nothing.
  g_holders = 0;
}

}  // namespace

cQELLocks::cQELLocks(int32_t FileNo, int32_t LockNo, std::vector<uint8_t> Buf, int32_t HdrFileNo, int32_t KeyPos,
                     int32_t KeyLen)
    : FFileNo(FileNo), FLockNo(LockNo), FBuf(std::move(Buf)), FHdrFileNo(HdrFileNo), FKeyPos(KeyPos), FKeyLen(KeyLen) {}

int cQELLocks::compare(const cUrLstElement* SecEle) const {
  const auto* other = static_cast<const cQELLocks*>(SecEle);
  if (FFileNo != other->FFileNo) return FFileNo < other->FFileNo ? -1 : 1;
  if (FLockNo != other->FLockNo) return FLockNo < other->FLockNo ? -1 : 1;
  return 0;
}

bool cQELLocks::IsRecord(int32_t HdrFileNo, int32_t KeyPos, int32_t KeyLen, const uint8_t* Buf) const {
  return HdrFileNo == FHdrFileNo && KeyPos == FKeyPos && KeyLen == FKeyLen &&
         std::memcmp(FBuf.data() + KeyPos, Buf + KeyPos, static_cast<size_t>(KeyLen)) == 0;
}

cQELLockList* cQELLockList::getInstance() { return g_instance; }

void cQELLockList::LockLockList() {
  if (g_holders++ == 0) {
    // The first holder always gets a new, empty list, with lock numbers counted again from 1.
    delete g_instance;
    g_instance = new cQELLockList();
    if (!g_releaseRegistered) {
      g_releaseRegistered = true;
      platform::AtModuleEnd(&ReleaseAtModuleEnd);
    }
  }
}

void cQELLockList::UnLockLockList() {
  // Releases beyond zero are ignored, so the holder count never goes negative.
  if (g_holders == 0) return;
  if (--g_holders == 0) {
    delete g_instance;
    g_instance = nullptr;
  }
}

cQELLockList::cQELLockList() : cList(true) {}

cQELLockList::~cQELLockList() { Clear(); }

int32_t cQELLockList::LockRecordExt(int32_t hVornixs, int32_t FileNo, int32_t& lockCount, int32_t KeyLen,
                                    int32_t KeyPos, int32_t RecLen, int32_t hdrFileNo, const void* Buf) {
  lockCount = -1;
  // Example: with RecLen 100 and KeyLen 10, KeyPos 0 to 90 is accepted; KeyPos 91 would reach past
  // the record and gives -1.
  if (Buf == nullptr || RecLen < 1 || KeyLen < 1 || KeyPos < 0 || KeyPos > RecLen - KeyLen) return -1;
  const auto* record = static_cast<const uint8_t*>(Buf);

  for (int32_t i = 0; i < Count(); ++i) {
    cQELLocks* lock = ItemAs<cQELLocks>(i);
    // The length is checked first, so IsRecord compares only against a kept copy of the same size.
    if (lock->Len() == RecLen && lock->IsRecord(hdrFileNo, KeyPos, KeyLen, record)) {
      lock->SetLockCount(lock->LockCount() + 1);
      lockCount = lock->LockCount();
      return lock->LockNo();
    }
  }

  // The engine locks a copy, and that same vector is moved into the lock, so the unlock later
  // passes the bytes that were locked even if the caller's buffer has changed.
  std::vector<uint8_t> copy(record, record + RecLen);
  if (vorx::IdxLockRec(hVornixs, FileNo, copy.data()) != idxResOk) return -1;
  // The number is taken only after the engine has agreed, so a refusal uses up no lock number.
  const int32_t lockNo = ++FLockNo;
  Add(new cQELLocks(FileNo, lockNo, std::move(copy), hdrFileNo, KeyPos, KeyLen));
  lockCount = 1;
  return lockNo;
}

int32_t cQELLockList::LockRecord(int32_t hVornixs, int32_t FileNo, int32_t KeyLen, int32_t KeyPos, int32_t RecLen,
                                 int32_t hdrFileNo, const void* Buf) {
  int32_t lockCount = 0;
  // The new holder count is dropped; only the lock number or -1 is answered.
  return LockRecordExt(hVornixs, FileNo, lockCount, KeyLen, KeyPos, RecLen, hdrFileNo, Buf);
}

int32_t cQELLockList::UnLockRecord(int32_t hVornixs, int32_t FileNo, int32_t LockNo) {
  for (int32_t i = 0; i < Count(); ++i) {
    cQELLocks* lock = ItemAs<cQELLocks>(i);
    if (lock->LockNo() != LockNo) continue;
    lock->SetLockCount(lock->LockCount() - 1);
    if (lock->LockCount() > 0) return 0;
    // The record is copied out before Delete frees the lock, because the engine call after it
    // still needs the bytes.
    std::vector<uint8_t> record = lock->Buf();
    Delete(i);
    return vorx::IdxUnlockRec(hVornixs, FileNo, record.data());
  }
  return -1;
}

cQELLocks* cQELLockList::FindLock(int32_t LockNo) const {
  for (int32_t i = 0; i < Count(); ++i) {
    cQELLocks* lock = ItemAs<cQELLocks>(i);
    if (lock->LockNo() == LockNo) return lock;
  }
  return nullptr;
}
