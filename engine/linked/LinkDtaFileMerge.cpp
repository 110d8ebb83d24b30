// LinkDtaFile: the merged starts, reads and walks over both parts.
//
// Each part keeps its own cursor on the started key. A merged read takes
// the next record of each part that needs one (through the part's own read
// loop, so the part's filter applies), then picks between the two waiting
// records by the started key in the index's normalised form: forwards the
// smaller, backwards the larger. Equal main keys (key 1) are one record:
// the local one is taken and the shared one skipped. Equal values of
// another key are two records: forwards the shared one comes first,
// backwards the local one (the exact reverse). A shared record whose main
// key the local part holds is dropped while another key than key 1 is
// started.
//
// The walks (counts, table window, absolute read) collect the index entries
// of the range from each part (without reading records, except the shared
// ones whose main key must be looked up in the local part) and merge them
// with the same rules.
//
// Each step runs in a transaction of its part alone; the two parts never
// hold transactions at the same time. The parts usually carry the same file
// number, and the machine-wide lock table of a single workstation guards
// transactions by file number: a transaction of the local part begun inside
// one of the shared part would wait for itself.
#include "engine/filters/cTableWindow.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/KeyHelpers.h"
#include "engine/linked/LinkDtaFile.h"

// ---- preparing ----

void LinkDtaFile::ReadBothNext() {
  FShared.state = kReadNext;
  FLocalPart.state = FLocalOpen ? kReadNext : kExhausted;
}

void LinkDtaFile::PrepareStart(int key) {
  FShadow = key != 1 && FLocalOpen;
  ReadBothNext();
  FLastReadFromShared = false;
  FDirection = 0;
  FRecLen = GetRecLength();
  FShared.buffer.assign(static_cast<size_t>(FRecLen), '\0');
  FLocalPart.buffer.assign(static_cast<size_t>(FRecLen), '\0');
  const IdxKeyDescriptor& d = KeyData(key);
  FKey = key;
  FKeyOffset = d.offset;
  FKeyLength = d.length;
  FKeyKind = d.kind;
}

AnsiString LinkDtaFile::StartedValue(const AnsiString& record) const {
  return NormalizeKey(CopyBytes0(record.data(), FKeyOffset, FKeyLength), FKeyKind);
}

bool LinkDtaFile::HiddenByLocal(const void* shared_record) {
  const ErrorPair pair = GetErrorPair(FTask);
  const AnsiString main_key = KeyBytes(1, shared_record);
  bool found = false;
  {
    ScopedShowFlag quiet(FTask, false);
    FLocal->RunTransaction(false, "LinkDtaFile.ReadNext",
                           [&](cTransActionData&, bool&) { found = FLocal->FindKey(1, main_key) >= 0; });
  }
  // The search's own error is not kept.
  SetErrorPair(FTask, pair);
  return found;
}

// ---- starts ----

bool LinkDtaFile::StartBoth(const void* buffer, int key, int mode) {
  if (!CheckOpen(kFnDtaStart)) return false;
  if (key < 1 || key > MaxKeys()) {
    // Neither part reads on from where it was; the range error is raised.
    FShared.state = kExhausted;
    FLocalPart.state = kExhausted;
    if (FLocalOpen) FLocal->ResetPosition();
    RequireKey(key);
  }
  PrepareStart(key);
  // Each part's own start (the shared part's is DataFile's, not this
  // class's merged one).
  auto start = [&](DataFile* part, int how) {
    ScopedShowFlag quiet(FTask, false);
    const bool ok = part->DataFile::StartKey(buffer, key, how);
    SetErrorSilently(FTask, 0, 0);
    return ok;
  };
  bool shared_ok = start(this, mode);
  bool local_ok = FLocalOpen && start(FLocal.get(), mode);
  if (mode == kStartEqual && (shared_ok || local_ok)) {
    // One part holds the key: the other goes on after it, so that merged
    // reading continues there with both parts.
    if (!shared_ok) shared_ok = start(this, kStartGreater);
    if (FLocalOpen && !local_ok) local_ok = start(FLocal.get(), kStartGreater);
  }
  if (!shared_ok) FShared.state = kExhausted;
  if (!local_ok) FLocalPart.state = kExhausted;
  if (!shared_ok && !local_ok) {
    SetFileError(FTask, DataName(), false, kWeEndOfFile, kFnDtaStart);
    return false;
  }
  return true;
}

