// TDataSet: navigation, bookmarks and searches.
#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/TDataSet.h"

// BOF is set only after the fetches, because the fetched rows may change it; on error it is still
// set and the data sources still hear deDataSetChange before the exception passes on.
void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    FBOF = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FBOF = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    FEOF = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FEOF = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

int32_t TDataSet::MoveBy(int32_t Distance) {
  CheckBrowseMode();
  int32_t moved = 0;
  DoBeforeScroll();
  // Nothing moves when already at EOF going forward or at BOF going back; a Distance of 0 also
  // moves nothing, yet the scroll events still fire.
  if ((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF)) {
    FBOF = false;
    FEOF = false;
    int32_t scrolled = 0;  // rows the buffers moved (for the data links)
    try {
      while (Distance > 0) {
        if (FActiveRecord < FRecordCount - 1) {
          ++FActiveRecord;
        } else {
          // Taken before the fetch, since GetNextRecord may add a row to a ring that is not full.
          // Example: 3 buffers all filled, active row 2, Next fetches, scrolled becomes -1 and the
          // active row stays 2.
          const bool full = FRecordCount >= FBufferCount;
          if (!GetNextRecord()) {
            FEOF = true;
            break;
          }
          if (full) --scrolled;
          FActiveRecord = FRecordCount - 1;
        }
        --Distance;
        ++moved;
      }
      while (Distance < 0) {
        if (FActiveRecord > 0) {
          --FActiveRecord;
        } else {
          const bool full = FRecordCount >= FBufferCount;
          if (!GetPriorRecord()) {
            FBOF = true;
            break;
          }
          if (full) ++scrolled;
          FActiveRecord = 0;
        }
        ++Distance;
        --moved;
      }
    } catch (...) {
      // The links hear how far the rows shifted even when a fetch raises, so their rows stay
      // aligned.
      DataEvent(deDataSetScroll, scrolled);
      throw;
    }
    DataEvent(deDataSetScroll, scrolled);
  }
  DoAfterScroll();
  return moved;
}

// ---- Bookmarks ----

bool TDataSet::BookmarkAvailable() {
  // Only a buffer holding a fetched record (bfCurrent) has a bookmark; an inserted row has none.
  return (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && !IsEmpty() &&
         GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
  if (!BookmarkAvailable()) return {};
  TBookmark bookmark(static_cast<size_t>(FBookmarkSize));
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  if (Bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(Bookmark.data());
  // rmExact raises "Datensatz nicht gefunden" when the record is gone; rmCenter puts it in the
  // middle row.
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}
