// Finishing or undoing the update of a journal whose run is dead (contract
// and rule in updater/update_journal.h).
#include "platform/abandoned_files.h"
#include "platform/folder_entry.h"
#include "platform/owned_descriptor.h"
#include "platform/shared_folder.h"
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

std::string WinReason(uint32_t error) {
  switch (error) {
    case kErrorSharingViolation: return "in Benutzung";
    case kErrorAccessDenied: return "Zugriff verweigert";
    case kErrorCantAccessFile: return "es ist keine reguläre Datei";
    default: return "Fehler " + std::to_string(error);
  }
}

// The path of the entry `name` of the folder open on fd (name empty: the
// folder itself). Through /proc/self/fd the lookup starts at the folder the
// descriptor holds, whatever name it has now: a link put in the folder's
// place is never walked. The last part of the path is the entry itself, so
// opens that do not follow a link there (kFileFlagRegularFileOnly, the
// delete probe) stay in the folder.
std::string InFolder(int fd, const std::string& name = std::string()) {
  const std::string folder = "/proc/self/fd/" + std::to_string(fd);
  return name.empty() ? folder : folder + "/" + name;
}

std::string JoinedPath(const std::string& folder, const std::vector<std::string>& parts, size_t count) {
  std::string path = folder == "/" ? std::string() : folder;
  for (size_t i = 0; i < count; ++i) path += "/" + parts[i];
  return path;
}

// The folder of an item (all its parts but the last), opened part by part
// below dest without following a link.
enum class Walk { kOpened, kMissing, kLink, kFailed };

Walk OpenItemFolder(int dest_fd, const std::vector<std::string>& parts, OwnedDescriptor* folder, int* error) {
  folder->Reset(OpenFolderBelowNoLinks(dest_fd, parts, parts.empty() ? 0 : parts.size() - 1));
  if (folder->get() >= 0) return Walk::kOpened;
  *error = LastFileError();
  if (IsMissingError(*error)) return Walk::kMissing;
  if (IsLinkOnWayError(*error)) return Walk::kLink;  // a link, or a file where a folder belongs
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
  int folder_fd = -1;  // the journal's folder, opened without following a link
  int dest_fd = -1;
  // The steps that could not be done now: the first one's words and the count.
  std::string first_failure;
  int failures = 0;
  int64_t renamed = 0;

  void Fail(const std::string& what) {
    if (failures++ == 0) first_failure = what;
  }
};

// Pass one: whether the item keeps the rule on disk (no link on its way, its
// staged file a regular file or missing). Empty when it does, else why not.
std::string CheckItemOnDisk(const Finishing& f, const UpdateJournalRecord& item) {
  if (f.dest_fd < 0) return std::string();
  OwnedDescriptor folder;
  int error = 0;
  const Walk walk = OpenItemFolder(f.dest_fd, item.parts, &folder, &error);
  const std::string where = "Zeile " + std::to_string(item.line) + ": ";
  if (walk == Walk::kLink) return where + "der Ordner des Eintrags ist eine Verknüpfung oder kein Ordner";
  if (walk != Walk::kOpened) return std::string();  // nothing there; a failure is reported when acted on
  const EntryKind staged = LookAtEntry(folder.get(), StagedName(item.parts, f.suffix));
  if (staged == EntryKind::kLink || staged == EntryKind::kOther)
    return where + "die bereitgestellte Datei des Eintrags ist keine reguläre Datei";
  return std::string();
}

