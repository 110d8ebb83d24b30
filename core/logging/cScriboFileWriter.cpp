/*
 * Writes each event's lines to a log file held open only for that event, and rotates it by size
 * into numbered backups. doWrite opens the file through OpenLogFile, lets the base writer do its
 * writing, checks the size, then closes the file on every path. InternWrite and EmptyFile reuse an
 * open handle, or else open and close the file themselves. Non-busy open failures become
 * EScriboOutputUnavailable, which doConfig turns into switching the writer off.
 */
#include "core/logging/cScriboFileWriter.h"

#include <vector>

#include "core/logging/EScribo.h"
#include "core/logging/ScriboPaths.h"
#include "core/logging/cScribo.h"
#include "core/logging/cScriboProperties.h"
#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/ui_hooks.h"
#include "platform/win/win_error.h"

namespace {

constexpr uint64_t kOpenRetryPeriod = 4999;
constexpr uint32_t kOpenRetryPause = 10;
constexpr uint64_t kRenameRetryPeriod = 2500;

String& Viewer() {
  static String viewer = u"/usr/bin/xdg-open";
  return viewer;
}

bool FileExists(const String& name) {
  platform::FileAttributes attributes;
  return platform::GetFileAttributes(UnicodeToUtf8(name), &attributes) && !attributes.is_directory;
}

// Another process holding the file (its lock or share mode) lets go soon; any
// other failure (no right to write, a folder that cannot be made, a read-only
// file system) stays, and waiting would only stall the program.
bool IsBusyFailure(const Exception& e) {
  // Exceptions that carry no Win32 error number also count as busy, so they are retried until the
  // open period runs out.
  const auto* win = dynamic_cast<const EWin32*>(&e);
  return win == nullptr || win->ErrNo() == platform::kErrorSharingViolation ||
         win->ErrNo() == platform::kErrorLockViolation;
}

String UnavailableText(const String& writer, const String& file, const Exception& e) {
  const auto* win = dynamic_cast<const EWin32*>(&e);
  String reason = e.Message();
  if (win != nullptr) {
    reason = u"error " + CardinalToString(win->ErrNo());
    const String text = EWin32::getWin32ErrMsg(win->ErrNo());
    if (!text.empty()) reason += u": " + text;
  }
  return u"the log file " + file + u" cannot be opened (" + reason + u"); the writer " + writer +
         u" writes nothing until it is configured again";
}

}  // namespace

cScriboFileWriter::cScriboFileWriter(String Name, String FileName, bool Append)
    : cScriboWriter(std::move(Name), u" - ", ScxLBBreak), FAppend(Append) {
  SetFileName(FileName);
  if (!FAppend && !FFileName.empty()) EmptyFile();
}

cScriboFileWriter::~cScriboFileWriter() {
  try {
    CloseLogFile();
  } catch (...) {
  }
}

void cScriboFileWriter::SetFileName(StringView FileName) {
  String name(FileName);
  // A leading pair of backslashes is noted before the replacement collapses it, then restored:
  // \\srv\logs\\a.log becomes \\srv\logs\a.log.
  const bool network = name.size() >= 2 && name[0] == u'\\' && name[1] == u'\\';
  ReplaceAllStrInPlace(name, u"\\\\", u"\\");
  if (network) name = u"\\" + name;
  FFileName = std::move(name);
}

String cScriboFileWriter::ProgPath() const {
  return Scribo() != nullptr ? ScriboFolderOf(Scribo()->tusGetProgName()) : String();
}

String cScriboFileWriter::tusFileName() const {
  const String folder = ProgPath();
  // The folder prefix is compared without regard to case and replaced by the placeholder, keeping
  // the rest of the name as written; with no root the name is returned unchanged.
  if (!folder.empty() && FFileName.size() >= folder.size() &&
      LowerCase(FFileName.substr(0, folder.size())) == LowerCase(folder))
    return u"${progpath}" + FFileName.substr(folder.size());
  return FFileName;
}

void cScriboFileWriter::SettusFileName(StringView FileName) {
  String name(FileName);
  // 11 is the length of "${progpath}"; the placeholder is matched in any case and replaced by the
  // module's folder.
  if (LowerCase(name.substr(0, 11)) == u"${progpath}") name = ProgPath() + name.substr(11);
  SetFileName(name);
}

String cScriboFileWriter::BackupName(int32_t k) const { return ScriboChangeExt(FFileName, IntToString(k)); }

