// TQELTable: ranges, boosts, the engine's command queue and the master link.
#include <algorithm>

#include "dataset/errors/TQELDataSetException.h"
#include "dataset/framework/TField.h"
#include "dataset/table/TQELTable.h"

namespace {

// Switches the engine's command queue of the main handle on for a scope.
class CommandQueueScope {
 public:
  // The queue is switched on in the constructor and off in the destructor, where exceptions are
  // swallowed because a throwing destructor during unwinding would terminate the program.
  explicit CommandQueueScope(TQELDB& DB) : FDB(DB) { FDB.setUseCommandQueue(true); }
  ~CommandQueueScope() {
    try {
      FDB.setUseCommandQueue(false);
    } catch (...) {
    }
  }
  // Copying is deleted so that no second object switches the same queue off.
  CommandQueueScope(const CommandQueueScope&) = delete;
  CommandQueueScope& operator=(const CommandQueueScope&) = delete;

 private:
  TQELDB& FDB;
};

}  // namespace

// ---- Ranges ----

void TQELTable::SetRange(const KeyValues& StartValues, const KeyValues& EndValues) {
  // A pending edit is posted before the key buffers change.
  CheckBrowseMode();
  SetKeyFields(kiRangeStart, StartValues);
  SetKeyFields(kiRangeEnd, EndValues);
  // ApplyRange moves to the first record only when the range actually changed.
  ApplyRange();
}

void TQELTable::SetRangeAndReadFirst(const KeyValues& StartValues, const KeyValues& EndValues) {
  CheckBrowseMode();
  {
    // Only setting the keys and the range runs with the queue on. The scope closes the queue
    // before First.
    CommandQueueScope queue(*QELTable());
    SetKeyFields(kiRangeStart, StartValues);
    SetKeyFields(kiRangeEnd, EndValues);
    SetCursorRange();
  }
  // First is called even when the range was already current, unlike in ApplyRange.
  First();
}

bool TQELTable::ApplyRange() {
  CheckBrowseMode();
  bool changed;
  {
    CommandQueueScope queue(*QELTable());
    changed = SetCursorRange();
  }
  if (changed) First();
  return changed;
}

// Applies the range buffers to the engine unless they are the current range
// already. A bound whose buffer was not edited stays open (0 or 255 bytes).
bool TQELTable::SetCursorRange() {
  const TKeyBuffer& start = KeyBuffer(kiRangeStart);
  const TKeyBuffer& end = KeyBuffer(kiRangeEnd);
  // If both buffers match the applied range, there is no engine call and the result is false.
  if (start.SameAs(KeyBuffer(kiCurRangeStart)) && end.SameAs(KeyBuffer(kiCurRangeEnd))) return false;
  const std::vector<uint8_t> startKey = KeyBytesOf(start);
  const std::vector<uint8_t> endKey = KeyBytesOf(end);
  // A bound whose buffer was not edited passes null, so that side stays open.
  DoSetRange(start.Modified ? startKey.data() : nullptr, start.FieldCount, end.Modified ? endKey.data() : nullptr,
             end.FieldCount);
  // The buffers are stored as current only after DoSetRange returns, so a failing call keeps the
  // old current range for the next comparison.
  KeyBuffer(kiCurRangeStart) = start;
  KeyBuffer(kiCurRangeEnd) = end;
  return true;
}

void TQELTable::CancelRange() {
  CheckBrowseMode();
  DoBeforeScroll();
  UpdateCursorPos();
  ResetCursorRange();
}

void TQELTable::ResetCursorRange() {
  // With neither current bound edited and no engine range, the method returns without a resync or
  // scroll event.
  if (!KeyBuffer(kiCurRangeStart).Modified && !KeyBuffer(kiCurRangeEnd).Modified && !QELTable()->HasRange()) return;
  DoResetRange();
  // The current bounds go back to open start and end, so the next SetCursorRange compares against
  // no range.
  InitKeyBuffer(KeyBuffer(kiCurRangeStart), ksStart);
  InitKeyBuffer(KeyBuffer(kiCurRangeEnd), ksEnd);
  QELTable()->setCheckCmdQueueErr(false);
  Resync(0);
  DoAfterScroll();
}

// ---- Boosts ----

