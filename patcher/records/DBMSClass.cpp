/*
 * Wraps one file of the recordfile engine: an engine ident, a record buffer sized to the file's
 * record length, and a sticky error code. Each operation first calls CheckState, which shows and
 * clears any error left by an earlier call, then checks the open or closed state it needs. Engine
 * results go through SetResult, which keeps negative codes and treats zero or positive as success.
 * Records move through the buffer, which PutBytes, PutText and the big-endian and digit helpers
 * fill, all range-checked against the record length. New engine files are built from keys gathered
 * with AddKey and a definition file.
 */
#include "patcher/records/DBMSClass.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "patcher/records/RecordFileEngine.h"
#include "platform/shared_folder.h"
#include "platform/ui_hooks.h"

DBMSClass::DBMSClass() = default;

DBMSClass::~DBMSClass() {
  try {
    Done();
  } catch (...) {
    // A destructor must not raise; Close explicitly to see its errors.
  }
}

// ---- State check ----------------------------------------------------------

void DBMSClass::ShowPendingError() {
  // An object with no name is reported under a placeholder name.
  const String name = FFileName.empty() ? String(u"Unbekannte Datei!") : FFileName;
  const String text = u"Datei: " + name + u"\r\nLast-Error: " + AsciiToUnicode(std::to_string(FLastError));
  const int answer = platform::MessageBox(text, String(), platform::kMbOkCancel | platform::kMbIconInformation);
  // Cancel calls recordfile::QuitForProcess and ends the process with exit code 666; OK returns,
  // and CheckState then clears the error.
  if (answer == platform::kIdCancel) {
    recordfile::QuitForProcess();
    std::exit(666);
  }
}

bool DBMSClass::CheckState(Need need) {
  // An error the caller did not take with TakeLastError is shown at the next operation; for
  // example, a failed Read followed by Write shows the Read's code first.
  if (FLastError != 0) {
    ShowPendingError();
    FLastError = 0;
  }
  // kNothing skips both state tests, so Close can run and still only show a pending error.
  if (need == Need::kOpen && !IsOpen()) FLastError = kErrNeedsOpen;
  if (need == Need::kClosed && IsOpen()) FLastError = kErrAlreadyOpen;
  return FLastError == 0;
}

bool DBMSClass::SetResult(int32_t result) {
  // For example, SetResult(3) leaves FLastError at 0 and answers true, while SetResult(-5) keeps
  // -5 and answers false.
  FLastError = result < 0 ? result : 0;
  return FLastError == 0;
}

// Hands the error to the caller and clears it, so the next CheckState shows no message box.
int32_t DBMSClass::TakeLastError() {
  const int32_t error = FLastError;
  FLastError = 0;
  return error;
}

void DBMSClass::SetExceptionFlag(bool flag) {
  FExceptions = flag;
  ExceptionHook(flag);
}

void DBMSClass::ExceptionHook(bool) {}

bool DBMSClass::NotSupported(const char* name) const {
  // With exceptions on, an unsupported call raises; otherwise it answers false and leaves
  // FLastError unchanged.
  if (FExceptions) throw QEL_Exception(u"DataFileObj." + AsciiToUnicode(name) + u" not supported");
  return false;
}

bool DBMSClass::AllocateRecordBuffer(int32_t length) {
  try {
    // assign zero-fills length bytes; a negative length cast to size_t exceeds max_size and is
    // caught as length_error.
    FRecBuffer.assign(static_cast<size_t>(length), 0);
    return true;
  } catch (const std::bad_alloc&) {
    FreeRecordBuffer();
    return false;
  } catch (const std::length_error&) {
    FreeRecordBuffer();
    return false;
  }
}

// ---- Opening and closing ------------------------------------------------

void DBMSClass::Done() {
  // Close is skipped while an error is pending, so destruction never reaches the message box that
  // Close's CheckState would show.
  if (IsOpen() && FLastError == 0) Close();
  FKeys.reset();
  FreeRecordBuffer();
}

bool DBMSClass::Reopen() {
  if (!CheckState(Need::kOpen)) return false;
  // The stored name survives Close, so the same file opens again; a failed reopen leaves the
  // object closed.
  Close();
  return Open(FFileName);
}

bool DBMSClass::Open(const String& name) { return OpenLinked(name, String()); }

