// Finishing or undoing the update of a journal whose run is dead (contract
// and rule in updater/update_journal.h).
#include "platform/abandoned_files.h"
#include "platform/file_error_reason.h"
#include "platform/shared_folder.h"
#include "platform/staged_file.h"
#include "platform/test_stop.h"
#include "updater/update_journal.h"
#include "updater/update_journal_reader.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

constexpr size_t kSuffixLength = 6;

bool IsAsideName(const std::string& name) {
  const std::string prefix = std::string(".") + UpdateJournal::kFileNameStart + ".";
  return name.size() == prefix.size() + kSuffixLength && name.compare(0, prefix.size(), prefix) == 0;
}

// A handle of the file layer closed at the end of its scope.
struct HandleCloser {
  FileHandle handle;
  ~HandleCloser() {
    if (handle != kInvalidFileHandle) CloseHandle(handle);
  }
};

std::string JoinedPath(const std::string& folder, const std::vector<std::string>& parts, size_t count) {
  std::string path = folder == "/" ? std::string() : folder;
  for (size_t i = 0; i < count; ++i) path += "/" + parts[i];
  return path;
}

// The path of the entry `name` of a folder open in the toolkit.
std::string In(const SharedFolder& folder, const std::string& name) {
  return (folder.Native() == "/" ? std::string() : folder.Native()) + "/" + name;
}

// The folder of an item (all its parts but the last), opened part by part
// below dest without following a link.
enum class Walk { kOpened, kMissing, kLink, kFailed };

Walk OpenItemFolder(const SharedFolder& dest, const std::vector<std::string>& parts, SharedFolder* folder,
                    uint32_t* error) {
  if (folder->OpenBelow(dest, parts, parts.empty() ? 0 : parts.size() - 1)) return Walk::kOpened;
  *error = GetLastError();
  if (*error == kErrorPathNotFound) return Walk::kMissing;
  // A link, or a file where a folder belongs.
  if (*error == kErrorStoppedOnSymlink || *error == kErrorDirectory) return Walk::kLink;
  return Walk::kFailed;
}

std::string StagedName(const std::vector<std::string>& parts, const std::string& suffix) {
  return "." + parts.back() + "." + suffix;
}

// What the finishing of one journal knows and did.
struct Finishing {
  std::string folder, dest, name, path;
  std::string package, suffix;
  bool committed = false;
  SharedFolder* journals = nullptr;  // the journal's folder
  SharedFolder* target = nullptr;    // dest; not open when it is missing or cannot be opened
  // The steps that could not be done now: the first one's words and the count.
  std::string first_failure;
  int failures = 0;
  int64_t renamed = 0;

  void Fail(const std::string& what) {
    if (failures++ == 0) first_failure = what;
  }
};

// Pass one: whether the item keeps the rule on disk (no link on its way, its
// staged file a regular file of one name or missing). Empty when it does,
// else why not.
std::string CheckItemOnDisk(const Finishing& f, const UpdateJournalRecord& item) {
  if (!f.target->IsOpen()) return std::string();
  SharedFolder folder;
  uint32_t error = 0;
  const Walk walk = OpenItemFolder(*f.target, item.parts, &folder, &error);
  const std::string where = "Zeile " + std::to_string(item.line) + ": ";
  if (walk == Walk::kLink) return where + "der Ordner des Eintrags ist eine Verknüpfung oder kein Ordner";
  if (walk != Walk::kOpened) return std::string();  // nothing there; a failure is reported when acted on
  FolderStep step(folder);
  SharedFolder::Look staged;
  if (!step.Allowed() || !folder.LookAt(In(folder, StagedName(item.parts, f.suffix)), &staged))
    return std::string();  // reported when acted on
  if (staged.kind == PathKind::kOther)
    return where + "die bereitgestellte Datei des Eintrags ist keine reguläre Datei";
  if (staged.kind == PathKind::kRegularFile && staged.links > 1)
    return where + "die bereitgestellte Datei des Eintrags hat einen zweiten Namen";
  return std::string();
}

