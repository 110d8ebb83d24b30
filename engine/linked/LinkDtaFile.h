// LinkDtaFile: a linked record file, a local record file laid over a shared
// one of the same structure (for instance a catalogue delivered read-only,
// with the user's additions and changes in the local part).
//
// The object itself is the shared part (a complete DataFile, whose
// operations it inherits); the local part is a second DataFile it owns. It
// overrides the virtual operations of DataFile:
//
// - Reads see both parts merged in key order. A local record hides the
//   shared record with the same main key (key 1): reading by key 1 the two
//   meet and the local one is taken; reading by another key, a shared record
//   whose main key the local part holds is dropped (the local version shows
//   at its own place in the order). Keys are compared in the index's
//   normalised form, the order in which each part delivers them. Reading
//   by another key, records with equal values come shared part first.
// - Every change (write, rewrite, delete, key change, file number and
//   version) goes to the local part. While the local part is not open (it
//   did not exist when the file was opened and has not been linked since)
//   reads come from the shared part alone and a change fails with work
//   error 34: the caller opens the local part (OpenLinkFile, the export
//   IdxOpenLinkFile) and repeats the call. A rewrite of a record that only
//   the shared part holds writes the record into the local part.
// - Filters apply to both parts; a chain detached by NewFilter holds both
//   parts' chains under a number of a running counter (1, 2, 3, ...). A
//   local part linked later takes over the shared part's current chain.
// - Counts, the table window and the absolute read walk the merged sequence:
//   equal main keys count once; on other keys every record counts, so a
//   count agrees with what the merged reads return.
//
// - The local part must have the shared part's layout (record length, file
//   kind, keys with their offsets, lengths and kinds): one of another layout
//   would cut or misread records, so it is reported and not linked.
//
// Work errors: 34 (local part needed), 35 (local part already open), 36
// (local part cannot be opened, or of another layout), 21, 23, and those of
// the parts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/data/DataFile.h"

class LinkDtaFile : public DataFile {
 public:
  LinkDtaFile(cIdxCache* cache, LockFile* lock_file);
  ~LinkDtaFile() override;

  // Opens the shared part (its failure is the answer), then the local part;
  // a local part that does not exist or cannot be opened is left closed
  // without error, one of another layout fails the open (work error 36).
  bool OpenLinked(const AnsiString& shared_name, const AnsiString& local_name);
  DataFile& Local() { return *FLocal; }

  // ---- the virtual operations ----
  void Done() override;
  bool LastReadWasCD() override;
  bool IsLokalOpen() override;
  bool WriteNewFileNo(int32_t number) override;
  int32_t GetFileVers() override;
  int32_t SetFileVers(int32_t version) override;
  int32_t NewFilter() override;
  void SetOldFilter(int32_t handle) override;
  void ClearFilters() override;
  bool SetFilter(int32_t filter_no, AnsiStringView start, char kind, int32_t length, int32_t offset,
                 AnsiStringView end) override;
  void Close() override;
  bool Read(void* buffer, int32_t* position) override;
  bool Write(void* buffer, int32_t* position) override;
  bool ReWrite(void* buffer, bool insert_when_missing, int32_t* position) override;
  bool Delete(void* buffer) override;
  bool StartGroesser(const void* buffer, int key) override;
  bool StartGleich(const void* buffer, int key) override;
  bool StartGroeGleich(const void* buffer, int key) override;
  bool ReadNext(void* buffer, int32_t* position) override;
  bool ReadPrev(void* buffer, bool ascending_within_key, int32_t* position) override;
  int32_t GetRecLength() override;
  int32_t GetRecCount() override;
  int32_t ExtTableInitFunc(int key, void* buffer, const void* current_key, const void* end_key, int32_t capacity,
                           int32_t* current_ordinal, int32_t* top_ordinal) override;
  int32_t GetRecCountInRange(int key, const void* start_buffer, const void* end_key, int32_t position,
                             int32_t* ordinal) override;
  bool ReadNextAbsolute(int key, int32_t n, void* buffer, int32_t* position) override;
  bool ChangeKey(int key, const void* new_key, void* buffer) override;
  bool OpenLinkFile(const AnsiString& local_name) override;

 private:
  // The merge state of a part: exhausted, the next record must be read, or
  // a record waits in the part's buffer.
  enum PartState : uint8_t { kExhausted = 0, kReadNext = 1, kWaiting = 2 };
  struct Part {
    DataFile* file = nullptr;
    bool shared = false;
    PartState state = kExhausted;
    AnsiString buffer;
    int32_t position = -1;
  };
  // One entry of a merged walk over the index: which part, its record
  // position, its key in normalised form.
  struct WalkEntry {
    bool shared = false;
    int32_t position = -1;
    AnsiString key;
  };
  // An entry of one part collected by a walk (shared entries keep their
  // record's main key while the shadow test is on).
  struct Collected {
    int32_t position = -1;
    AnsiString key;
    AnsiString main_key;
    bool hidden = false;
  };

  // Work error 34 with the function when the local part is not open.
  bool NeedLocal(int32_t function);
  // Whether the opened local part has the shared part's layout; when not,
  // it is reported and closed again, with work error 36.
  bool LocalHasSharedLayout();
  // Both parts read their next record (the local part only when open).
  void ReadBothNext();
  // Every start and merged walk: the shadow test, merge states, buffers and
  // the started key.
  void PrepareStart(int key);
  bool StartBoth(const void* buffer, int key, int mode);
  // The normalised value of the started key in a record.
  AnsiString StartedValue(const AnsiString& record) const;
  // Whether the local part has its own version of the shared record.
  bool HiddenByLocal(const void* shared_record);
  // The merged read loop. Each part's steps run in transactions of that part
  // alone: the two parts never hold transactions at the same time (their
  // files may carry the same file number, which the machine-wide lock table
  // takes as one file).
  bool MergedRead(void* buffer, int32_t* position, bool forward, bool ascending_within_key, int32_t function);
  // The entries of a part from the start key (raw bytes) of key up to the
  // bound, in the part's own transaction; false when the key could not be
  // started.
  bool CollectRange(DataFile* part, bool shared, int key, const AnsiString& start, const AnsiString& bound,
                    const char* place, std::vector<Collected>* out);
  // The merged entries of both parts (the same rules as merged reading);
  // false when neither part could be walked.
  bool MergedEntries(int key, const AnsiString& start, const AnsiString& bound, const char* place,
                     std::vector<WalkEntry>* out);

  std::unique_ptr<DataFile> FLocal;
  bool FLocalOpen = false;
  Part FShared;
  Part FLocalPart;
  int32_t FRecLen = 0;
  bool FLastReadFromShared = false;
  // The started key: number, 0-based offset, length and kind (0: none).
  int FKey = 0;
  int32_t FKeyOffset = 0;
  int32_t FKeyLength = 0;
  uint8_t FKeyKind = 0;
  // Set while a key other than key 1 is started with the local part open:
  // shared records with a local version are hidden.
  bool FShadow = false;
  // The direction of the last merged read (1 forwards, -1 backwards, 0 none).
  int FDirection = 0;
  // Detached chains of both parts.
  struct SavedPair {
    cFilterChain shared;
    cFilterChain local;
  };
  cSavedFilters<SavedPair> FSavedPairs;
};