bool LinkDtaFile::StartGroesser(const void* buffer, int key) { return StartBoth(buffer, key, kStartGreater); }

bool LinkDtaFile::StartGleich(const void* buffer, int key) { return StartBoth(buffer, key, kStartEqual); }

bool LinkDtaFile::StartGroeGleich(const void* buffer, int key) { return StartBoth(buffer, key, kStartGreaterEqual); }

// ---- merged reading ----

bool LinkDtaFile::MergedRead(void* buffer, int32_t* position, bool forward, bool ascending_within_key,
                             int32_t function) {
  if (!CheckOpen(function)) return false;
  for (;;) {
    // 1. Each part that needs one reads its next record that passes its filter.
    for (Part* p : {&FShared, &FLocalPart}) {
      if (p->state != kReadNext) continue;
      if (!p->shared && !FLocalOpen) {
        p->state = kExhausted;
        continue;
      }
      const bool ok =
          forward ? p->file->DataFile::ReadNextInTransaction(p->buffer.data(), &p->position)
                  : p->file->DataFile::ReadPrevInTransaction(p->buffer.data(), ascending_within_key, &p->position);
      p->state = ok ? kWaiting : kExhausted;
      if (!ok) {
        // The end of a part; any other failure (a lock not had) is the read's.
        if (PeekWorkError(FTask) != kWeEndOfFile && PeekWorkError(FTask) != 0) return false;
        SetErrorSilently(FTask, 0, 0);
      }
    }
    // 2. Pick.
    Part* taken = nullptr;
    if (FShared.state == kWaiting && FLocalPart.state == kWaiting) {
      const AnsiString s = StartedValue(FShared.buffer), l = StartedValue(FLocalPart.buffer);
      if (s == l) {
        if (FKey == 1) {
          taken = &FLocalPart;
          FShared.state = kReadNext;  // the shared record of that main key is skipped
        } else {
          taken = forward ? &FShared : &FLocalPart;
        }
      } else {
        taken = (s < l) == forward ? &FShared : &FLocalPart;
      }
    } else if (FShared.state == kWaiting) {
      taken = &FShared;
    } else if (FLocalPart.state == kWaiting) {
      taken = &FLocalPart;
    }
    if (taken == nullptr) {
      SetFileError(FTask, DataName(), false, kWeEndOfFile, function);
      return false;
    }
    // 3. Deliver; 4. a shared record with a local version is hidden.
    taken->state = kReadNext;
    if (taken->shared && FShadow && HiddenByLocal(taken->buffer.data())) continue;
    std::copy(taken->buffer.begin(), taken->buffer.end(), static_cast<char*>(buffer));
    if (position != nullptr) *position = taken->position;
    FLastReadFromShared = taken->shared;
    return true;
  }
}

bool LinkDtaFile::ReadNext(void* buffer, int32_t* position) {
  if (FKey == 0) return DataFile::ReadNext(buffer, position);
  // Turning round: every part goes on from its own cursor.
  if (FDirection == -1) ReadBothNext();
  FDirection = 1;
  return MergedRead(buffer, position, true, false, kFnDtaNext);
}

bool LinkDtaFile::ReadPrev(void* buffer, bool ascending_within_key, int32_t* position) {
  if (FKey == 0) return DataFile::ReadPrev(buffer, ascending_within_key, position);
  if (FDirection == 1) ReadBothNext();
  FDirection = -1;
  return MergedRead(buffer, position, false, ascending_within_key, kFnDtaPrev);
}

// ---- merged walks ----

bool LinkDtaFile::CollectRange(DataFile* part, bool shared, int key, const AnsiString& start, const AnsiString& bound,
                               const char* place, std::vector<Collected>* out) {
  bool started = false;
  part->RunTransaction(
      false, place,
      [&](cTransActionData&, bool&) {
        AnsiString record;
        started = part->WalkRange(key, start, bound, [&](int32_t pos) {
          Collected c;
          c.position = pos;
          c.key = part->CursorValue();
          if (shared && FShadow) {
            record.assign(static_cast<size_t>(part->RecLength()), '\0');
            if (!part->ReadAtPosition(pos, record.data())) return false;
            c.main_key = part->KeyBytes(1, record.data());
          }
          out->push_back(std::move(c));
          return true;
        });
      },
      true);
  SetErrorSilently(FTask, 0, 0);
  return started;
}

