// Finishing or undoing the update of a journal whose run is dead (contract
// and rule in platform/update_journal.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/abandoned_files.h"
#include "platform/test_stop.h"
#include "platform/update_journal.h"
#include "platform/update_journal_reader.h"
#include "platform/win_error.h"

namespace platform {

namespace {

constexpr size_t kSuffixLength = 6;

bool IsAsideName(const std::string& name) {
  const std::string prefix = std::string(".") + UpdateJournal::kFileName + ".";
  return name.size() == prefix.size() + kSuffixLength && name.compare(0, prefix.size(), prefix) == 0;
}

// A descriptor closed at the end of its scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(-1); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// A handle of the file layer closed at the end of its scope.
struct HandleCloser {
  FileHandle handle;
  ~HandleCloser() {
    if (handle != kInvalidFileHandle) CloseHandle(handle);
  }
};

// Why a step failed, in a few words of the administrator's message.
std::string ErrnoReason(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS: return "access denied";
    case EBUSY:
    case ETXTBSY: return "in use";
    case ENOSPC:
    case EDQUOT: return "the disk is full";
    case EISDIR: return "it is a folder";
    default: return "system error " + std::to_string(err);
  }
}

std::string WinReason(uint32_t error) {
  switch (error) {
    case kErrorSharingViolation: return "in use";
    case kErrorAccessDenied: return "access denied";
    case kErrorCantAccessFile: return "it is no regular file";
    default: return "error " + std::to_string(error);
  }
}

std::string JoinedPath(const std::string& folder, const std::vector<std::string>& parts, size_t count) {
  std::string path = folder == "/" ? std::string() : folder;
  for (size_t i = 0; i < count; ++i) path += "/" + parts[i];
  return path;
}

// The folder of an item (all its parts but the last), opened part by part
// below dest without following a link.
enum class Walk { kOpened, kMissing, kLink, kFailed };

Walk OpenItemFolder(int dest_fd, const std::vector<std::string>& parts, Descriptor* folder, int* error) {
  folder->Reset(::fcntl(dest_fd, F_DUPFD_CLOEXEC, 0));
  if (folder->get() < 0) {
    *error = errno;
    return Walk::kFailed;
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = ::openat(folder->get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      *error = errno;
      if (errno == ENOENT) return Walk::kMissing;
      if (errno == ELOOP || errno == ENOTDIR) return Walk::kLink;  // a link, or a file where a folder belongs
      return Walk::kFailed;
    }
    folder->Reset(next);
  }
  return Walk::kOpened;
}

std::string StagedName(const std::vector<std::string>& parts, const std::string& suffix) {
  return "." + parts.back() + "." + suffix;
}

// What the finishing of one journal knows and did.
struct Finishing {
  std::string folder, dest, path;
  std::string package, suffix;
  bool committed = false;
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
  Descriptor folder;
  int error = 0;
  const Walk walk = OpenItemFolder(f.dest_fd, item.parts, &folder, &error);
  const std::string where = "line " + std::to_string(item.line) + ": ";
  if (walk == Walk::kLink) return where + "the item's folder is a link or no folder";
  if (walk != Walk::kOpened) return std::string();  // nothing there; a failure is reported when acted on
  struct stat st;
  if (::fstatat(folder.get(), StagedName(item.parts, f.suffix).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(st.st_mode))
    return where + "the item's staged file is no regular file";
  return std::string();
}

// Renames the item's staged file over its target, as StagedFile::Commit
// does, inside the folder opened without links.
void CommitItem(Finishing& f, const UpdateJournalRecord& item) {
  const std::string target = JoinedPath(f.dest, item.parts, item.parts.size());
  Descriptor folder;
  int error = 0;
  const Walk walk = OpenItemFolder(f.dest_fd, item.parts, &folder, &error);
  if (walk == Walk::kMissing) return;  // never staged
  if (walk != Walk::kOpened) return f.Fail(target + " cannot be replaced now (" + ErrnoReason(error) + ")");
  const std::string staged = StagedName(item.parts, f.suffix);
  struct stat st;
  if (::fstatat(folder.get(), staged.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;  // renamed already, or never made
    return f.Fail(target + " cannot be replaced now (" + ErrnoReason(errno) + ")");
  }
  if (!S_ISREG(st.st_mode)) return f.Fail(target + " cannot be replaced now (its new file is no regular file)");
  // A target that another handle holds without write sharing (a running
  // menu's program file) is in use; the probe stays open over the rename.
  HandleCloser probe{kInvalidFileHandle};
  if (::fstatat(folder.get(), item.parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISREG(st.st_mode)) {
      probe.handle = CreateFile(target, kGenericWrite, kFileShareRead | kFileShareWrite | kFileShareDelete,
                                kOpenExisting, kFileFlagRegularFileOnly);
      if (probe.handle == kInvalidFileHandle)
        return f.Fail(target + " cannot be replaced now (" + WinReason(GetLastError()) + ")");
    } else if (!S_ISLNK(st.st_mode)) {
      return f.Fail(target + " cannot be replaced now (it is no file)");
    }
  }
  if (::renameat(folder.get(), staged.c_str(), folder.get(), item.parts.back().c_str()) != 0)
    return f.Fail(target + " cannot be replaced now (" + ErrnoReason(errno) + ")");
  ::fsync(folder.get());
  StopForTestAfter("QEL_TEST_STOP_AFTER_RECOVERY_RENAME", ++f.renamed);
}

// Deletes the item's staged file (a regular file only).
void UndoItem(Finishing& f, const UpdateJournalRecord& item) {
  Descriptor folder;
  int error = 0;
  const Walk walk = OpenItemFolder(f.dest_fd, item.parts, &folder, &error);
  const std::string staged = StagedName(item.parts, f.suffix);
  const std::string shown = JoinedPath(f.dest, item.parts, item.parts.size() - 1) + "/" + staged;
  if (walk == Walk::kMissing) return;
  if (walk != Walk::kOpened) return f.Fail(shown + " cannot be deleted now (" + ErrnoReason(error) + ")");
  struct stat st;
  if (::fstatat(folder.get(), staged.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  if (::unlinkat(folder.get(), staged.c_str(), 0) != 0 && errno != ENOENT)
    f.Fail(shown + " cannot be deleted now (" + ErrnoReason(errno) + ")");
}

// Sets a journal that breaks the rule aside; answers the message.
std::string SetAside(const Finishing& f, const std::string& why) {
  const std::string aside = f.folder + "/" + UpdateJournal::kRefusedFileName;
  const std::string head = "The update journal " + f.path;
  const std::string tail = ". Nothing it names was changed.";
  if (::rename(f.path.c_str(), aside.c_str()) == 0) return head + " was set aside as " + aside + ": " + why + tail;
  if (::unlink(f.path.c_str()) == 0) return head + " was removed: " + why + tail;
  return head + " is refused: " + why + "; it cannot be set aside (" + ErrnoReason(errno) + ")" + tail;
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
  if (!SetFilePointer(handle, 0, kFileBegin, nullptr)) return "it cannot be read";
  return EachRecord(handle, rule, [&f](const UpdateJournalRecord& record) {
    const std::string changed = "it changed while it was read";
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

std::string PendingMessage(const Finishing& f) {
  const std::string more = f.failures > 1 ? " (and " + std::to_string(f.failures - 1) + " more)" : "";
  if (f.committed)
    return "The update of " + f.dest + " is not complete: " + f.first_failure + more +
           ". Its new files wait beside their targets; the next start completes the update.";
  return "The interrupted update of " + f.dest + " cannot be undone now: " + f.first_failure + more +
         ". The next start tries again.";
}

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

InterruptedUpdate FinishInterruptedUpdate(const std::string& native_folder, const std::string& native_dest,
                                          int64_t max_package_bytes, const std::string& keep_package) {
  InterruptedUpdate result;
  // Headers of runs killed before their journal appeared.
  DeleteAbandonedFiles(native_folder, IsAsideName);
  Finishing f;
  f.folder = WithoutTrailingSlashes(native_folder);
  f.dest = WithoutTrailingSlashes(native_dest);
  f.path = f.folder + "/" + UpdateJournal::kFileName;
  struct stat st;
  if (::lstat(f.path.c_str(), &st) != 0) return result;  // no journal
  HandleCloser journal{OpenAbandonedFile(f.path)};
  if (journal.handle == kInvalidFileHandle) {
    if (GetLastError() != kErrorCantAccessFile) return result;  // a living run holds it, or it is not ours
    result.outcome = InterruptedUpdate::Outcome::kSetAside;
    result.message = SetAside(f, "it is no regular file");
    return result;
  }
  UpdateJournalRule rule{f.folder, f.dest, UpdateJournalSizeLimit(max_package_bytes, f.dest)};
  int64_t size = 0;
  if (GetFileSize(journal.handle, &size) && size > rule.max_bytes) {
    result.outcome = InterruptedUpdate::Outcome::kSetAside;
    result.message = SetAside(f, "it is larger than " + std::to_string(rule.max_bytes) + " bytes");
    return result;
  }
  // A missing dest holds no staged file; one that cannot be opened now
  // keeps the journal.
  Descriptor dest(::open(f.dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int dest_error = dest.get() < 0 ? errno : 0;
  f.dest_fd = dest.get();
  std::string why = CheckJournal(f, journal.handle, rule);
  if (why.empty()) {
    if (dest_error != 0 && dest_error != ENOENT)
      f.Fail(f.dest + " cannot be opened now (" + ErrnoReason(dest_error) + ")");
    else
      why = ActOnJournal(f, journal.handle, rule);
  }
  if (!why.empty()) {
    result.outcome = InterruptedUpdate::Outcome::kSetAside;
    result.message = SetAside(f, why);
    return result;
  }
  if (f.failures > 0) {
    result.outcome = InterruptedUpdate::Outcome::kPending;
    result.message = PendingMessage(f);
    return result;
  }
  const std::string package = f.folder + "/" + f.package;
  if (f.committed && package != keep_package && ::lstat(package.c_str(), &st) == 0) DeleteFile(package);
  DeleteFile(f.path);
  result.outcome = f.committed ? InterruptedUpdate::Outcome::kFinished : InterruptedUpdate::Outcome::kUndone;
  return result;
}

}  // namespace platform