// Renames the item's staged file over its target, as StagedFile::Commit
// does, inside the folder opened without links: the target probed for its
// share modes through the folder, the staged file the one looked at.
void CommitItem(Finishing& f, const UpdateJournalRecord& item) {
  const std::string target = JoinedPath(f.dest, item.parts, item.parts.size());
  SharedFolder folder;
  uint32_t error = 0;
  const Walk walk = OpenItemFolder(*f.target, item.parts, &folder, &error);
  if (walk == Walk::kMissing) return;  // never staged
  const std::string cannot = target + " kann jetzt nicht ersetzt werden (";
  if (walk != Walk::kOpened) return f.Fail(cannot + FileErrorReason(error) + ")");
  // The item's folder may be another's than the journal's: its steps take
  // the rights it allows.
  FolderStep step(folder);
  if (!step.Allowed()) return f.Fail(cannot + FileErrorReason(kErrorAccessDenied) + ")");
  const std::string staged = In(folder, StagedName(item.parts, f.suffix));
  const std::string in_folder = In(folder, item.parts.back());
  SharedFolder::Look look, at_target;
  if (!folder.LookAt(staged, &look)) return f.Fail(cannot + FileErrorReason(GetLastError()) + ")");
  if (look.kind == PathKind::kMissing) return;  // renamed already, or never made
  if (look.kind != PathKind::kRegularFile || look.links != 1)
    return f.Fail(cannot + "seine neue Datei ist keine reguläre Datei)");
  if (!folder.LookAt(in_folder, &at_target)) return f.Fail(cannot + FileErrorReason(GetLastError()) + ")");
  if (at_target.kind == PathKind::kOther && !at_target.link) return f.Fail(cannot + "es ist keine Datei)");
  // A target that another handle holds without write sharing (a running
  // menu's program file) is in use; a link at its name is replaced itself.
  if (!StagedFile::CommitFileIn(folder, staged, in_folder, &look.identity))
    return f.Fail(cannot + FileErrorReason(GetLastError()) + ")");
  StopForTestAfter("QEL_TEST_STOP_AFTER_RECOVERY_RENAME", ++f.renamed);
}

// Deletes the item's staged file (the regular file looked at only).
void UndoItem(Finishing& f, const UpdateJournalRecord& item) {
  SharedFolder folder;
  uint32_t error = 0;
  const Walk walk = OpenItemFolder(*f.target, item.parts, &folder, &error);
  const std::string staged = StagedName(item.parts, f.suffix);
  const std::string cannot =
      JoinedPath(f.dest, item.parts, item.parts.size() - 1) + "/" + staged + " kann jetzt nicht gelöscht werden (";
  if (walk == Walk::kMissing) return;
  if (walk != Walk::kOpened) return f.Fail(cannot + FileErrorReason(error) + ")");
  FolderStep step(folder);
  if (!step.Allowed()) return f.Fail(cannot + FileErrorReason(kErrorAccessDenied) + ")");
  SharedFolder::Look look;
  if (!folder.LookAt(In(folder, staged), &look) || look.kind != PathKind::kRegularFile) return;
  if (!folder.Remove(In(folder, staged), &look.identity) && !IsMissingError(GetLastError()))
    f.Fail(cannot + FileErrorReason(GetLastError()) + ")");
}

// Sets a journal that breaks the rule aside, inside its folder; answers the
// message. With `read`, only the very file read (not what was put under its
// name since) is moved or removed.
std::string SetAside(const Finishing& f, const std::string& why, const FileIdentity* read = nullptr) {
  SharedFolder& journals = *f.journals;
  const std::string aside = f.name + UpdateJournal::kRefusedSuffix;
  const std::string from = In(journals, f.name), to = In(journals, aside);
  const std::string head = "Das Update-Journal " + f.path;
  const std::string tail = ". Nichts, was es nennt, wurde geändert.";
  bool moved = journals.Move(from, to, read);
  if (!moved && GetLastError() == kErrorAlreadyExists) {
    // One set aside before: the newer takes its place.
    journals.Remove(to);
    moved = journals.Move(from, to, read);
  }
  if (moved) return head + " wurde als " + f.folder + "/" + aside + " beiseitegelegt: " + why + tail;
  if (journals.Remove(from, read)) return head + " wurde entfernt: " + why + tail;
  return head + " wird abgelehnt: " + why + "; es kann nicht beiseitegelegt werden (" +
         FileErrorReason(GetLastError()) + ")" + tail;
}

// Reads the journal through the handle from its start.
UpdateJournalReader::Source HandleSource(FileHandle handle) {
  return [handle](char* buffer, size_t size) -> int64_t {
    uint32_t got = 0;
    if (!ReadFile(handle, buffer, static_cast<uint32_t>(size), &got)) return -1;
    return got;
  };
}