void cScriboFileWriter::OpenLogFile() {
  // An open handle is reused, so calls made while doWrite holds the file do not reopen it.
  if (FFile != nullptr && FFile->IsOpen()) return;
  if (FFileName.empty()) throw EScribo(u"FileWriter " + Name() + u": no file name configured");
  if (FFile == nullptr) FFile = std::make_unique<cWin32File>();
  const uint64_t start = platform::TickCount64();
  for (;;) {
    try {
      try {
        FFile->OpenExtended(FFileName, platform::kOpenAlways, platform::kGenericRead | platform::kGenericWrite, 0,
                            platform::kFileAttributeNormal, -1);
      } catch (const EWin32& e) {
        // Only a missing folder gets one more attempt after the folders are created; a failure of
        // that second open reaches the outer handler.
        if (e.ErrNo() != platform::kErrorPathNotFound) throw;
        ScriboForceFolders(ScriboFolderOf(FFileName));
        FFile->OpenExtended(FFileName, platform::kOpenAlways, platform::kGenericRead | platform::kGenericWrite, 0,
                            platform::kFileAttributeNormal, -1);
      }
      int64_t end = 0;
      FFile->Seek(end, platform::kFileEnd);
      return;
    } catch (Exception& e) {
      // A handle left open by a failed step, such as the seek, is closed before deciding whether
      // to retry.
      if (FFile->IsOpen()) FFile->Close();
      if (!IsBusyFailure(e)) throw EScriboOutputUnavailable(UnavailableText(Name(), FFileName, e));
      if (platform::TickCount64() - start >= kOpenRetryPeriod) {
        e.SetMessage(e.Message() + u" (" + FFileName + u")");
        throw;
      }
      platform::ProcessMessages();
      platform::Sleep(kOpenRetryPause);
    }
  }
}

void cScriboFileWriter::CloseLogFile() {
  if (FFile != nullptr && FFile->IsOpen()) FFile->Close();
}

// With the file already held, the handle is truncated in place; otherwise the file is opened,
// truncated and closed, and a failed truncate still closes it before rethrowing.
void cScriboFileWriter::EmptyFile() {
  if (FFile != nullptr && FFile->IsOpen()) {
    FFile->truncateAtPos(0);
    return;
  }
  OpenLogFile();
  try {
    FFile->truncateAtPos(0);
  } catch (...) {
    CloseLogFile();
    throw;
  }
  CloseLogFile();
}

void cScriboFileWriter::InternWrite(const String& Line) {
  // The line is converted to 8-bit text and ended with CR LF; outside an event, each call opens
  // the file, writes one line and closes it.
  AnsiString bytes = UnicodeToAnsi(Line);
  bytes += "\r\n";
  if (FFile != nullptr && FFile->IsOpen()) {
    FFile->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return;
  }
  OpenLogFile();
  try {
    FFile->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  } catch (...) {
    CloseLogFile();
    throw;
  }
  CloseLogFile();
}

void cScriboFileWriter::doWrite(const String& Category, cScriboParameter& Event, TDateTime Time) {
  OpenLogFile();
  try {
    cScriboWriter::doWrite(Category, Event, Time);
    // -1 disables rotation and any other negative value rotates after every event; otherwise, with
    // size 1000, a file of 1001 bytes rotates and one of 1000 bytes does not.
    if (FSize != -1 && (FSize < 0 || FFile->FileSize64() > FSize)) Rotate();
  } catch (...) {
    CloseLogFile();
    throw;
  }
  CloseLogFile();
}

void cScriboFileWriter::Rotate() {
  // With backups 3: backup 3 is deleted, 2 becomes 3, 1 becomes 2, then the contents go into a new
  // backup 1.
  const int32_t backups = FArchivs < 1 ? 1 : FArchivs;
  const String oldest = BackupName(backups);
  if (FileExists(oldest)) platform::DeleteFile(UnicodeToUtf8(oldest));
  for (int32_t k = backups - 1; k >= 1; --k) {
    const String from = BackupName(k);
    if (FileExists(from)) RenameWithRetry(from, BackupName(k + 1));
  }
  CopyToNewBackup(BackupName(1));
  FFile->truncateAtPos(0);
}

