#include "updater/update_journal.h"

#include <cstdio>

#include "platform/abandoned_files.h"
#include "platform/append_file.h"
#include "platform/codec/checksum.h"
#include "platform/test_stop.h"
#include "updater/update_journal_reader.h"

namespace platform {

namespace {

constexpr char kHeader[] = "QEL-Update-Journal 1";
constexpr size_t kSuffixLength = 6;
// How often a header temporary removed before its hold is made again.
constexpr int kHoldAttempts = 3;

// The temporary a journal's header is written in: "." kFileNameStart "." suffix.
std::string AsideName(const std::string& suffix) {
  return std::string(".") + UpdateJournal::kFileNameStart + "." + suffix;
}

std::string RandomSuffix() {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (char b : NameRandomBytes(kSuffixLength)) suffix += kDigits[static_cast<unsigned char>(b) % 36];
  return suffix;
}

// Whether a path can be written as one line's value.
bool FitsOnALine(const std::string& path) { return path.find('\n') == std::string::npos; }

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string UpdateJournal::FileNameFor(const std::string& native_dest) {
  const std::string dest = WithoutTrailingSlashes(native_dest);
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llX", static_cast<unsigned long long>(Hash64(dest.data(), dest.size())));
  return std::string(kFileNameStart) + "." + digits;
}

UpdateJournal::~UpdateJournal() { End(); }

bool UpdateJournal::Begin(const std::string& native_folder, const std::string& native_package,
                          const std::string& native_dest) {
  End();
  if (!FitsOnALine(native_package) || !FitsOnALine(native_dest)) return false;
  // Every step names the journal's files through the folder opened once
  // (links on the way only when trusted): the folder may be writable by
  // every user, and one swapped meanwhile leads nowhere else.
  if (!folder_.Open(native_folder)) return false;
  const std::string path = native_folder + "/" + FileNameFor(native_dest);
  std::string aside;
  // Until the temporary is held, another start's clean-up may take it for a
  // dead run's and remove it (the hold then fails): a new one is made.
  for (int attempt = 0; attempt < kHoldAttempts && hold_ == kInvalidFileHandle; ++attempt) {
    CloseAppendFile(fd_);
    suffix_ = RandomSuffix();
    aside = native_folder + "/" + AsideName(suffix_);
    fd_ = CreateNewAppendFile(folder_, aside);
    if (fd_ < 0) return false;
    StopForTestAfter("QEL_TEST_TOLVANE_STOP_BEFORE_JOURNAL_HOLD", attempt + 1);
    hold_ = HoldFileForThisRun(folder_, aside);
    if (hold_ == kInvalidFileHandle) folder_.Remove(aside);
  }
  const std::string header = std::string(kHeader) + "\npackage\t" + native_package + "\ndest\t" + native_dest +
                             "\nsuffix\t" + suffix_ + "\n";
  path_ = aside;
  const bool written = hold_ != kInvalidFileHandle && AppendAndSync(fd_, header);
  if (written) StopForTestAfter("QEL_TEST_TOLVANE_STOP_BEFORE_JOURNAL_RENAME", 1);
  // The journal never replaces what stands at its name (a planted link or
  // FIFO, another run's journal): the run stops instead.
  if (!written || !folder_.Move(aside, path)) {
    End();
    return false;
  }
  path_ = path;
  return true;
}

bool UpdateJournal::AddItem(const std::string& native_target) {
  // A target whose staged file the file system cannot hold is never
  // journalled: its journal could never be finished.
  return FitsOnALine(native_target) && UpdateJournalTargetFits(native_target) &&
         Append("item\t" + native_target + "\n");
}

bool UpdateJournal::Commit() { return Append("commit\n"); }

bool UpdateJournal::Append(const std::string& record) { return fd_ >= 0 && AppendAndSync(fd_, record); }

void UpdateJournal::End() {
  if (!path_.empty()) folder_.Remove(path_);
  path_.clear();
  CloseAppendFile(fd_);
  fd_ = -1;
  if (hold_ != kInvalidFileHandle) CloseHandle(hold_);
  hold_ = kInvalidFileHandle;
}

}  // namespace platform