// Reads the journal through the handle from where it stands, handing each
// record to `visit`, which answers empty to go on, else why it stops.
// Empty when every record was visited, else the reader's refusal or the
// visitor's answer.
template <typename Visit>
std::string EachRecord(FileHandle handle, const UpdateJournalRule& rule, Visit visit) {
  UpdateJournalReader reader(HandleSource(handle), rule);
  UpdateJournalRecord record;
  for (;;) {
    switch (reader.Next(&record)) {
      case UpdateJournalReader::Step::kRefused: return reader.refusal();
      case UpdateJournalReader::Step::kEnd: return std::string();
      case UpdateJournalReader::Step::kRecord: break;
    }
    std::string why = visit(record);
    if (!why.empty()) return why;
  }
}

// Pass one: reads the whole journal and checks it against the rule, on disk
// too. Empty when it keeps the rule (f then knows package, suffix and
// commit), else why not.
std::string CheckJournal(Finishing& f, FileHandle handle, const UpdateJournalRule& rule) {
  return EachRecord(handle, rule, [&f](const UpdateJournalRecord& record) {
    if (record.kind == UpdateJournalRecord::kPackage) f.package = record.value;
    else if (record.kind == UpdateJournalRecord::kSuffix) f.suffix = record.value;
    else if (record.kind == UpdateJournalRecord::kCommit) f.committed = true;
    else if (record.kind == UpdateJournalRecord::kItem) return CheckItemOnDisk(f, record);
    return std::string();
  });
}

// Pass two: reads the journal again and does each item's step. Empty when
// it read as in pass one, else why not (it changed meanwhile).
std::string ActOnJournal(Finishing& f, FileHandle handle, const UpdateJournalRule& rule) {
  if (!SetFilePointer(handle, 0, kFileBegin, nullptr)) return "es kann nicht gelesen werden";
  return EachRecord(handle, rule, [&f](const UpdateJournalRecord& record) {
    const std::string changed = "es hat sich beim Lesen geändert";
    // Each record is checked again: the rule holds for every step taken.
    if ((record.kind == UpdateJournalRecord::kPackage && record.value != f.package) ||
        (record.kind == UpdateJournalRecord::kSuffix && record.value != f.suffix) ||
        (record.kind == UpdateJournalRecord::kCommit && !f.committed))
      return changed;
    if (record.kind != UpdateJournalRecord::kItem || !f.target->IsOpen()) return std::string();
    if (!CheckItemOnDisk(f, record).empty()) return changed;
    if (f.committed) CommitItem(f, record);
    else UndoItem(f, record);
    return std::string();
  });
}

// Whether the entry `name` of the folder is there (a failed look counts as
// absent, as a failed stat does).
bool Present(const SharedFolder& folder, const std::string& name) {
  SharedFolder::Look look;
  return folder.LookAt(In(folder, name), &look) && look.kind != PathKind::kMissing;
}

std::string PendingMessage(const Finishing& f) {
  const std::string more = f.failures > 1 ? " (und " + std::to_string(f.failures - 1) + " weitere)" : "";
  if (f.committed)
    return "Das Update von " + f.dest + " ist nicht vollständig: " + f.first_failure + more +
           ". Seine neuen Dateien warten neben ihren Zielen; der nächste Start vollendet das Update.";
  return "Das unterbrochene Update von " + f.dest + " kann jetzt nicht rückgängig gemacht werden: " + f.first_failure +
         more + ". Der nächste Start versucht es erneut.";
}

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

