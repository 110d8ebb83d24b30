// The patcher's record files: one record buffer per open file, and one set
// of operations for three kinds of file.
//
//   DBMSClass     an indexed engine file, reached through the engine's
//                 exports with the layer's engine handle (RecordFileEngine.h)
//   DataFileObj   a sequential file of fixed-length records (DataFileObj.h)
//   TextFileObj   a text file, one record per line (TextFileObj.h)
//
// Deferred errors. An operation does not raise; it leaves its result in the
// object's last error and answers whether no error is pending. A caller
// collects the error with TakeLastError. An error nobody collected is shown
// by the next operation that checks the state (every engine operation and
// the sequential reads and writes): a message box without owner shows
// "Datei: <name>" (the name "Unbekannte Datei!" when it is empty), a line
// break and "Last-Error: <code>" with OK and Cancel; OK goes on with the
// error cleared, Cancel ends the engine task (QuitIdxForProcess) and the process
// with exit code 666. An operation that needs an open file then sets -3 on
// a closed one; opening and creating set -99 on an open one.
//
// Codes of the layer (engine results pass through unchanged):
//   -3    the operation needs an open file
//   -99   the file is already open
//   -10   no memory for the record buffer
//   -6    end of a text file
//   1000  position and count beyond the record
//   1001  no record buffer
//   1002  CreateEngineFile without key definitions
//   1003  the definition file could not be written
//   1005  a sequential read or write moved fewer bytes than a record
//
// Operations a kind cannot perform raise, when the object's exception flag
// is set, QEL_Exception "DataFileObj.<operation> not supported"; without it
// they answer false (0 for the number queries).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/text/text.h"
#include "patcher/records/cKeyDataLst.h"

// The three kinds (slot 9 of the operations).
enum TRecordFileKind : int32_t {
  rfkEngine = 0,
  rfkSequential = 2,
  rfkText = 3,
};

class DBMSClass {
 public:
  static constexpr int32_t kErrNeedsOpen = -3;
  static constexpr int32_t kErrEndOfText = -6;
  static constexpr int32_t kErrNoMemory = -10;
  static constexpr int32_t kErrAlreadyOpen = -99;
  static constexpr int32_t kErrBeyondRecord = 1000;
  static constexpr int32_t kErrNoBuffer = 1001;
  static constexpr int32_t kErrNoKeys = 1002;
  static constexpr int32_t kErrDefFile = 1003;
  static constexpr int32_t kErrShortRecord = 1005;

  // Init: closed, no error, no buffer, no keys.
  DBMSClass();
  // Done, swallowing whatever it raises (close explicitly to see failures).
  // Each kind runs its own Done in its destructor.
  virtual ~DBMSClass();
  DBMSClass(const DBMSClass&) = delete;
  DBMSClass& operator=(const DBMSClass&) = delete;

  // ---- The operations of every kind (in the kinds' common slot order) ----

  // Closes when open and no error is pending; frees the keys and buffers.
  virtual void Done();
  // Needs an open file: Close, then Open with the stored name.
  virtual bool Reopen();
  // OpenLinked without a local name.
  virtual bool Open(const String& name);
  // Stores the name and opens the engine file (IdxLinkedOpen with a local
  // name, else IdxOpen); a negative result becomes the last error. Then the
  // record length (IdxGetRecLength), the record buffer (else -10, and the
  // file is closed again) and offset and length of key 1 from the header
  // record (both 0 when it cannot be read).
  virtual bool OpenLinked(const String& name, const String& localName);
  // When open: EndBurstMode, EndCommandQueue, IdxClose (its result becomes
  // the last error), ident 0. Frees the record buffer.
  virtual bool Close();
  virtual bool IsOpen() const;
  virtual int32_t GetRecLength() const;
  virtual int32_t GetDataLength() const;
  // The engine file number; a negative result becomes the last error and -1
  // is answered.
  virtual int32_t GetFileNo();
  virtual int32_t FileKind() const { return rfkEngine; }
  // Equal record lengths: byte comparison of both buffers (-1, 0, 1);
  // otherwise -1 when this record is shorter, else 1.
  virtual int32_t CompareRecord(DBMSClass& other);
  // Keyed by the main key in the record buffer.
  virtual bool Delete();
  virtual bool Read();
  virtual bool Write();
  virtual bool Rewrite();
  // IdxReWriteWrite; when the engine lacks it (-120), IdxRewrite with a copy
  // of the record and, when that finds no record (-5), IdxWrite with a fresh
  // copy. The last answer becomes the last error.
  virtual bool ReWriteWrite();
  // The engine's range filter (offset from 0, both values `length` bytes).
  virtual bool SetFilter(int32_t number, const void* startValue, const void* endValue, int32_t offset,
                         int32_t length, char kind);
  virtual bool ClearFilters();
  // Record buffer to zero bytes, StartGroeGleich (key 1), then ReadNext
  // (not when positioning failed).
  virtual bool ReadFirst();
  virtual bool ReadNext();
  virtual bool ReadNextAbsolute(int32_t keyNo, int32_t n);
  virtual bool ReadPrev();
  // Position at the first key greater (or equal) than the key in the buffer.
  virtual bool StartGroesser(int32_t keyNo);
  virtual bool StartGroeGleich(int32_t keyNo);
  // The engine's count; a negative result becomes the last error and 0 is
  // answered.
  virtual int32_t GetRecCount();
  // The version of the header record; -1 when it cannot be read.
  virtual int32_t GetFileVers();
  virtual int32_t getLenMainKey();
  // Burst mode (task, file, 0): a non-zero answer sets the burst flag.
  virtual bool StartBurstMode();
  virtual bool EndBurstMode();
  // Command queue on (-1): a non-zero answer sets the queue flag.
  virtual bool StartCommandQueue();
  virtual bool EndCommandQueue();