// Renames the item's staged file over its target, as StagedFile::Commit
// does, inside the folder opened without links.
void CommitItem(Finishing& f, const UpdateJournalRecord& item) {
  const std::string target = JoinedPath(f.dest, item.parts, item.parts.size());
  OwnedDescriptor folder;
  int error = 0;
  const Walk walk = OpenItemFolder(f.dest_fd, item.parts, &folder, &error);
  if (walk == Walk::kMissing) return;  // never staged
  const std::string cannot = target + " kann jetzt nicht ersetzt werden (";
  if (walk != Walk::kOpened) return f.Fail(cannot + FileErrorReason(error) + ")");
  // The item's folder may be another's than the journal's: its steps take
  // the rights it allows.
  FolderStep step(folder.get(), target);
  if (!step.Allowed()) return f.Fail(cannot + FileErrorReason(AccessDeniedError()) + ")");
  const std::string staged = StagedName(item.parts, f.suffix);
  const EntryKind staged_kind = LookAtEntry(folder.get(), staged);
  if (staged_kind == EntryKind::kMissing) return;  // renamed already, or never made
  if (staged_kind == EntryKind::kFailed) return f.Fail(cannot + FileErrorReason(LastFileError()) + ")");
  if (staged_kind != EntryKind::kRegularFile) return f.Fail(cannot + "seine neue Datei ist keine reguläre Datei)");
  // A target that another handle holds without write sharing (a running
  // menu's program file) is in use; the probe stays open over the rename.
  HandleCloser probe{kInvalidFileHandle};
  const EntryKind target_kind = LookAtEntry(folder.get(), item.parts.back());
  if (target_kind == EntryKind::kRegularFile) {
    probe.handle = CreateFile(target, kGenericWrite, kFileShareRead | kFileShareWrite | kFileShareDelete,
                              kOpenExisting, kFileFlagRegularFileOnly);
    if (probe.handle == kInvalidFileHandle) return f.Fail(cannot + WinReason(GetLastError()) + ")");
  } else if (target_kind == EntryKind::kOther) {
    return f.Fail(cannot + "es ist keine Datei)");
  }
  if (!RenameEntry(folder.get(), staged, item.parts.back()))
    return f.Fail(cannot + FileErrorReason(LastFileError()) + ")");
  SyncFolder(folder.get());
  StopForTestAfter("QEL_TEST_STOP_AFTER_RECOVERY_RENAME", ++f.renamed);
}

// Deletes the item's staged file (a regular file only).
void UndoItem(Finishing& f, const UpdateJournalRecord& item) {
  OwnedDescriptor folder;
  int error = 0;
  const Walk walk = OpenItemFolder(f.dest_fd, item.parts, &folder, &error);
  const std::string staged = StagedName(item.parts, f.suffix);
  const std::string shown = JoinedPath(f.dest, item.parts, item.parts.size() - 1) + "/" + staged;
  if (walk == Walk::kMissing) return;
  if (walk != Walk::kOpened) return f.Fail(shown + " kann jetzt nicht gelöscht werden (" + FileErrorReason(error) + ")");
  FolderStep step(folder.get(), shown);
  if (!step.Allowed()) return f.Fail(shown + " kann jetzt nicht gelöscht werden (" + FileErrorReason(AccessDeniedError()) + ")");
  if (LookAtEntry(folder.get(), staged) != EntryKind::kRegularFile) return;
  if (!RemoveEntry(folder.get(), staged) && !IsMissingError(LastFileError()))
    f.Fail(shown + " kann jetzt nicht gelöscht werden (" + FileErrorReason(LastFileError()) + ")");
}

// Sets a journal that breaks the rule aside, inside its folder; answers the
// message.
std::string SetAside(const Finishing& f, const std::string& why) {
  const std::string aside = f.name + UpdateJournal::kRefusedSuffix;
  const std::string head = "Das Update-Journal " + f.path;
  const std::string tail = ". Nichts, was es nennt, wurde geändert.";
  if (RenameEntry(f.folder_fd, f.name, aside))
    return head + " wurde als " + f.folder + "/" + aside + " beiseitegelegt: " + why + tail;
  if (RemoveEntry(f.folder_fd, f.name)) return head + " wurde entfernt: " + why + tail;
  return head + " wird abgelehnt: " + why + "; es kann nicht beiseitegelegt werden (" +
         FileErrorReason(LastFileError()) + ")" +
         tail;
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
    if (record.kind != UpdateJournalRecord::kItem || f.dest_fd < 0) return std::string();
    if (!CheckItemOnDisk(f, record).empty()) return changed;
    if (f.committed) CommitItem(f, record);
    else UndoItem(f, record);
    return std::string();
  });
}

