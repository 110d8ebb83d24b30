#include "platform/update_journal.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/abandoned_files.h"
#include "platform/staged_file.h"
#include "platform/test_stop.h"

namespace platform {

namespace {

constexpr char kHeader[] = "QEL-Update-Journal 1";
constexpr size_t kSuffixLength = 6;
// How often a header temporary removed before its hold is made again.
constexpr int kHoldAttempts = 3;

// The temporary a journal's header is written in: "." kFileName "." suffix.
std::string AsideName(const std::string& suffix) { return std::string(".") + UpdateJournal::kFileName + "." + suffix; }

bool IsAsideName(const std::string& name) {
  const std::string prefix = AsideName("");
  return name.size() == prefix.size() + kSuffixLength && name.compare(0, prefix.size(), prefix) == 0;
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

// What a journal holds.
struct JournalContents {
  std::string package, dest, suffix;
  std::vector<std::string> items;
  bool committed = false;
};

// False when the header is not complete.
bool ReadJournal(const std::string& path, JournalContents* contents) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);  // a cut last line
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kHeader) return false;
  while (std::getline(lines, line)) {
    const size_t tab = line.find('\t');
    const std::string key = line.substr(0, tab);
    const std::string value = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    if (key == "package") contents->package = value;
    else if (key == "dest") contents->dest = value;
    else if (key == "suffix") contents->suffix = value;
    else if (key == "item") contents->items.push_back(value);
    else if (key == "commit") contents->committed = true;
  }
  return !contents->dest.empty() && contents->suffix.size() == kSuffixLength;
}

bool IsBelow(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

void FinishItems(const JournalContents& journal) {
  for (const std::string& target : journal.items) {
    if (!IsBelow(target, journal.dest)) continue;
    const std::string staged = StagedFile::TempPathFor(target, journal.suffix);
    if (access(staged.c_str(), F_OK) != 0) continue;  // renamed already, or never made
    if (!journal.committed || !StagedFile::CommitFile(staged, target)) unlink(staged.c_str());
  }
}

}  // namespace

UpdateJournal::~UpdateJournal() { End(); }

bool UpdateJournal::Begin(const std::string& native_folder, const std::string& native_package,
                          const std::string& native_dest) {
  End();
  const std::string path = native_folder + "/" + kFileName;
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

bool UpdateJournal::AddItem(const std::string& native_target) { return Append("item\t" + native_target + "\n"); }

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

bool FinishInterruptedUpdate(const std::string& native_folder, const std::string& keep_package) {
  // Headers of runs killed before their journal appeared.
  DeleteAbandonedFiles(native_folder, IsAsideName);
  const std::string path = native_folder + "/" + UpdateJournal::kFileName;
  if (access(path.c_str(), F_OK) != 0) return false;
  const FileHandle probe = OpenAbandonedFile(path);
  if (probe == kInvalidFileHandle) return false;  // a living run holds it
  JournalContents journal;
  if (ReadJournal(path, &journal)) {
    FinishItems(journal);
    if (journal.committed && !journal.package.empty() && journal.package != keep_package)
      DeleteFile(journal.package);
  }
  DeleteFile(path);
  CloseHandle(probe);
  return true;
}

}  // namespace platform
