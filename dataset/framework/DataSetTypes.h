// The small types of the dataset framework: states, fetch modes and results,
// bookmark flags, data events, resync modes, field kinds, blob stream modes
// and error actions. Their names are the platform framework's, so the
// dataset layer's code reads as it was written.
#pragma once

#include <cstdint>
#include <vector>

// What a dataset is doing; the state decides which record buffer its fields
// read and write (TDataSet::GetActiveRecordBuffer in the derived datasets).
enum TDataSetState : uint8_t {
  dsInactive,      // closed
  dsBrowse,        // open, reading
  dsEdit,          // editing the active record
  dsInsert,        // editing a new record
  dsSetKey,        // editing a key buffer (keyed datasets)
  dsCalcFields,    // computing calculated fields (of CalcBuffer)
  dsFilter,        // testing a record against OnFilterRecord
  dsNewValue,      // fields show the new value (not used by this layer's datasets)
  dsOldValue,      // fields show the old value (refused by this layer's datasets)
  dsCurValue,      // fields show the value on disk (not used)
  dsBlockRead,     // block reading without data events
  dsInternalCalc,  // computing internally calculated fields
  dsOpening,       // between the open and its completion
};

// What GetRecord is asked for: the cursor's record, the next or the prior.
enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
// What GetRecord answers: a record, none before the first, none after the
// last, or an error (no current record).
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };

// What a record buffer holds: a record of the cursor (bfCurrent), the place
// before the first record (bfBOF), after the last (bfEOF), or a new record
// that is being inserted (bfInserted).
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

// A bookmark as the framework hands it out: the dataset's bookmark bytes
// (BookmarkSize of them). An empty bookmark stands for none.
using TBookmark = std::vector<uint8_t>;

// Notifications a dataset sends to its data sources and their links.
enum TDataEvent : uint8_t {
  deFieldChange,       // info: the field whose value changed
  deRecordChange,      // info: the field, or none for the whole record
  deDataSetChange,     // the buffers were filled anew
  deDataSetScroll,     // info: the distance the buffers moved
  deLayoutChange,      // fields were added, removed or changed
  deUpdateRecord,      // the links are asked to write their edits
  deUpdateState,       // the state changed
  deCheckBrowseMode,   // a change of record is coming
  dePropertyChange,    // a property of the field definitions changed
  deFieldListChange,   // the field list changed
  deFocusControl,      // info: the field whose control should get focus
  deParentScroll,      // a master moved (nested datasets)
  deConnectChange,     // the dataset's connection changed
};

// How Resync fetches the buffers again: rmExact refetches the cursor's
// record exactly (raising when it is gone), rmCenter places it in the middle
// of the buffers instead of at its old row.
using TResyncMode = uint8_t;
constexpr TResyncMode rmExact = 1u << 0;
constexpr TResyncMode rmCenter = 1u << 1;

// Where a field's value comes from.
enum TFieldKind : uint8_t {
  fkData,          // stored in the record (FieldNo above 0)
  fkCalculated,    // computed by OnCalcFields into the calculated part of a buffer
  fkLookup,        // looked up in another dataset
  fkInternalCalc,  // computed by the dataset itself
};

// Options of Locate (a set, one bit per option): texts compared without
// regard to case; the last value a prefix of its field.
constexpr uint32_t loCaseInsensitive = 1u << 0;
constexpr uint32_t loPartialKey = 1u << 1;

// How a blob stream is opened.
enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

// What an error handler of Edit, Post or Delete decides: fail (the
// exception goes on), abort silently, or retry the operation.
enum TDataAction : uint8_t { daFail, daAbort, daRetry };