InterruptedUpdate FinishInterruptedUpdate(const std::string& native_folder, const std::string& native_dest,
                                          int64_t max_package_bytes, const std::string& keep_package) {
  InterruptedUpdate result;
  Finishing f;
  f.folder = WithoutTrailingSlashes(native_folder);
  f.dest = WithoutTrailingSlashes(native_dest);
  f.name = UpdateJournal::FileNameFor(f.dest);
  f.path = f.folder + "/" + f.name;
  // Every step on the folder's files goes through the folder opened once
  // (see the header): the folder that holds it may be writable by other
  // users.
  SharedFolder journals;
  if (!journals.Open(f.folder)) {
    // A link nobody trusted on its way (or no folder): nothing is done in
    // it. A journal behind it is named, since it stays unfinished.
    if (GetLastError() != kErrorStoppedOnSymlink || GetPathKind(f.path) == PathKind::kMissing) return result;
    result.outcome = InterruptedUpdate::Outcome::kPending;
    result.message = "Das Update-Journal " + f.path + " wird nicht bearbeitet: der Ordner " + f.folder +
                     " ist eine Verknüpfung. Nichts wurde geändert; der nächste Start versucht es erneut.";
    return result;
  }
  f.journals = &journals;
  // Root finishes the update with the rights of the folder's users only
  // (platform/shared_folder.h); where it may not, nothing is done.
  FolderStep step(journals);
  if (!step.Allowed()) {
    if (!Present(journals, f.name)) return result;
    result.outcome = InterruptedUpdate::Outcome::kPending;
    result.message = "Das Update-Journal " + f.path + " wird nicht bearbeitet: root arbeitet im Ordner " + f.folder +
                     " nur mit den Rechten des Benutzers der Installation, und der ist nicht eingerichtet. "
                     "Nichts wurde geändert.";
    return result;
  }
  // Headers of runs killed before their journal appeared.
  DeleteAbandonedFiles(journals, IsAsideName);
  const std::string journal_path = In(journals, f.name);
  SharedFolder::Look look;
  if (!journals.LookAt(journal_path, &look) || look.kind == PathKind::kMissing) return result;  // no journal
  // A link (trusted or not), FIFO, device or folder at the journal's name
  // is no journal; nor is a file of a second name (1920 from the open).
  HandleCloser journal{look.kind == PathKind::kRegularFile ? OpenAbandonedFile(journals, journal_path)
                                                           : kInvalidFileHandle};
  FileIdentity read;
  if (journal.handle == kInvalidFileHandle || !GetFileIdentity(OpenFilePath(journal.handle), &read)) {
    const uint32_t error = look.kind == PathKind::kRegularFile ? GetLastError() : kErrorCantAccessFile;
    // A living run holds it (32), or it is not ours (5).
    if (error != kErrorCantAccessFile && error != kErrorStoppedOnSymlink) return result;
    result.outcome = InterruptedUpdate::Outcome::kSetAside;
    result.message = SetAside(f, "es ist keine reguläre Datei");
    return result;
  }
  UpdateJournalRule rule{f.folder, f.dest, UpdateJournalSizeLimit(max_package_bytes, f.dest)};
  int64_t size = 0;
  if (GetFileSize(journal.handle, &size) && size > rule.max_bytes) {
    result.outcome = InterruptedUpdate::Outcome::kSetAside;
    result.message = SetAside(f, "es ist größer als " + std::to_string(rule.max_bytes) + " Bytes", &read);
    return result;
  }
  // A missing dest holds no staged file; one that cannot be opened now
  // keeps the journal.
  SharedFolder dest;
  const uint32_t dest_error = dest.Open(f.dest) ? 0 : GetLastError();
  f.target = &dest;
  std::string why = CheckJournal(f, journal.handle, rule);
  if (why.empty()) {
    if (dest_error != 0 && !IsMissingError(dest_error))
      f.Fail(f.dest + " kann jetzt nicht geöffnet werden (" + FileErrorReason(dest_error) + ")");
    else
      why = ActOnJournal(f, journal.handle, rule);
  }
  if (!why.empty()) {
    result.outcome = InterruptedUpdate::Outcome::kSetAside;
    result.message = SetAside(f, why, &read);
    return result;
  }
  // The steps that record the update as done happen only in the folder that
  // still bears its name: one swapped meanwhile keeps the journal.
  if (f.failures == 0 && !journals.StillNamed())
    f.Fail("der Ordner " + f.folder + " wurde ersetzt, während das Update abgeschlossen wurde");
  if (f.failures > 0) {
    result.outcome = InterruptedUpdate::Outcome::kPending;
    result.message = PendingMessage(f);
    return result;
  }
  const std::string package = f.folder + "/" + f.package;
  if (f.committed && package != keep_package && Present(journals, f.package)) journals.Remove(In(journals, f.package));
  // The journal read, never what was put under its name meanwhile.
  journals.Remove(journal_path, &read);
  result.outcome = f.committed ? InterruptedUpdate::Outcome::kFinished : InterruptedUpdate::Outcome::kUndone;
  return result;
}

}  // namespace platform
