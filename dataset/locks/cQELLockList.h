// The record locks the dataset layer holds in this module, counted per
// record: a record locked twice (by two datasets on the same file, or twice
// by one) is locked once in the engine and released in the engine when the
// last holder lets it go. Between processes the engine's record locks hold
// (IdxLockRec, IdxUnlockRec through the module's entry table).
//
// A record is identified by the file number of its file's header record and
// the bytes of its main key (key 1) in the record. Each lock taken gets a
// lock number of the list (1, 2, ... never given twice while the list
// exists); a holder releases by that number.
//
// One list per module, shared by all record access objects: each one calls
// LockLockList when it is made and UnLockLockList when it goes; the list
// exists while any does. Used on the module's one calling thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/lists/cList.h"

// One locked record.
class cQELLocks : public cUrLstElement {
 public:
  cQELLocks(int32_t FileNo, int32_t LockNo, std::vector<uint8_t> Buf, int32_t HdrFileNo, int32_t KeyPos,
            int32_t KeyLen);

  // By file ident, then by lock number.
  int compare(const cUrLstElement* SecEle) const override;

  // Whether it is the record of that header file number whose main key
  // (KeyLen bytes at KeyPos) holds the same bytes as Buf.
  bool IsRecord(int32_t HdrFileNo, int32_t KeyPos, int32_t KeyLen, const uint8_t* Buf) const;

  int32_t FileNo() const { return FFileNo; }  // engine file ident the lock was taken with
  int32_t LockNo() const { return FLockNo; }
  const std::vector<uint8_t>& Buf() const { return FBuf; }  // copy of the record
  int32_t HdrFileNo() const { return FHdrFileNo; }
  int32_t Len() const { return static_cast<int32_t>(FBuf.size()); }
  int32_t KeyPos() const { return FKeyPos; }
  int32_t KeyLen() const { return FKeyLen; }
  int32_t LockCount() const { return FLockCount; }  // holders, from 1
  void SetLockCount(int32_t count) { FLockCount = count; }

 private:
  int32_t FFileNo;
  int32_t FLockNo;
  std::vector<uint8_t> FBuf;
  int32_t FHdrFileNo;
  int32_t FKeyPos;
  int32_t FKeyLen;
  int32_t FLockCount = 1;
};

class cQELLockList : public cList {
 public:
  // The module's list; nullptr while no record access object holds it.
  static cQELLockList* getInstance();
  // One holder more (the first makes the list) / one less (the last frees
  // it, with whatever locks it still counts).
  static void LockLockList();
  static void UnLockLockList();

  cQELLockList();
  ~cQELLockList() override;

  // Locks the record in Buf (RecLen bytes; its main key KeyLen bytes at
  // KeyPos) of engine file FileNo for the engine task hVornixs:
  //   - held already (same HdrFileNo and main key): one holder more,
  //     lockCount = the new count, its lock number; the engine is not asked;
  //   - else the engine's IdxLockRec; a refusal gives -1 (lockCount -1);
  //     success gives a new lock number with lockCount 1 and keeps a copy of
  //     the record.
  // A buffer or key outside the record (no buffer, RecLen < 1, KeyLen < 1,
  // KeyPos < 0, KeyPos + KeyLen > RecLen) gives -1 without an engine call.
  int32_t LockRecordExt(int32_t hVornixs, int32_t FileNo, int32_t& lockCount, int32_t KeyLen, int32_t KeyPos,
                        int32_t RecLen, int32_t hdrFileNo, const void* Buf);
  int32_t LockRecord(int32_t hVornixs, int32_t FileNo, int32_t KeyLen, int32_t KeyPos, int32_t RecLen,
                     int32_t hdrFileNo, const void* Buf);

  // One holder less of lock LockNo: -1 for an unknown number. At the last
  // holder the engine's IdxUnlockRec is called with this call's task and
  // file ident and the kept record, the lock is dropped, and the engine's
  // result is answered (0 when it released the record).
  int32_t UnLockRecord(int32_t hVornixs, int32_t FileNo, int32_t LockNo);

  // The lock of that number, nullptr when none.
  cQELLocks* FindLock(int32_t LockNo) const;
  // The last lock number given (0 before the first).
  int32_t LastLockNo() const { return FLockNo; }

 private:
  int32_t FLockNo = 0;
};