void TQELTable::StartBoostExt(const KeyValues& StartValues, const KeyValues& EndValues, TBurstType burstType) {
  // FBoosted stays false if setting the keys or the engine call raises, so EndBoost then skips the
  // engine.
  FBoosted = false;
  SetKeyFields(kiBoostStart, StartValues);
  SetKeyFields(kiBoostEnd, EndValues);
  if (burstType != btNone) {
    const TKeyBuffer& start = KeyBuffer(kiBoostStart);
    const TKeyBuffer& end = KeyBuffer(kiBoostEnd);
    const std::vector<uint8_t> startKey = KeyBytesOf(start);
    const std::vector<uint8_t> endKey = KeyBytesOf(end);
    std::vector<int32_t> fieldMap;
    // The field map lists the index field numbers in key order.
    for (int32_t i = 0; i < IndexFieldCount(); ++i) fieldMap.push_back(IndexFieldNo(i));
    // A bound with FieldCount 0 uses all index fields, e.g. 3 on a three-field key.
    const int32_t startCount = start.FieldCount > 0 ? start.FieldCount : IndexFieldCount();
    const int32_t endCount = end.FieldCount > 0 ? end.FieldCount : IndexFieldCount();
    // The engine answers the number of records read ahead: only a negative
    // answer is an error.
    const int32_t result = QELTable()->StartBoost(true, StartKey(), true, endKey.data(), endCount, true,
                                                  startKey.data(), startCount, fieldMap.data(), burstType);
    if (result < 0) RaiseDBError(result, u"StartBoost");
  }
  // With btNone only the keys are stored, yet the boost still counts as started, so EndBoost calls
  // the engine.
  FBoosted = true;
}

void TQELTable::StartBoost(const KeyValues& StartValues, const KeyValues& EndValues) {
  StartBoostExt(StartValues, EndValues, btNormal);
}

void TQELTable::SetBoostedRangeExt(const KeyValues& StartValues, const KeyValues& EndValues, TBurstType burstType) {
  {
    // The boost starts with the queue on. SetRange runs after the scope has switched the queue
    // off.
    CommandQueueScope queue(*QELTable());
    StartBoostExt(StartValues, EndValues, burstType);
  }
  SetRange(StartValues, EndValues);
}

void TQELTable::SetBoostedRange(const KeyValues& StartValues, const KeyValues& EndValues) {
  SetBoostedRangeExt(StartValues, EndValues, btNormal);
}

void TQELTable::EndBoost() {
  // Without a started boost there is nothing to end, so a second call does nothing.
  if (!FBoosted) return;
  QELTable()->EndBoost();
  FBoosted = false;
}

// ---- The command queue ----

void TQELTable::setUseCommandQueue(bool flag) { QELTable()->setUseCommandQueue(flag); }

void TQELTable::setCheckCmdQueueErr(bool flag) { QELTable()->setCheckCmdQueueErr(flag); }

void TQELTable::setUseCommandQueueExt(bool useCmdQueue, bool checkCmdQueueErr) {
  // Switching on sets the error check only when the engine accepts. The engine's answer is not
  // returned.
  if (useCmdQueue) {
    if (QELTable()->setUseCommandQueue(true) == 0) QELTable()->setCheckCmdQueueErr(checkCmdQueueErr);
    return;
  }
  // Switching off sets the error check first and swallows any failure, so the queue is still
  // switched off.
  try {
    QELTable()->setCheckCmdQueueErr(checkCmdQueueErr);
  } catch (...) {
  }
  QELTable()->setUseCommandQueue(false);
}

void TQELTable::flushCommandQueue() { QELTable()->flushCommandQueue(); }

// ---- The master link ----

void TQELTable::SetMasterKeyFields(TKeyBuffer& Buffer) {
  // The buffer starts as an open start bound, counts as edited, and takes the master fields'
  // values for the leading index fields. For example, 2 master fields on a three-field key give
  // FieldCount 2.
  EditKeyBufferWith(Buffer, [&] {
    InitKeyBuffer(Buffer, ksStart);
    Buffer.Modified = true;
    const std::vector<TField*>& master = FMasterLink.Fields();
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(master.size()), IndexFieldCount());
    for (int32_t i = 0; i < count; ++i) GetIndexField(i)->SetValue(master[static_cast<size_t>(i)]->Value());
    Buffer.FieldCount = static_cast<int16_t>(count);
  });
}

void TQELTable::MasterChanged() {
  if (!Active()) return;
  CheckBrowseMode();
  SetMasterKeyFields(KeyBuffer(kiRangeStart));
  // With the end bound equal to the start, the range holds exactly the records whose leading key
  // fields match the master.
  KeyBuffer(kiRangeEnd) = KeyBuffer(kiRangeStart);
  ApplyRange();
}

void TQELTable::MasterDisabled() {
  // An inactive table has no range to cancel.
  if (Active()) CancelRange();
}

void TQELTable::DoApplyMasterRange() {
  // Without an active link or link fields, the range is left as it is.
  if (!FMasterLink.Active() || FMasterLink.Fields().empty()) return;
  SetMasterKeyFields(KeyBuffer(kiRangeStart));
  KeyBuffer(kiRangeEnd) = KeyBuffer(kiRangeStart);
  // Unlike MasterChanged, this makes no browse check and does not move to First; only the engine
  // range is set.
  SetCursorRange();
}