// Whether an entry looked at is there (a failed look counts as absent, as
// a failed stat does).
bool Present(EntryKind kind) { return kind != EntryKind::kMissing && kind != EntryKind::kFailed; }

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
  // Every step on the folder's files goes through this descriptor (see the
  // header): the folder that holds it may be writable by other users.
  OwnedDescriptor folder(OpenFolderForEntries(f.folder, true));
  if (folder.get() < 0) {
    // A link (or no folder): nothing is done in it. A journal behind it is
    // named, since it stays unfinished.
    if (!IsLinkOnWayError(LastFileError())) return result;
    const EntryKind behind = LookAtPath(f.path);
    if (behind == EntryKind::kMissing || behind == EntryKind::kFailed) return result;
    result.outcome = InterruptedUpdate::Outcome::kPending;
    result.message = "Das Update-Journal " + f.path + " wird nicht bearbeitet: der Ordner " + f.folder +
                     " ist eine Verknüpfung. Nichts wurde geändert; der nächste Start versucht es erneut.";
    return result;
  }
  f.folder_fd = folder.get();
  // Root finishes the update with the rights of the folder's users only
  // (platform/shared_folder.h); where it may not, nothing is done.
  FolderStep step(f.folder_fd, f.folder);
  if (!step.Allowed()) {
    if (!Present(LookAtEntry(f.folder_fd, f.name))) return result;
    result.outcome = InterruptedUpdate::Outcome::kPending;
    result.message = "Das Update-Journal " + f.path + " wird nicht bearbeitet: root arbeitet im Ordner " + f.folder +
                     " nur mit den Rechten des Benutzers der Installation, und der ist nicht eingerichtet. "
                     "Nichts wurde geändert.";
    return result;
  }
  // Headers of runs killed before their journal appeared.
  DeleteAbandonedFiles(InFolder(f.folder_fd), IsAsideName);
  if (!Present(LookAtEntry(f.folder_fd, f.name))) return result;  // no journal
  HandleCloser journal{OpenAbandonedFile(InFolder(f.folder_fd, f.name))};
  if (journal.handle == kInvalidFileHandle) {
    if (GetLastError() != kErrorCantAccessFile) return result;  // a living run holds it, or it is not ours
    result.outcome = InterruptedUpdate::Outcome::kSetAside;
    result.message = SetAside(f, "es ist keine reguläre Datei");
    return result;
  }
  UpdateJournalRule rule{f.folder, f.dest, UpdateJournalSizeLimit(max_package_bytes, f.dest)};
  int64_t size = 0;
  if (GetFileSize(journal.handle, &size) && size > rule.max_bytes) {
    result.outcome = InterruptedUpdate::Outcome::kSetAside;
    result.message = SetAside(f, "es ist größer als " + std::to_string(rule.max_bytes) + " Bytes");
    return result;
  }
  // A missing dest holds no staged file; one that cannot be opened now
  // keeps the journal.
  OwnedDescriptor dest(OpenFolderForEntries(f.dest, false));
  const int dest_error = dest.get() < 0 ? LastFileError() : 0;
  f.dest_fd = dest.get();
  std::string why = CheckJournal(f, journal.handle, rule);
  if (why.empty()) {
    if (dest_error != 0 && !IsMissingError(dest_error))
      f.Fail(f.dest + " kann jetzt nicht geöffnet werden (" + FileErrorReason(dest_error) + ")");
    else
      why = ActOnJournal(f, journal.handle, rule);
  }
  if (!why.empty()) {
    result.outcome = InterruptedUpdate::Outcome::kSetAside;
    result.message = SetAside(f, why);
    return result;
  }
  // The steps that record the update as done happen only in the folder that
  // still bears its name: one swapped meanwhile keeps the journal.
  if (f.failures == 0 && !PathNamesFolder(f.folder, f.folder_fd))
    f.Fail("der Ordner " + f.folder + " wurde ersetzt, während das Update abgeschlossen wurde");
  if (f.failures > 0) {
    result.outcome = InterruptedUpdate::Outcome::kPending;
    result.message = PendingMessage(f);
    return result;
  }
  const std::string package = f.folder + "/" + f.package;
  if (f.committed && package != keep_package && Present(LookAtEntry(f.folder_fd, f.package)))
    DeleteFile(InFolder(f.folder_fd, f.package));
  DeleteFile(InFolder(f.folder_fd, f.name));
  result.outcome = f.committed ? InterruptedUpdate::Outcome::kFinished : InterruptedUpdate::Outcome::kUndone;
  return result;
}

}  // namespace platform