bool DBMSClass::OpenLinked(const String& name, const String& localName) {
  if (!CheckState(Need::kClosed)) return false;
  // The name is stored even when the open fails, so ShowPendingError can name the file.
  FFileName = name;
  const int32_t ident = localName.empty() ? recordfile::Open(name) : recordfile::LinkedOpen(name, localName);
  if (ident <= 0) {
    // An ident of 0 carries no engine code, so it is reported as kErrNeedsOpen.
    FLastError = ident < 0 ? ident : kErrNeedsOpen;
    return false;
  }
  FFileIdent = ident;
  FRecLength = recordfile::GetRecLength(ident);
  // A record length of zero or less, or a failed buffer, leaves no half-open object: the engine
  // file is closed and the ident reset. A negative length is kept as the engine's code, and zero
  // is reported as kErrNoMemory.
  if (FRecLength <= 0 || !AllocateRecordBuffer(FRecLength)) {
    recordfile::Close(ident);
    FFileIdent = 0;
    FLastError = FRecLength < 0 ? FRecLength : kErrNoMemory;
    return false;
  }
  GetIdxDataRec header{};
  // Key 0 of the header is the main key; a file without keys or without a readable header gets
  // offset and length 0.
  if (recordfile::GetHeaderRecord(ident, &header) == idxResOk && header.MaxKeys > 0) {
    FMainKeyOffset = header.KeyData[0].offset;
    FMainKeyLength = header.KeyData[0].laenge;
  } else {
    FMainKeyOffset = 0;
    FMainKeyLength = 0;
  }
  return true;
}

bool DBMSClass::Close() {
  if (IsOpen()) {
    // Shows and clears a pending error without a state test, so the engine's close result alone
    // decides the return.
    CheckState(Need::kNothing);
    // Burst mode and the command queue end while the ident is still valid.
    EndBurstMode();
    EndCommandQueue();
    SetResult(recordfile::Close(FFileIdent));
    FFileIdent = 0;
  }
  // The buffer is freed even when no file was open.
  FreeRecordBuffer();
  return FLastError == 0;
}

bool DBMSClass::IsOpen() const { return FFileIdent != 0; }

int32_t DBMSClass::GetRecLength() const { return FRecLength; }

int32_t DBMSClass::GetDataLength() const { return FRecLength; }

int32_t DBMSClass::GetFileNo() {
  // Answers -1 on a closed file or an engine error; the code stays pending.
  if (!CheckState(Need::kOpen)) return -1;
  const int32_t number = recordfile::GetFileNo(FFileIdent);
  if (number < 0) {
    FLastError = number;
    return -1;
  }
  return number;
}

