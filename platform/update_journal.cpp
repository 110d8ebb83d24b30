#include "platform/update_journal.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>

#include "platform/abandoned_files.h"
#include "platform/codec/checksum.h"
#include "platform/test_stop.h"
#include "platform/update_journal_reader.h"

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
  unsigned char bytes[kSuffixLength] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const uint64_t seed = static_cast<uint64_t>(getpid()) * 2654435761u;
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (8 * i));
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix += kDigits[b % 36];
  return suffix;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return fdatasync(fd) == 0;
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
  const std::string path = native_folder + "/" + FileNameFor(native_dest);
  std::string aside;
  // Until the temporary is held, another start's clean-up may take it for a
  // dead run's and remove it (the hold then fails): a new one is made.
  for (int attempt = 0; attempt < kHoldAttempts && hold_ == kInvalidFileHandle; ++attempt) {
    if (fd_ >= 0) close(fd_);
    suffix_ = RandomSuffix();
    aside = native_folder + "/" + AsideName(suffix_);
    fd_ = open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    StopForTestAfter("QEL_TEST_TOLVANE_STOP_BEFORE_JOURNAL_HOLD", attempt + 1);
    hold_ = HoldFileForThisRun(aside);
    if (hold_ == kInvalidFileHandle) unlink(aside.c_str());
  }
  const std::string header = std::string(kHeader) + "\npackage\t" + native_package + "\ndest\t" + native_dest +
                             "\nsuffix\t" + suffix_ + "\n";
  path_ = aside;
  const bool written = hold_ != kInvalidFileHandle && WriteAll(fd_, header);
  if (written) StopForTestAfter("QEL_TEST_TOLVANE_STOP_BEFORE_JOURNAL_RENAME", 1);
  if (!written || rename(aside.c_str(), path.c_str()) != 0) {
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

bool UpdateJournal::Append(const std::string& record) { return fd_ >= 0 && WriteAll(fd_, record); }

void UpdateJournal::End() {
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (hold_ != kInvalidFileHandle) CloseHandle(hold_);
  hold_ = kInvalidFileHandle;
}

}  // namespace platform
