// Data sources and data links: how other objects follow a dataset.
//
// A TDataSource stands between one dataset and any number of data links.
// The dataset sends its data events (DataSetTypes.h) to its sources, each
// source to its links. A link is told when the dataset opens or closes
// (ActiveChanged), when the buffers were filled anew (DataSetChanged), when
// they moved (DataSetScrolled), when a record or a field changed
// (RecordChanged), when it is asked to write its pending edit (UpdateData),
// and when a change of record is coming (CheckBrowseMode).
//
// A link can ask for more record buffers (SetBufferCount): the dataset keeps
// at least the largest count any link of its sources asks for. The link
// then sees a window of the ring: RecordCount rows, of which ActiveRecord is
// the dataset's active one. SetActiveRecord makes another row of the window
// the dataset's active row for a moment (to read its fields), as grids do.
//
// TMasterDataLink is the link of a detail dataset to its master: it keeps
// the master's fields named in FieldNames and calls OnMasterChange when the
// master moves to another record or one of those fields changes, and
// OnMasterDisable when the master closes (or the link loses its fields).
// Keyed datasets apply a range from it.
//
// Lifetime: a source removes itself from its dataset when it is destroyed,
// a link from its source; a dataset that is destroyed first leaves its
// sources without dataset. Single caller thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/text/text.h"
#include "dataset/framework/DataSetTypes.h"

class TDataSet;
class TDataLink;
class TField;

class TDataSource {
 public:
  explicit TDataSource(TDataSet* DataSet = nullptr);
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  // Follows another dataset (nullptr: none). Setting a dataset that is
  // linked to this source (its master chain leads back here) raises
  // "Zirkuläre Datenverbindungen sind nicht erlaubt".
  void SetDataSet(TDataSet* DataSet);
  // Whether DataSet follows this source, directly or through its masters.
  bool IsLinkedTo(TDataSet* DataSet) const;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // The dataset's state as the links see it: dsInactive without dataset or
  // while disabled.
  TDataSetState State() const { return FState; }

  // A field or record changed (the field, or nullptr), or the buffers moved.
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&)> OnUpdateData;

  // ---- For the dataset ----

  void DataEvent(TDataEvent Event, intptr_t Info);
  // The largest buffer count its active links want (0 without).
  int32_t WantedBufferCount() const;
  // The ring moved under the links' windows by Delta rows.
  void AdjustFirstRecord(int32_t Delta);
  // The dataset is being destroyed.
  void DataSetGone();

 private:
  friend class TDataLink;

  void UpdateState();
  void AddDataLink(TDataLink* Link);
  void RemoveDataLink(TDataLink* Link);

  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  TDataSetState FState = dsInactive;
  std::vector<TDataLink*> FDataLinks;
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* Source);
  // The source's dataset (nullptr without).
  TDataSet* DataSet() const;
  // The source is enabled and its dataset open.
  bool Active() const { return FActive; }
  // The dataset is in edit or insert state (and the link may change it).
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }

  // Rows the link wants (default 1).
  int32_t BufferCount() const { return FBufferCount; }
  void SetBufferCount(int32_t Value);
  // Rows of the window filled, and the active one within it.
  int32_t RecordCount() const;
  int32_t ActiveRecord() const;
  void SetActiveRecord(int32_t Value);

  // Puts the dataset into edit mode; answers Editing.
  bool Edit();
  // Writes this link's pending edit (UpdateData) now.
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int32_t Distance) {
    (void)Distance;
    DataSetChanged();
  }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* Field) { (void)Field; }
  virtual void UpdateData() {}

 private:
  friend class TDataSource;

  void DataEvent(TDataEvent Event, intptr_t Info);
  void UpdateState();
  void SetActive(bool Value);
  void SetEditing(bool Value);
  void UpdateRange();

  TDataSource* FDataSource = nullptr;
  int32_t FBufferCount = 1;
  int32_t FFirstRecord = 0;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};

class TMasterDataLink : public TDataLink {
 public:
  // Detail is the dataset that follows the master.
  explicit TMasterDataLink(TDataSet* Detail) : FDetail(Detail) {}

  TDataSet* Detail() const { return FDetail; }
  // The master's fields the detail follows (names joined by ";").
  const String& FieldNames() const { return FFieldNames; }
  void SetFieldNames(const String& Value);
  // The master's fields of FieldNames (empty while the link is not active).
  const std::vector<TField*>& Fields() const { return FFields; }

  std::function<void(TMasterDataLink&)> OnMasterChange;
  std::function<void(TMasterDataLink&)> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* Field) override;

 private:
  TDataSet* FDetail;
  String FFieldNames;
  std::vector<TField*> FFields;
};