  // ---- Non-virtual operations ----

  // Init with a name: Open.
  bool Init(const String& name) { return Open(name); }

  // The exception flag (sequential kinds raise on errors); the kinds pass it
  // on to their buffers.
  void SetExceptionFlag(bool flag);
  bool ExceptionFlag() const { return FExceptions; }

  // Answers the last error and clears it.
  int32_t TakeLastError();
  int32_t LastError() const { return FLastError; }

  const String& FileName() const { return FFileName; }
  int32_t FileIdent() const { return FFileIdent; }
  // The record buffer; nullptr when there is none.
  uint8_t* RecordBuffer() { return FRecBuffer.empty() ? nullptr : FRecBuffer.data(); }
  const uint8_t* RecordBuffer() const { return FRecBuffer.empty() ? nullptr : FRecBuffer.data(); }
  int32_t MainKeyOffset() const { return FMainKeyOffset; }

  // Record access. Each needs a record buffer (else 1001) and a range that
  // lies inside the record: no negative position or count, and position +
  // count not beyond the record length (else 1000). A refused operation
  // changes nothing and answers false.
  bool PutBytes(const void* bytes, int32_t pos, int32_t count);
  bool GetBytes(int32_t pos, int32_t count, void* dest);
  // The 8-bit text up to its first zero byte, cut to count, then blanks up
  // to count bytes.
  bool PutText(AnsiStringView text, int32_t pos, int32_t count);
  // count bytes at pos, up to the first zero byte; empty when refused.
  AnsiString GetText(int32_t pos, int32_t count);
  // Most significant byte first.
  bool PutInt16(int16_t value, int32_t pos);
  bool PutInt32(int32_t value, int32_t pos);
  // The absolute value as decimal digits with leading zeros in width bytes
  // (the first width characters when longer).
  bool PutNumText(int32_t value, int32_t pos, int32_t width);
  // Zero-padded decimal text of width bytes with the minus sign first
  // (-42 in 5 gives "-0042").
  bool PutSignedNumText(int32_t value, int32_t pos, int32_t width);
  void FillRecord(uint8_t byte);
  bool IsRecordFilledWith(uint8_t byte) const;
  // The smaller of both record lengths from the other object's record.
  bool CopyRecord(const DBMSClass& from);
  // count bytes of the source's record at srcPos into this record at
  // destPos (both ranges checked as above; errors are this object's).
  bool CopyBytes(const DBMSClass& source, int32_t srcPos, int32_t count, int32_t destPos);

  // Keys of a new engine file (cKeyDataLst.AddKey; the list is made by the
  // first key).
  void AddKey(int32_t pos, int32_t len, const String& comment, uint8_t keyArt);
  const cKeyDataLst* Keys() const { return FKeys.get(); }
  // The file must be closed (else -99); without keys 1002; the definition
  // file is written (else 1003); then IdxCreate, whose result becomes the
  // last error; afterwards, when asked, the definition file is deleted and
  // the keys are freed.
  bool CreateEngineFile(const String& name, int32_t recLen, bool freeKeys, bool deleteDefFile, int32_t version,
                        int32_t fileArt, int32_t fileNo);
  // IdxWriteNewFileNo.
  bool SetNewFileNo(int32_t number);
  // The start text at pos padded with blanks to length (PutText), then the
  // engine's count from that record up to the end bytes; a negative result
  // becomes the last error and 0 is answered.
  int32_t GetRecCountInRange(int32_t keyNo, int32_t pos, AnsiStringView startText, const void* endBytes,
                             int32_t length);

 protected:
  enum class Need { kNothing, kOpen, kClosed };

  // The state check: shows and clears a pending error, then sets -3 or -99
  // as `need` asks; answers whether no error is pending.
  bool CheckState(Need need);
  // An engine result: negative results become the last error.
  bool SetResult(int32_t result);
  // The exception flag's effect on the kind's buffers.
  virtual void ExceptionHook(bool flag);
  // "DataFileObj.<name> not supported": raises with the exception flag,
  // else answers false.
  bool NotSupported(const char* name) const;

  bool AllocateRecordBuffer(int32_t length);
  void FreeRecordBuffer() { std::vector<uint8_t>().swap(FRecBuffer); }
  // Whether pos .. pos+count-1 lies inside the record; sets 1001 or 1000
  // when not.
  bool CheckRange(int64_t pos, int64_t count);

  int32_t FFileIdent = 0;
  int32_t FLastError = 0;
  int32_t FRecLength = 0;
  String FFileName;
  std::vector<uint8_t> FRecBuffer;
  std::unique_ptr<cKeyDataLst> FKeys;
  int32_t FMainKeyOffset = 0;
  int32_t FMainKeyLength = 0;
  bool FBurstMode = false;
  bool FCommandQueue = false;
  bool FExceptions = false;

 private:
  // The box of a pending error (see above).
  void ShowPendingError();
};
