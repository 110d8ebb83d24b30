// TQELTable: the keyed dataset that programs create (TQELDataSet made
// concrete). It searches records by the values of the current key's fields,
// limits itself to key ranges the engine filters, follows a master dataset,
// deletes in bulk through a second handle of its file, stores streams in part
// records (TQELTableBlobs.cpp) and clones itself.
//
// KEY BUFFERS (TKeyBuffer.h). SetKey/EditKey edit the lookup buffer,
// SetRangeStart/SetRangeEnd (cleared) and EditRangeStart/EditRangeEnd (kept)
// the range bounds: the table goes into the set-key state, the index fields
// are assigned there, Post keeps the buffer and Cancel restores it. Key
// values given as lists (FindKey, SetRange ...) go to the index fields by
// position; fewer values than key fields search or range on the leading
// fields only.
//
// SEARCHES answer whether a record was found and never raise for a miss:
//   FindKey      the first record whose key equals the values (a G key
//                compares upper-cased; a filtered table passes over
//                rejected records of the equal key)
//   FindNearest  the first record at or above the values (exclusive lookup
//                buffer: above); above every key: the last record, true
//   FindSmaller  the last record below the values (in the engine's key
//                order: an N key compares its bytes from the last)
//
// RANGES are engine ranges on the current key (TQELDB::SetRange); records,
// RecordCount and RecNo keep to them. CancelRange on a table without range
// does nothing (no resync). The master link ranges the detail over as many
// leading key fields as it has master fields.
//
// BOOSTS (StartBoost, SetBoostedRange, EndBoost) ask the engine to read a
// key range ahead; a negative engine answer raises, a count is success, and
// the burst type btNone asks nothing.
//
// BULK DELETES go through the second handle of the file (TurboDelete*,
// engine command queue on meanwhile). FastDelete deletes by key 1 without
// reading and only when key 1 is the current key.
//
// Errors: the framework's messages raise EDatabaseError ("Es ist momentan
// kein Index aktiv", "Feldindex außerhalb des gültigen Bereichs", "Zugriff
// auf Indexfeld '%s' nicht möglich", "Ungültige Feldgröße", "Zirkuläre
// Datenverbindungen sind nicht erlaubt"); engine results of ranges and boosts
// raise TQELDataSetException (TQELDataSet.h, ERRORS).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/streams/TStream.h"
#include "dataset/framework/TDataSource.h"
#include "dataset/table/TQELDataSet.h"

class cQELDataBaseEntry;

class TQELTable : public TQELDataSet {
 public:
  using KeyValues = std::vector<Variant>;

  TQELTable();
  ~TQELTable() override;

  // ---- Properties ----

  // The database (alias file) whose tables it opens: refused while open;
  // stored without trailing blanks; a non-empty name sets the folder kind
  // TAPDatabase, under which the table file and its header file are the
  // alias entry's (default database component when the name is empty).
  const String& Database() const { return FDatabase; }
  void SetDatabase(const String& Value);
  String MakeOpenDBName(bool ExceptIfEmpty) override;

  // The master: its source and fields (names joined by ";"). A source linked
  // to this table raises "Zirkuläre Datenverbindungen sind nicht erlaubt".
  TDataSource* MasterSource() const { return FMasterLink.DataSource(); }
  void SetMasterSource(TDataSource* Value);
  const String& MasterFields() const { return FMasterLink.FieldNames(); }
  void SetMasterFields(const String& Value) { FMasterLink.SetFieldNames(Value); }
  TDataSource* GetDataSource() override { return FMasterLink.DataSource(); }

  // Fired after open, close, scroll, post, cancel, delete and refresh
  // (exceptions of the handler are swallowed).
  std::function<void(TQELTable&)> OnShowRecNo;
  bool Boosted() const { return FBoosted; }

  // The field of the current key's field Index.
  TField* GetIndexField(int32_t Index);
  void SetIndexField(int32_t Index, TField* Value);

  // ---- Key entry ----

  void SetKey();
  void EditKey();
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  // Fills a key buffer from values (see KEY BUFFERS).
  void SetKeyFields(TKeyIndex KeyIndex, const KeyValues& Values);

