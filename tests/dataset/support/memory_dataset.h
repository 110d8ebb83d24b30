// An in-memory dataset over the framework base, for testing the framework
// alone: records in a list in the order they were added (an insert goes
// before the cursor's record), a bookmark is the record's id, the cursor an
// index into the list. Every call of the record-buffer protocol is written
// to a journal, so tests see where the framework put the cursor before it
// fetched, edited, posted or deleted.
//
// Record buffer: per data field one "has a value" byte and its native
// buffer (DataSize bytes), then the calculated part (CalcFieldsSize), then
// the bookmark flag (1 byte) and the record id (int32).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataset/framework/TDataSet.h"

namespace qeltest {

class MemoryDataSet : public TDataSet {
 public:
  // The field definitions of the dataset (made into default fields unless
  // the test adds fields of its own).
  explicit MemoryDataSet(std::vector<TFieldDef> defs);
  ~MemoryDataSet() override;

  // Adds records before opening or while browsing (values by field index,
  // an unassigned variant leaves a field without value). Answers its id.
  int32_t AddRow(const std::vector<Variant>& values);
  int32_t RowCount() const { return static_cast<int32_t>(FRows.size()); }
  // The value of field index Field of row Row (ids in list order).
  Variant RowValue(int32_t Row, int32_t Field) const;
  int32_t RowId(int32_t Row) const { return FRows.at(static_cast<size_t>(Row)).id; }

  // The protocol calls so far ("First", "Last", "Set 3", "Goto 3",
  // "Get next", "Edit 3", "Post edit 3", "Post insert", "Delete 3",
  // "Cancel", "Refresh", "Add"), and clearing it.
  std::vector<std::string> journal;
  void ClearJournal() { journal.clear(); }

  // The record id in a buffer of the ring (-1 for none), the buffer the
  // cursor is on (-1 unknown), and Resync made public.
  int32_t BufferId(int32_t Index) const;
  int32_t CursorBuffer() const { return CurrentRecordIndex(); }
  void ResyncNow(TResyncMode Mode) { Resync(Mode); }
  // The row the cursor is on (-1 before the first, RowCount() after the last).
  int32_t CursorRow() const { return FCursor; }
  // Makes InternalEdit, InternalPost or InternalDelete fail once with an
  // EDatabaseError (tests of the error handlers).
  int32_t failEdits = 0;
  int32_t failPosts = 0;
  int32_t failDeletes = 0;

  // Searches from the first/last row or the cursor for a row whose first
  // field equals findValue.
  Variant findValue;

  bool GetFieldData(TField* Field, void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  int32_t GetRecNo() override;
  void SetRecNo(int32_t Value) override;
  int32_t GetRecordCount() override;
  bool Locate(const String& KeyFields, const std::vector<Variant>& KeyValues, uint32_t Options) override;
  Variant Lookup(const String& KeyFields, const std::vector<Variant>& KeyValues, const String& ResultFields) override;
  bool GetCurrentRecord(uint8_t* Buffer) override;

 protected:
  uint8_t* AllocRecordBuffer() override;
  void FreeRecordBuffer(uint8_t*& Buffer) override;
  TGetResult GetRecord(uint8_t* Buffer, TGetMode GetMode, bool DoCheck) override;
  int32_t GetRecordSize() override { return FDataSize; }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return FOpen; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(uint8_t* Buffer) override;
  void InternalGotoBookmark(const uint8_t* Bookmark) override;
  TBookmarkFlag GetBookmarkFlag(uint8_t* Buffer) override;
  void SetBookmarkFlag(uint8_t* Buffer, TBookmarkFlag Value) override;
  void GetBookmarkData(uint8_t* Buffer, uint8_t* Data) override;
  void SetBookmarkData(uint8_t* Buffer, const uint8_t* Data) override;
  void InternalInitRecord(uint8_t* Buffer) override;
  void InternalAddRecord(uint8_t* Buffer, bool Append) override;
  void InternalDelete() override;
  void InternalPost() override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalRefresh() override;
  void ClearCalcFields(uint8_t* Buffer) override;
  bool FindRecord(bool Restart, bool GoForward) override;

 private:
  struct Row {
    int32_t id;
    std::vector<uint8_t> data;  // the data part of a record buffer
  };

  uint8_t* StateBuffer();
  int32_t FieldOffset(int32_t FieldNo) const;
  int32_t IndexOfId(int32_t Id) const;
  bool Accepts(int32_t Index);
  void Note(const std::string& text) { journal.push_back(text); }
  // The row id kept in a record buffer after its info byte: not aligned,
  // so read and written byte by byte.
  uint8_t* IdBytes(uint8_t* Buffer) const { return Buffer + FInfoOffset + 1; }
  int32_t IdOf(uint8_t* Buffer) const;
  void SetIdOf(uint8_t* Buffer, int32_t Id) const;

  std::vector<TFieldDef> FDefs;
  std::vector<Row> FRows;
  int32_t FNextId = 1;
  int32_t FCursor = -1;  // index into FRows; -1 before the first, size after the last
  bool FOpen = false;
  int32_t FDataSize = 0;
  int32_t FInfoOffset = 0;
  int32_t FBufferSize = 0;
};

}  // namespace qeltest
