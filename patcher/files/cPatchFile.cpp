/*
 * Base class of the patch files. It holds a file's names, its open record file and the result of
 * its last read. It also keeps two pieces of process-wide state: the current input file, and the
 * files for which followsInput() answers true, which borrow the current input's names. getInstance
 * picks the concrete class from the file kind. openWorkFile opens the record file in burst mode
 * for input or command-queue mode for output. The read and write methods turn the record file's
 * last error into results or exceptions.
 */
#include "patcher/files/cPatchFile.h"

#include <algorithm>
#include <cstring>

#include "core/base/Exception.h"
#include "core/logging/cScriboLogger.h"
#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "dataset/names/cNameServer.h"
#include "include/vornix32.h"
#include "patcher/files/cQELPatchDB.h"
#include "patcher/files/cQELPatchFixedLen.h"
#include "patcher/files/cQELPatchTextFile.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/report/PatchFailure.h"
#include "patcher/replacement/LeftReplacements.h"
#include "patcher/script/EQELPatch.h"
#include "platform/file.h"
#include "platform/win/win_error.h"

namespace {

// Points to the most recently constructed input file. Its destructor clears it.
cPatchFile* g_currentInput = nullptr;

// A function-local static exists before the first file registers itself.
std::vector<cPatchFile*>& Followers() {
  static std::vector<cPatchFile*> followers;
  return followers;
}

bool FileExists(const String& name) {
  platform::FileAttributes attributes;
  // A directory with the name does not count as an existing file.
  return platform::GetFileAttributes(UnicodeToUtf8(name), &attributes) && !attributes.is_directory;
}

void Warn(const String& message, const String& parameter) {
  try {
    // Without a logger, nothing is written.
    if (cScriboLogger* logger = PatchLogger()) logger->warn(message, {parameter});
  } catch (...) {
    // The log is no reason to fail.
  }
}

}  // namespace

// ---- Life, kinds and the process-wide files -------------------------------

cPatchFile::cPatchFile() : cPatchFile(false, false, appAbsPath, String()) {}

cPatchFile::cPatchFile(bool isInputFile, bool skipIfInpFileDoesntExist, TQELPatchPathes pathType,
                       const String& setFileName)
    : FFileNames(std::make_unique<cPatchFileNames>(this, pathType, setFileName)),
      FOrgPathType(static_cast<uint8_t>(pathType)),
      FIsInputFile(isInputFile),
      FSkipIfInpFileDoesntExist(skipIfInpFileDoesntExist) {
  // Each new input file replaces the current one, so the last input file constructed wins.
  if (FIsInputFile) g_currentInput = this;
  registerFile();
}

// The clone copies the source's names into its own cPatchFileNames, which is bound to the clone.
cPatchFile::cPatchFile(CloneOf clone)
    : FFileNames(std::make_unique<cPatchFileNames>(this, *clone.source.FFileNames)),
      FOrgPathType(clone.source.FOrgPathType),
      FIsInputFile(clone.source.FIsInputFile),
      FSkipIfInpFileDoesntExist(clone.source.FSkipIfInpFileDoesntExist) {
  registerFile();  // never the current input file
}

void cPatchFile::registerFile() {
  if (followsInput()) Followers().push_back(this);
}

// Both process-wide records forget this file, so later lookups never reach a destroyed object.
cPatchFile::~cPatchFile() {
  try {
    freeDBFile();
  } catch (...) {
    // A destructor must not raise; the owner frees the record file first to
    // see its errors.
  }
  if (g_currentInput == this) g_currentInput = nullptr;
  std::vector<cPatchFile*>& followers = Followers();
  // Erase-remove drops every entry of this file, duplicates included.
  followers.erase(std::remove(followers.begin(), followers.end(), this), followers.end());
}

std::unique_ptr<cPatchFile> cPatchFile::getInstance(bool isInputFile, bool skipIfInpFileDoesntExist,
                                                    int32_t recLen, int32_t fileKind, TQELPatchPathes pathType,
                                                    const String& name) {
  switch (fileKind) {
    case aftDB:
      return std::make_unique<cQELPatchDB>(isInputFile, skipIfInpFileDoesntExist, pathType, name);
    case aftBin:
      return std::make_unique<cQELPatchFixedLen>(isInputFile, skipIfInpFileDoesntExist, pathType, name, recLen);
    case aftText:
      return std::make_unique<cQELPatchTextFile>(isInputFile, skipIfInpFileDoesntExist, pathType, name);
    default:
      // The message lists the name, path type, file kind and record length to identify the failing
      // file entry.
      throw EQELPatch(u"Unbekannte Dateiart " + IntToString(fileKind) + u" in " + name + u"," +
                      IntToString(pathType) + u"," + IntToString(fileKind) + u"," + IntToString(recLen));
  }
}

cPatchFile* cPatchFile::currentInputFile() { return g_currentInput; }

const std::vector<cPatchFile*>& cPatchFile::likeInputFiles() { return Followers(); }

String cPatchFile::getFieldName(int32_t, int32_t) { return String(); }

std::unique_ptr<cPatchFile> cPatchFile::getCloneWithName(const String& name) {
  std::unique_ptr<cPatchFile> clone = getClone();
  // getClone may answer null, and that null is passed on unchanged.
  if (!clone) return clone;
  // Example: if this file's name is in folder D, the clone gets name inside D. If the current name
  // has no folder, the clone gets the bare name.
  const String folder = ExtractFilePath(GetfileNames().GetfileName());
  clone->FFileNames->setFileName(folder.empty() ? name : cNameServer::MakeName(folder, name));
  return clone;
}