bool LinkDtaFile::MergedEntries(int key, const AnsiString& start, const AnsiString& bound, const char* place,
                                std::vector<WalkEntry>* out) {
  std::vector<Collected> shared, local;
  const bool shared_ok = CollectRange(this, true, key, start, bound, place, &shared);
  const bool local_ok = FLocalOpen && CollectRange(FLocal.get(), false, key, start, bound, place, &local);
  if (!shared_ok && !local_ok) return false;
  // Shared records with a local version drop out (another key than key 1).
  if (FShadow && !shared.empty()) {
    FLocal->RunTransaction(
        false, place,
        [&](cTransActionData&, bool&) {
          ScopedShowFlag quiet(FTask, false);
          for (Collected& c : shared) {
            c.hidden = FLocal->FindKey(1, c.main_key) >= 0;
            SetErrorSilently(FTask, 0, 0);
          }
        },
        true);
    SetErrorSilently(FTask, 0, 0);
  }
  size_t i = 0, j = 0;
  auto skip_hidden = [&] {
    while (i < shared.size() && shared[i].hidden) ++i;
  };
  for (skip_hidden(); i < shared.size() || j < local.size(); skip_hidden()) {
    if (i < shared.size() && j < local.size()) {
      const Collected& s = shared[i];
      const Collected& l = local[j];
      if (s.key == l.key) {
        if (key == 1) {
          out->push_back(WalkEntry{false, l.position, l.key});
          ++i;
          ++j;
        } else {
          out->push_back(WalkEntry{true, s.position, s.key});
          ++i;
        }
      } else if (s.key < l.key) {
        out->push_back(WalkEntry{true, s.position, s.key});
        ++i;
      } else {
        out->push_back(WalkEntry{false, l.position, l.key});
        ++j;
      }
    } else if (i < shared.size()) {
      out->push_back(WalkEntry{true, shared[i].position, shared[i].key});
      ++i;
    } else {
      out->push_back(WalkEntry{false, local[j].position, local[j].key});
      ++j;
    }
  }
  return true;
}

int32_t LinkDtaFile::GetRecCount() {
  if (!FLocalOpen) return DataFile::GetRecCount();
  if (!CheckOpen(kFnDtaCount)) return -100;
  PrepareStart(1);
  std::vector<WalkEntry> merged;
  if (!MergedEntries(1, AnsiString(static_cast<size_t>(FKeyLength), '\0'),
                     AnsiString(static_cast<size_t>(FKeyLength), '\xFF'), "cLinkDtaFile.GetExtRecCount", &merged))
    return -100;
  return static_cast<int32_t>(merged.size());
}

int32_t LinkDtaFile::GetRecCountInRange(int key, const void* start_buffer, const void* end_key, int32_t position,
                                        int32_t* ordinal) {
  if (!FLocalOpen) return DataFile::GetRecCountInRange(key, start_buffer, end_key, position, ordinal);
  if (ordinal != nullptr) *ordinal = -1;
  if (!CheckOpen(kFnDtaCount)) return 0;
  if (key < 1 || key > MaxKeys()) return 0;
  PrepareStart(key);
  std::vector<WalkEntry> merged;
  if (!MergedEntries(key, KeyBytes(key, start_buffer), RangeEndBound(end_key, FKeyLength, FKeyKind),
                     "cLinkDtaFile.GetExtRecCount", &merged))
    return 0;
  if (ordinal != nullptr) {
    *ordinal = 0;
    if (position != -1) {
      // Up to and including the first entry at that position (all of them
      // when none is).
      *ordinal = static_cast<int32_t>(merged.size());
      for (size_t i = 0; i < merged.size(); ++i)
        if (merged[i].position == position) {
          *ordinal = static_cast<int32_t>(i + 1);
          break;
        }
    }
  }
  return static_cast<int32_t>(merged.size());
}