void cScriboFileWriter::CopyToNewBackup(const String& Backup) {
  cWin32File backup;
  try {
    // kCreateNew fails when the backup name already exists; that failure is reported in the same
    // form as a failed rename.
    backup.OpenExtended(Backup, platform::kCreateNew, platform::kGenericWrite, 0, platform::kFileAttributeNormal, -1);
  } catch (const EWin32& e) {
    throw EScribo(u"Error on rename " + FFileName + u"=>" + Backup + u" Err=" + CardinalToString(e.ErrNo()));
  }
  int64_t start = 0;
  FFile->Seek(start, platform::kFileBegin);
  // The file is copied from its start in 64 KiB chunks until a read returns nothing.
  std::vector<char> buffer(65536);
  for (;;) {
    uint32_t read = 0;
    FFile->Read(buffer.data(), static_cast<uint32_t>(buffer.size()), read, false);
    if (read == 0) break;
    backup.Write(buffer.data(), read);
  }
  backup.Close();
}

void cScriboFileWriter::RenameWithRetry(const String& From, const String& To) {
  const uint64_t start = platform::TickCount64();
  for (;;) {
    if (platform::MoveFile(UnicodeToUtf8(From), UnicodeToUtf8(To))) return;
    const uint32_t error = platform::GetLastError();
    // Only a sharing violation is retried, with a pause between attempts, for up to 2500 ms.
    if (error != platform::kErrorSharingViolation || platform::TickCount64() - start >= kRenameRetryPeriod)
      throw EScribo(u"Error on rename " + From + u"=>" + To + u" Err=" + CardinalToString(error));
    platform::PauseBetweenAttempts();
  }
}

std::unique_ptr<cScriboWriter> cScriboFileWriter::doClone() const {
  // Built with Append on so that creating the copy never empties the file; the real setting is
  // copied afterwards.
  auto copy = std::make_unique<cScriboFileWriter>(Name(), FFileName, true);
  CopySettingsTo(*copy);
  copy->FArchivs = FArchivs;
  copy->FSize = FSize;
  copy->FAppend = FAppend;
  return copy;
}

void cScriboFileWriter::doConfig(const cScriboSubProperties& Props) {
  cScriboWriter::doConfig(Props);
  // A missing "file" key keeps the current name; missing or non-numeric "backups" and "size" fall
  // back to 5 and -1. Only the exact text "false" in "tusAppend" turns appending off.
  if (Props.Has(u"file")) SetFileName(Props.GetValue(u"file"));
  int32_t backups = 5;
  if (!TryStrToInt(TrimBlanksRight(TrimBlanksLeft(Props.GetValue(u"backups"))), backups)) backups = 5;
  FArchivs = backups;
  int64_t size = -1;
  if (!TryStrToInt64(TrimBlanksRight(TrimBlanksLeft(Props.GetValue(u"size"))), size)) size = -1;
  FSize = size;
  FAppend = Props.GetValue(u"tusAppend") != u"false";
  if (FAppend) return;
  try {
    EmptyFile();
  } catch (const EScriboOutputUnavailable& e) {
    // An unavailable file switches the writer off with the message; other errors pass on to the
    // caller.
    TurnOff(e.Message());
  }
}

String cScriboFileWriter::doSetProperty(const String& Name, const String& Value) {
  if (Name != u"file") return cScriboWriter::doSetProperty(Name, Value);
  // Only "file" is handled here, returning the previous name; every other key goes to the base
  // writer.
  String old = FFileName;
  SetFileName(Value);
  return old;
}

void cScriboFileWriter::doGetProperties(cScriboProperties& Props) const {
  cScriboWriter::doGetProperties(Props);
  Props.tusSetAppenderProp(Name(), tusFileName(), u"file");
  Props.tusSetAppenderProp(Name(), FAppend ? u"true" : u"false", u"tusAppend");
  Props.tusSetAppenderProp(Name(), IntToString(FArchivs), u"backups");
  Props.tusSetAppenderProp(Name(), Int64ToString(FSize), u"size");
}

String cScriboFileWriter::doGetViewText() const { return u"FileWriter\t" + FFileName; }

bool cScriboFileWriter::doShowWriterData() {
  if (FFileName.empty() || !FileExists(FFileName)) return false;
  std::string native;
  if (!platform::ResolvePath(UnicodeToUtf8(FFileName), &native)) return false;
  platform::ProcessId process = 0;
  if (!platform::StartProcess(UnicodeToUtf8(Viewer()), {native}, std::string(), &process)) return false;
  // The started viewer is not waited for; its process handle is released at once.
  platform::ReleaseProcess(process);
  return true;
}

bool cScriboFileWriter::doEraseWriterData() {
  EmptyFile();
  return true;
}

void cScriboFileWriter::SetViewerProgram(String Program) { Viewer() = std::move(Program); }

const String& cScriboFileWriter::ViewerProgram() { return Viewer(); }