int32_t DBMSClass::CompareRecord(DBMSClass& other) {
  const int32_t mine = GetRecLength();
  const int32_t theirs = other.GetRecLength();
  // Records are ordered by length first and then by bytes; for example, lengths 10 and 12 give -1
  // without comparing contents. A missing buffer sorts before a present one.
  if (mine != theirs) return mine < theirs ? -1 : 1;
  const uint8_t* a = RecordBuffer();
  const uint8_t* b = other.RecordBuffer();
  if (a == nullptr || b == nullptr || mine <= 0) return a == b ? 0 : (a == nullptr ? -1 : 1);
  const int c = std::memcmp(a, b, static_cast<size_t>(mine));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- Records --------------------------------------------------------------

bool DBMSClass::Delete() {
  if (!CheckState(Need::kOpen)) return false;
  return SetResult(recordfile::Delete(FFileIdent, RecordBuffer()));
}

bool DBMSClass::Read() {
  if (!CheckState(Need::kOpen)) return false;
  return SetResult(recordfile::Read(FFileIdent, RecordBuffer()));
}

bool DBMSClass::Write() {
  if (!CheckState(Need::kOpen)) return false;
  return SetResult(recordfile::Write(FFileIdent, RecordBuffer()));
}

bool DBMSClass::Rewrite() {
  if (!CheckState(Need::kOpen)) return false;
  return SetResult(recordfile::Rewrite(FFileIdent, RecordBuffer()));
}

bool DBMSClass::ReWriteWrite() {
  if (!CheckState(Need::kOpen)) return false;
  int32_t position = 0;
  int32_t result = recordfile::ReWriteWrite(FFileIdent, RecordBuffer(), &position);
  // idxResNoEngine means the combined call is unavailable; the fallback rewrites the record and,
  // if it is not found, writes it. Each try gets a fresh copy of the buffer, so Write sends the
  // record as it was before Rewrite.
  if (result == idxResNoEngine) {
    std::vector<uint8_t> copy(FRecBuffer);
    result = recordfile::Rewrite(FFileIdent, copy.data());
    if (result == idxResNotFound) {
      copy = FRecBuffer;
      result = recordfile::Write(FFileIdent, copy.data());
    }
  }
  return SetResult(result);
}

bool DBMSClass::SetFilter(int32_t number, const void* startValue, const void* endValue, int32_t offset,
                          int32_t length, char kind) {
  if (!CheckState(Need::kOpen)) return false;
  return SetResult(
      recordfile::SetFilter(FFileIdent, number, startValue, endValue, offset, length, static_cast<uint8_t>(kind)));
}

bool DBMSClass::ClearFilters() {
  if (!CheckState(Need::kOpen)) return false;
  return SetResult(recordfile::ClearFilters(FFileIdent));
}

bool DBMSClass::ReadFirst() {
  if (!CheckState(Need::kOpen)) return false;
  // Overwrites the current buffer with zeros, positions at or after it on key 1, and reads the
  // next record.
  FillRecord(0);
  return StartGroeGleich(1) && ReadNext();
}

bool DBMSClass::ReadNext() {
  if (!CheckState(Need::kOpen)) return false;
  return SetResult(recordfile::ReadNext(FFileIdent, RecordBuffer()));
}

bool DBMSClass::ReadNextAbsolute(int32_t keyNo, int32_t n) {
  if (!CheckState(Need::kOpen)) return false;
  return SetResult(recordfile::ReadNextAbsolute(FFileIdent, keyNo, n, RecordBuffer()));
}

bool DBMSClass::ReadPrev() {
  if (!CheckState(Need::kOpen)) return false;
  return SetResult(recordfile::ReadPrev(FFileIdent, RecordBuffer()));
}

bool DBMSClass::StartGroesser(int32_t keyNo) {
  if (!CheckState(Need::kOpen)) return false;
  return SetResult(recordfile::StartGroesser(FFileIdent, RecordBuffer(), keyNo));
}

bool DBMSClass::StartGroeGleich(int32_t keyNo) {
  if (!CheckState(Need::kOpen)) return false;
  return SetResult(recordfile::StartGroeGleich(FFileIdent, RecordBuffer(), keyNo));
}

int32_t DBMSClass::GetRecCount() {
  // A closed file answers 0 with kErrNeedsOpen pending, the same as an empty file; TakeLastError
  // tells the two apart.
  if (!CheckState(Need::kOpen)) return 0;
  const int32_t count = recordfile::GetRecCount(FFileIdent);
  if (count < 0) {
    FLastError = count;
    return 0;
  }
  return count;
}

int32_t DBMSClass::GetFileVers() {
  if (!CheckState(Need::kOpen)) return -1;
  GetIdxDataRec header{};
  // A failed header read answers -1 without setting FLastError.
  if (recordfile::GetHeaderRecord(FFileIdent, &header) != idxResOk) return -1;
  return header.FileVers;
}

int32_t DBMSClass::getLenMainKey() { return FMainKeyLength; }

bool DBMSClass::StartBurstMode() {
  if (!CheckState(Need::kOpen)) return false;
  // Only a nonzero engine answer marks burst mode as active; a zero answer still returns true, and
  // EndBurstMode then does nothing.
  if (recordfile::StartBurstMode(FFileIdent, 0) != 0) FBurstMode = true;
  return true;
}

bool DBMSClass::EndBurstMode() {
  // Outside burst mode, answers whether an error is pending, without calling CheckState.
  if (!FBurstMode) return FLastError == 0;
  // The flag is cleared before the state check, so a failed check does not leave it set for Close
  // to try again.
  FBurstMode = false;
  if (!CheckState(Need::kOpen)) return false;
  recordfile::EndBurstMode(FFileIdent);
  return true;
}

bool DBMSClass::StartCommandQueue() {
  if (!CheckState(Need::kOpen)) return false;
  // SetUseCommandQueue with -1 starts the queue and with 0 ends it; as with burst mode, only a
  // nonzero answer marks it active.
  if (recordfile::SetUseCommandQueue(FFileIdent, -1) != 0) FCommandQueue = true;
  return true;
}

bool DBMSClass::EndCommandQueue() {
  if (!FCommandQueue) return FLastError == 0;
  FCommandQueue = false;
  if (!CheckState(Need::kOpen)) return false;
  recordfile::SetUseCommandQueue(FFileIdent, 0);
  return true;
}

// ---- Record access ----------------------------------------------------------

bool DBMSClass::CheckRange(int64_t pos, int64_t count) {
  if (RecordBuffer() == nullptr) {
    FLastError = kErrNoBuffer;
    return false;
  }
  // Checked in 64 bits, so pos + count cannot overflow; for example, pos 10 with count 5 on a
  // 12-byte record fails with kErrBeyondRecord.
  if (pos < 0 || count < 0 || pos + count > GetRecLength()) {
    FLastError = kErrBeyondRecord;
    return false;
  }
  return true;
}

bool DBMSClass::PutBytes(const void* bytes, int32_t pos, int32_t count) {
  if (!CheckRange(pos, count)) return false;
  // A count of zero passes the range check and copies nothing.
  if (count > 0) std::memcpy(RecordBuffer() + pos, bytes, static_cast<size_t>(count));
  return true;
}

bool DBMSClass::GetBytes(int32_t pos, int32_t count, void* dest) {
  if (!CheckRange(pos, count)) return false;
  if (count > 0) std::memcpy(dest, RecordBuffer() + pos, static_cast<size_t>(count));
  return true;
}

bool DBMSClass::PutText(AnsiStringView text, int32_t pos, int32_t count) {
  if (!CheckRange(pos, count)) return false;
  const size_t zero = text.find('\0');
  // Text stops at its first zero byte, then is cut or padded with spaces to exactly count bytes;
  // for example, "AB" with count 5 stores "AB   ".
  if (zero != AnsiStringView::npos) text = text.substr(0, zero);
  const size_t n = std::min(text.size(), static_cast<size_t>(count));
  uint8_t* at = RecordBuffer() + pos;
  std::memcpy(at, text.data(), n);
  std::memset(at + n, ' ', static_cast<size_t>(count) - n);
  return true;
}

AnsiString DBMSClass::GetText(int32_t pos, int32_t count) {
  if (!CheckRange(pos, count)) return AnsiString();
  const char* at = reinterpret_cast<const char*>(RecordBuffer() + pos);
  const size_t n = static_cast<size_t>(count);
  // Stops at the first zero byte within count, so trailing spaces are kept but nothing after a
  // zero is.
  return AnsiString(at, std::find(at, at + n, '\0') - at);
}

bool DBMSClass::PutInt16(int16_t value, int32_t pos) {
  const auto v = static_cast<uint16_t>(value);
  // Stored big-endian, high byte first; for example, 0x1234 becomes bytes 12 34.
  const uint8_t bytes[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  return PutBytes(bytes, pos, 2);
}

bool DBMSClass::PutInt32(int32_t value, int32_t pos) {
  const auto v = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  return PutBytes(bytes, pos, 4);
}

namespace {

// The digits of the absolute value, zeros in front up to width.
std::string ZeroPadded(int64_t absValue, int32_t width) {
  std::string digits = std::to_string(absValue);
  // Longer numbers are not cut here; PutText then keeps only the leading width digits, so 12345
  // with width 3 stores "123".
  if (width > 0 && digits.size() < static_cast<size_t>(width))
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return digits;
}

}  // namespace

bool DBMSClass::PutNumText(int32_t value, int32_t pos, int32_t width) {
  const int64_t v = value;
  // Only the magnitude is written, so -42 with width 4 stores "0042"; widening to 64 bits keeps
  // the negation of INT32_MIN from overflowing.
  const std::string text = ZeroPadded(v < 0 ? -v : v, width);
  return PutText(text, pos, width);
}

bool DBMSClass::PutSignedNumText(int32_t value, int32_t pos, int32_t width) {
  const int64_t v = value;
  // The sign takes one place of the width: -42 with width 4 gives "-042", and 42 gives "0042".
  const std::string text = v < 0 ? "-" + ZeroPadded(-v, width - 1) : ZeroPadded(v, width);
  return PutText(text, pos, width);
}

// Fills the whole buffer, not just GetRecLength bytes.
void DBMSClass::FillRecord(uint8_t byte) { std::fill(FRecBuffer.begin(), FRecBuffer.end(), byte); }

bool DBMSClass::IsRecordFilledWith(uint8_t byte) const {
  const uint8_t* record = RecordBuffer();
  if (record == nullptr) return false;
  // Only bytes covered by both the record length and the buffer are tested; a length of zero or
  // less tests nothing and answers true.
  const int32_t length = std::min<int32_t>(GetRecLength(), static_cast<int32_t>(FRecBuffer.size()));
  return std::all_of(record, record + std::max(length, 0), [byte](uint8_t b) { return b == byte; });
}

bool DBMSClass::CopyRecord(const DBMSClass& from) {
  const uint8_t* source = from.RecordBuffer();
  if (source == nullptr || RecordBuffer() == nullptr) {
    FLastError = kErrNoBuffer;
    return false;
  }
  // Copies the shorter of the two record lengths and leaves the rest of this record unchanged.
  const int32_t n = std::min(GetRecLength(), from.GetRecLength());
  if (n > 0) std::memcpy(RecordBuffer(), source, static_cast<size_t>(n));
  return true;
}

bool DBMSClass::CopyBytes(const DBMSClass& source, int32_t srcPos, int32_t count, int32_t destPos) {
  const uint8_t* from = source.RecordBuffer();
  if (from == nullptr) {
    FLastError = kErrNoBuffer;
    return false;
  }
  // The source range is checked in 64 bits, as in CheckRange; PutBytes checks the destination
  // range.
  const int64_t end = static_cast<int64_t>(srcPos) + count;
  if (srcPos < 0 || count < 0 || end > source.GetRecLength()) {
    FLastError = kErrBeyondRecord;
    return false;
  }
  return PutBytes(from + srcPos, destPos, count);
}

// ---- New engine files ---------------------------------------------------------

void DBMSClass::AddKey(int32_t pos, int32_t len, const String& comment, uint8_t keyArt) {
  // Keys build up across calls until CreateEngineFile frees them or Done resets them.
  if (!FKeys) FKeys = std::make_unique<cKeyDataLst>();
  FKeys->AddKey(pos, len, comment, keyArt);
}

bool DBMSClass::CreateEngineFile(const String& name, int32_t recLen, bool freeKeys, bool deleteDefFile,
                                 int32_t version, int32_t fileArt, int32_t fileNo) {
  if (!CheckState(Need::kClosed)) return false;
  // At least one key is needed before a definition file is written.
  if (!FKeys || FKeys->Count() == 0) {
    FLastError = kErrNoKeys;
    return false;
  }
  platform::FileIdentity def;
  if (!FKeys->CreateDefFile(name, recLen, version, fileArt, fileNo, &def)) {
    FLastError = kErrDefFile;
    return false;
  }
  // The engine's create result decides the return; the definition file is still removed and the
  // keys freed when the create fails.
  SetResult(recordfile::Create(name));
  if (deleteDefFile) {
    // Through its folder, and only the definition made here: what another
    // user put under the name meanwhile stays.
    const std::string defPath = UnicodeToUtf8(cKeyDataLst::DefFileName(name));
    platform::SharedFolder folder;
    if (folder.OpenFolderOf(defPath)) folder.Remove(defPath, &def);
  }
  if (freeKeys) FKeys.reset();
  return FLastError == 0;
}

bool DBMSClass::SetNewFileNo(int32_t number) {
  if (!CheckState(Need::kOpen)) return false;
  return SetResult(recordfile::WriteNewFileNo(FFileIdent, number));
}

int32_t DBMSClass::GetRecCountInRange(int32_t keyNo, int32_t pos, AnsiStringView startText, const void* endBytes,
                                      int32_t length) {
  if (!CheckState(Need::kOpen)) return 0;
  // The start text overwrites those bytes of the buffer before counting; a range failure answers 0
  // with kErrBeyondRecord pending.
  if (!PutText(startText, pos, length)) return 0;
  const int32_t count = recordfile::GetRecCountInRange(FFileIdent, keyNo, RecordBuffer(), endBytes);
  // A negative count is an error code; the method answers 0 and leaves the code pending.
  if (count < 0) {
    FLastError = count;
    return 0;
  }
  return count;
}