std::unique_ptr<cPatchFile> cPatchFile::getOutputCloneWithName(const String& name) {
  std::unique_ptr<cPatchFile> clone = getCloneWithName(name);
  // As an output, the clone's record file is later started in command-queue mode instead of burst
  // mode.
  if (clone) clone->FIsInputFile = false;
  return clone;
}

// ---- Names and opening ----------------------------------------------------------

cPatchFileNames& cPatchFile::GetfileNames() {
  // A follower uses the current input's names, unless it is itself the current input, which would
  // otherwise recurse into itself.
  if (followsInput() && g_currentInput != nullptr && g_currentInput != this) return g_currentInput->GetfileNames();
  return *FFileNames;
}

bool cPatchFile::openWorkFile(const String& patchName) {
  // Any earlier record file is closed first. newDBFile comes from the subclass and may be null,
  // which answers false.
  freeDBFile();
  FDBFile = newDBFile();
  if (!FDBFile) return false;
  FDBFile->SetExceptionFlag(true);
  const String fullName = makeFullFileName();
  // What a killed run left half replaced in the folder is finished (or
  // taken back) first, so the file is whole before it is looked for.
  EnsureNoLeftReplacement(fullName, patchName);
  // For an input or follower with the skip flag, a missing file answers false without an error.
  // FDBFile then stays created but not open, which initWorkFile reports as false.
  if ((FIsInputFile || followsInput()) && FSkipIfInpFileDoesntExist && !FileExists(fullName)) return false;
  if (!FDBFile->Open(fullName)) {
    // The system error code is taken before anything else can overwrite it, and the record file's
    // own error is cleared.
    const uint32_t code = platform::GetLastError();
    FDBFile->TakeLastError();
    const String text = u"cPatchFile.openWorkFile: Kann Datei nicht öffnen: " + fullName;
    ShowPatchFailure(patchName, text, code);
    Warn(u"cPatchFile.openWorkFile: Kann Datei nicht öffnen", fullName);
    throw QEL_Exception(text);
  }
  if (FIsInputFile)
    FDBFile->StartBurstMode();
  else
    FDBFile->StartCommandQueue();
  return true;
}

bool cPatchFile::initWorkFile(const String& patchName, const String& subPath) {
  // Followers keep the sub path of the input whose names they share.
  if (!followsInput()) GetfileNames().setWorkSubPath(patchName, subPath, true);
  return FDBFile && FDBFile->IsOpen();
}

bool cPatchFile::incWorkFile(const String& patchName, bool useLastIfNone) {
  if (!followsInput()) GetfileNames().incWorkFile(useLastIfNone);
  // When the name runs out after stepping, nothing is opened.
  if (GetfileNames().GetfileName().empty()) return false;
  return openWorkFile(patchName);
}

void cPatchFile::setSetFileName(const String& name) {
  if (!followsInput()) GetfileNames().setFileName(name);
}

void cPatchFile::setWorkSubPath(const String& patchName, const String& subPath) {
  if (!followsInput()) GetfileNames().setWorkSubPath(patchName, subPath, false);
}

void cPatchFile::freeDBFile() {
  // FDBFile is emptied before Close, so it is null even if closing raises.
  std::unique_ptr<DBMSClass> file = std::move(FDBFile);
  if (file && file->IsOpen()) file->Close();
}

// ---- Records --------------------------------------------------------------------

bool cPatchFile::readFirst() {
  // Without a record file, the result is kErrNeedsOpen instead of a stale earlier result.
  FLastReadResult = DBMSClass::kErrNeedsOpen;
  if (!FDBFile) return false;
  FDBFile->ReadFirst();
  FLastReadResult = FDBFile->TakeLastError();
  return FLastReadResult == 0;
}

bool cPatchFile::readNext() {
  FLastReadResult = DBMSClass::kErrNeedsOpen;
  if (!FDBFile) return false;
  FDBFile->ReadNext();
  FLastReadResult = FDBFile->TakeLastError();
  return FLastReadResult == 0;
}

bool cPatchFile::isEndOfRecords(int32_t result) {
  // These four results mean that the records ran out, not that reading failed.
  return result == idxResNoRecord || result == idxResNotFound || result == DBMSClass::kErrEndOfText ||
         result == DBMSClass::kErrShortRecord;
}

int32_t cPatchFile::getRecCount() {
  if (!FDBFile) return 0;
  const int32_t count = FDBFile->GetRecCount();
  // The count's error is taken and discarded, so it cannot leak into the next read's result.
  FDBFile->TakeLastError();
  return count;
}

void cPatchFile::writeRec(const String& patchName) {
  bool ok = false;
  if (FDBFile) {
    FDBFile->ReWriteWrite();
    ok = FDBFile->TakeLastError() == 0;
  }
  // A write failure is shown and logged, then raised, which ends the run.
  if (ok) return;
  ShowPatchFailure(patchName, u"writeRec failed: FALSE", platform::GetLastError());
  Warn(u"writeRec", makeFullFileName());
  throw QEL_Exception(u"Fatal error on write in cPatchFile.writeRec. Filename = " + makeFullFileName());
}

uint8_t* cPatchFile::getBuffer() { return FDBFile ? FDBFile->RecordBuffer() : nullptr; }

// Without a record buffer the length is 0, so copyBuffer copies nothing.
int32_t cPatchFile::getRecLength() { return FDBFile && FDBFile->RecordBuffer() ? FDBFile->GetRecLength() : 0; }

void cPatchFile::copyBuffer(cPatchFile& source) {
  uint8_t* to = getBuffer();
  const uint8_t* from = source.getBuffer();
  if (to == nullptr || from == nullptr) return;
  // Only the shorter of the two lengths is copied, and the rest of the destination is left as it
  // was.
  const int32_t n = std::min(getRecLength(), source.getRecLength());
  if (n > 0) std::memmove(to, from, static_cast<size_t>(n));
}