int32_t LinkDtaFile::ExtTableInitFunc(int key, void* buffer, const void* current_key, const void* end_key,
                                      int32_t capacity, int32_t* current_ordinal, int32_t* top_ordinal) {
  if (!FLocalOpen)
    return DataFile::ExtTableInitFunc(key, buffer, current_key, end_key, capacity, current_ordinal, top_ordinal);
  if (capacity < 1) return -100;
  if (!CheckOpen(kFnDtaRange)) return 0;
  if (key < 1 || key > MaxKeys()) return 0;
  PrepareStart(key);
  std::vector<WalkEntry> merged;
  if (!MergedEntries(key, KeyBytes(key, buffer), RangeEndBound(end_key, FKeyLength, FKeyKind),
                     "LinkDtaFile.ExtTableInitFunc", &merged))
    return 0;
  AnsiString target;
  if (current_key != nullptr) target = NormalizeKey(CopyBytes0(current_key, 0, FKeyLength), FKeyKind);
  cTableWindow window(capacity, target);
  int32_t count = 0;
  for (const WalkEntry& e : merged) window.Offer(++count, e.key, e.position, e.shared);
  int32_t current = 0;
  const cTableWindow::Entry* top = window.Choose(count, &current);
  if (current_ordinal != nullptr) *current_ordinal = current;
  if (top_ordinal != nullptr) *top_ordinal = top != nullptr ? top->ordinal : 0;
  if (top != nullptr) {
    // The top record comes from the part its entry came from.
    DataFile* part = top->shared ? static_cast<DataFile*>(this) : FLocal.get();
    bool read = false;
    part->RunTransaction(false, "LinkDtaFile.ExtTableInitFunc",
                         [&](cTransActionData&, bool&) { read = part->ReadAtPosition(top->position, buffer); });
    if (read) FLastReadFromShared = top->shared;
  }
  TakeWorkError(FTask);
  return count;
}

bool LinkDtaFile::ReadNextAbsolute(int key, int32_t n, void* buffer, int32_t* position) {
  if (!FLocalOpen) return DataFile::ReadNextAbsolute(key, n, buffer, position);
  if (!CheckOpen(kFnDtaAbsolute)) return false;
  if (key < 1 || key > MaxKeys()) {
    SetFileError(FTask, DataName(), false, kWeKeyNotStarted, kFnDtaAbsolute);
    return false;
  }
  PrepareStart(key);
  std::vector<WalkEntry> merged;
  const AnsiString open_end(static_cast<size_t>(FKeyLength), '\xFF');
  const size_t index = n < 1 ? 0 : static_cast<size_t>(n) - 1;
  if (!MergedEntries(key, KeyBytes(key, buffer), open_end, "LinkDtaFile.ReadNextAbsolute", &merged) ||
      index >= merged.size()) {
    FShared.state = FLocalPart.state = kExhausted;
    SetFileError(FTask, DataName(), false, kWeEndOfFile, kFnDtaAbsolute);
    return false;
  }
  // Reading goes on at the n-th merged entry: its part's cursor is put on
  // it (its record read and tested against the part's filter as a read
  // would), the other part's cursor just before its next entry in the
  // merged order.
  const WalkEntry target = merged[index];
  const AnsiString raw = FKeyKind == kaNumerisch ? ReverseKey(target.key) : target.key;
  Part& own = target.shared ? FShared : FLocalPart;
  Part& other = target.shared ? FLocalPart : FShared;
  own.state = kExhausted;
  own.file->RunTransaction(false, "LinkDtaFile.ReadNextAbsolute", [&](cTransActionData&, bool&) {
    DataFile* f = own.file;
    f->ResetFilterBounds();
    if (!f->IdxFile::Start(key, raw, kStartGreaterEqual)) return;
    for (;;) {
      const int32_t pos = f->IdxFile::Next(false);
      if (pos < 0 || f->CursorValue() != target.key) return;
      if (pos == target.position) break;
    }
    own.position = target.position;
    if (!f->ReadAtPosition(target.position, own.buffer.data())) return;
    bool stop = false;
    const bool passes = f->RecordPassesFilters(own.buffer.data(), true, &stop);
    own.state = passes ? kWaiting : stop ? kExhausted : kReadNext;
  });
  SetErrorSilently(FTask, 0, 0);
  other.state = kExhausted;
  if (other.shared || FLocalOpen) {
    // Equal values of another key come shared part first; an equal main key
    // is one record.
    const int mode = target.shared && key != 1 ? kStartGreaterEqual : kStartGreater;
    other.file->RunTransaction(false, "LinkDtaFile.ReadNextAbsolute", [&](cTransActionData&, bool&) {
      other.file->ResetFilterBounds();
      if (other.file->IdxFile::Start(key, raw, mode)) other.state = kReadNext;
    });
    SetErrorSilently(FTask, 0, 0);
  }
  FDirection = 1;
  return MergedRead(buffer, position, true, false, kFnDtaAbsolute);
}