  // ---- Searches ----

  bool FindKey(const KeyValues& Values);
  bool FindNearest(const KeyValues& Values);
  bool FindSmaller(const KeyValues& Values);
  // FindKey reading by key 1 ahead; without values the lookup buffer as it is.
  bool PrefetchKey(const KeyValues& Values);
  bool PrefetchKey();
  // Searches the raw key bytes (the concatenated stored values of the key
  // fields, at least the key's length; bytes beyond the record are ignored).
  bool FindKeyByBuffer(const uint8_t* keyBuffer, int32_t bufLen);
  bool GotoKey();
  bool GotoSmaller();
  // Answer whether a record is current (FindNearest above every key: the
  // last record, true).
  virtual bool GotoNearest();
  bool GotoGreater();
  // Searches the record whose index fields hold the texts of Table's index
  // fields at the same positions.
  bool GotoSameRecord(TQELTable& Table);

  // ---- Ranges and boosts ----

  bool ApplyRange();
  void CancelRange();
  void SetRange(const KeyValues& StartValues, const KeyValues& EndValues);
  void SetRangeAndReadFirst(const KeyValues& StartValues, const KeyValues& EndValues);
  void SetBoostedRange(const KeyValues& StartValues, const KeyValues& EndValues);
  void SetBoostedRangeExt(const KeyValues& StartValues, const KeyValues& EndValues, TBurstType burstType);
  void StartBoost(const KeyValues& StartValues, const KeyValues& EndValues);
  void StartBoostExt(const KeyValues& StartValues, const KeyValues& EndValues, TBurstType burstType);
  void EndBoost();

  // ---- The engine's command queue of the main handle ----

  void setUseCommandQueue(bool flag);
  void setCheckCmdQueueErr(bool flag);
  void setUseCommandQueueExt(bool useCmdQueue, bool checkCmdQueueErr);
  void flushCommandQueue();

  // ---- Bulk deletes ----

  // Deletes every record (of the range when doSetRange sets one from
  // startRange/endRange) through the second handle; a filtered table deletes
  // only the records its filter accepts.
  void TurboDelete();
  void TurboDeleteInRange(const KeyValues& startRange, const KeyValues& endRange, bool doSetRange);
  void TurboDeleteCurRecord(bool doTurboDelete, bool setUseHlpQueue, bool clearUseHlpQueue);
  // The second handle's command queue: 0, or -1 when switching failed.
  int32_t setHlpFileCommandQueue(bool useCmdQueue, bool checkCmdQueueErr, bool doFlush);
  void doTurboDeleteCurRecord();
  void doTurboDeleteActiveBuffer();
  // Deletes the record of key 1 = Values without reading it: whether the
  // engine deleted it; false (nothing deleted) when key 1 is not current.
  bool FastDelete(const KeyValues& Values);

  // Copies a record into the lookup buffer; extracts the current key of a
  // record into IndexBuffer (key length bytes).
  void fillBufferIntoKeyFields(const uint8_t* RecordBuffer);
  void fillKeyFieldsIntoBuffer(uint8_t* IndexBuffer);

  // ---- Blobs in part records (TQELTableBlobs.cpp) ----

  // Stores blobStream (whole, from its start) in the part records of the
  // key Values: running numbers 0, 1, ... in laufNrName, the bytes in
  // blobName (part size = its size), the bytes used in usedLenName, version
  // in versionName; packed first with doCompress. Stale parts of a longer
  // earlier stream are deleted. Refused before any part is changed: existing
  // parts out of sequence (-1033 "Falsche LaufNr-Sequenz bei Blobfeld") and
  // values the part fields cannot hold, such as a version too large for
  // versionName or more parts than laufNrName can number (EDatabaseError
  // "Wert ausserhalb des erlaubten Bereichs für Feld '<name>'"). A write
  // that raises leaves no part pending in edit or insert state and puts the
  // table's range and current record back as they were before the call (a
  // pending edit of the caller is posted first, as by SetRange). Give each
  // write a version of its own: readers in other processes tell the parts
  // of two writes apart by it (TQELTableBlobs.cpp).
  void writeBlobStream(const KeyValues& Values, const String& blobName, const String& usedLenName,
                       const String& laufNrName, const String& versionName, bool doCompress, TStream& blobStream,
                       int32_t version);
  // Writes the stored stream of the key Values into blobStream from its
  // start (unpacked with doExpand; a packed stream that does not unpack
  // raises -1014); version the parts' version. Only one write's whole stream
  // is taken: parts out of sequence or of two versions (a writer at work or
  // killed half-way) are read again a few times, then raise -1033; the
  // stream is left as it was then.
  void readBlobStream(const KeyValues& Values, const String& blobName, const String& usedLenName,
                      const String& laufNrName, const String& versionName, bool doExpand, TStream& blobStream,
                      int32_t& version);

  // ---- Other ----

  // A new closed (or, when this one is open, open) table of the same file,
  // key, filter, master abbreviation, ranges kind, header, translation, raw
  // data, field overhead, medium, locking and compression.
  std::unique_ptr<TQELTable> Clone();
  // The engine's IdxReCreate of the file (opened for it when closed): the
  // file is emptied and its index rebuilt; an open table shows it empty.
  void ReCreate();

 protected:
  virtual bool DoGotoKey(bool Below, bool Prefetch);
  virtual void DoShowRecNo();

  void DoAfterCancel() override;
  void DoAfterClose() override;
  void DoAfterDelete() override;
  void DoAfterOpen() override;
  void DoAfterPost() override;
  void DoAfterScroll() override;
  void DoAfterRefresh() override;
  void DoOnNewRecord() override;
  void InternalClose() override;
  void DoApplyMasterRange() override;
  String DoGetWorkHeaderFile() override;
  bool DoUseSpeedLocks() override;

 private:
  // One reading of the parts of readBlobStream into target: false when they
  // are not one write's whole stream (versions differ, or part 0 changed
  // meanwhile); -1033 for running numbers out of sequence.
  bool readBlobParts(const KeyValues& Values, const String& blobName, const String& usedLenName,
                     const String& laufNrName, const String& versionName, TMemoryStream& target, int32_t& version);
  // writeBlobStream without putting anything back when it raises.
  void writeBlobParts(const KeyValues& Values, const String& blobName, const String& usedLenName,
                      const String& laufNrName, const String& versionName, bool doCompress, TStream& blobStream,
                      int32_t version);
  // The range (the bounds being edited and those applied) and the current
  // record, taken before a blob write and put back when it fails.
  struct TRangeAndRecord {
    TKeyBuffer RangeStart, RangeEnd, CurRangeStart, CurRangeEnd;
    TBookmark Record;
  };
  TRangeAndRecord SaveRangeAndRecord();
  // Cancels a record left in edit or insert state, then applies the saved
  // range again and goes back to the saved record (the first one when there
  // was none). Raises nothing: the caller passes on the error that led here.
  void RestoreRangeAndRecord(const TRangeAndRecord& Saved) noexcept;
  void CheckIndexFields();
  void BeginKeyEdit(TKeyIndex Index, bool Clear);
  static TKeySetting SettingOf(TKeyIndex Index);
  // The current key's bytes of a key buffer's record.
  std::vector<uint8_t> KeyBytesOf(const TKeyBuffer& Buffer);
  bool SetCursorRange();
  void ResetCursorRange();
  void MasterChanged();
  void MasterDisabled();
  void SetMasterKeyFields(TKeyBuffer& Buffer);
  // Runs Fill with Buffer as the current key buffer in the set-key state, and
  // puts back the previous buffer, state and modified flag afterwards, also
  // when Fill raises.
  void EditKeyBufferWith(TKeyBuffer& Buffer, const std::function<void()>& Fill);
  bool SearchNearest(bool Greater);
  // The alias entry of the table in its database (TAPDatabase).
  const cQELDataBaseEntry* AliasEntry(bool ExceptIfEmpty);

  TMasterDataLink FMasterLink;
  bool FBoosted = false;
};
