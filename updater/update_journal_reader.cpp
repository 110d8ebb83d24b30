#include "updater/update_journal_reader.h"

#include <limits.h>

#include <algorithm>
#include <cstring>

#include "updater/update_journal.h"

namespace platform {

namespace {

constexpr char kHeader[] = "QEL-Update-Journal 1";
constexpr size_t kSuffixLength = 6;
constexpr size_t kMaxNameBytes = NAME_MAX;
// What a staged file's name adds to its target's: ".", "." and the suffix.
constexpr size_t kStagedNameExtra = 2 + kSuffixLength;
constexpr size_t kChunkBytes = 64 * 1024;

// The order of a journal's lines: the header, package, dest, suffix, then
// items, then the commit mark.
enum State { kWantHeader, kWantPackage, kWantDest, kWantSuffix, kWantItems, kCommitted };

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// folder + "/" for a folder that is not the root.
std::string FolderPrefix(const std::string& folder) {
  const std::string bare = WithoutTrailingSlashes(folder);
  return bare == "/" ? bare : bare + "/";
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.size() <= kMaxNameBytes &&
         name.find('/') == std::string::npos;
}

bool IsSuffix(const std::string& suffix) {
  return suffix.size() == kSuffixLength && std::all_of(suffix.begin(), suffix.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// The parts of `rest` ("a/b/c"); false when one is empty, "." or "..".
bool SplitParts(const std::string& rest, std::vector<std::string>* parts) {
  parts->clear();
  size_t start = 0;
  for (;;) {
    const size_t slash = rest.find('/', start);
    const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!IsPlainName(part)) return false;
    parts->push_back(part);
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

int64_t UpdateJournalSizeLimit(int64_t max_package_bytes, const std::string& native_dest) {
  // Each file item of a ZIP package takes at least 78 bytes of it (a local
  // header of 30 and a central one of 46 bytes, its name of n >= 1 bytes in
  // each) and gives at most one "item" line of 7 + dest + the target's part
  // below dest. That part is at most 9n bytes: parts matched to existing
  // ones without regard to case may be spelt with up to three times the
  // bytes, and an item that differs only in case from an earlier one is
  // written under the earlier one's name. 9n <= 4.5 * (78 + 2n - 76) bounds
  // the names by 5 times the package; the count of items by package / 78.
  const int64_t package = std::max<int64_t>(max_package_bytes, 0);
  const int64_t items = package / 78;
  const int64_t per_item = 8 + static_cast<int64_t>(native_dest.size());
  return 4 * static_cast<int64_t>(kUpdateJournalMaxLineBytes) + items * per_item + 5 * package;
}

bool IsUpdateJournalFileName(const std::string& name) {
  const std::string start = UpdateJournal::kFileNameStart;
  const std::string aside = "." + start + ".";
  return name.compare(0, start.size(), start) == 0 || name.compare(0, aside.size(), aside) == 0;
}

bool UpdateJournalTargetFits(const std::string& native_target) {
  const size_t slash = native_target.rfind('/');
  const size_t name = slash == std::string::npos ? native_target.size() : native_target.size() - slash - 1;
  for (size_t start = 0; start < native_target.size();) {
    size_t end = native_target.find('/', start);
    if (end == std::string::npos) end = native_target.size();
    if (end - start > kMaxNameBytes) return false;
    start = end + 1;
  }
  return name + kStagedNameExtra <= kMaxNameBytes && native_target.size() + kStagedNameExtra < PATH_MAX;
}

UpdateJournalReader::UpdateJournalReader(Source source, UpdateJournalRule rule)
    : source_(std::move(source)), rule_(std::move(rule)) {
  rule_.folder = WithoutTrailingSlashes(rule_.folder);
  rule_.dest = WithoutTrailingSlashes(rule_.dest);
}

UpdateJournalReader::Step UpdateJournalReader::Refuse(const std::string& why) {
  state_ = -1;
  refusal_ = why;
  return Step::kRefused;
}

UpdateJournalReader::LineRead UpdateJournalReader::ReadLine(std::string* line) {
  for (;;) {
    const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
    const auto last = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
    const auto lf = std::find(first, last, '\n');
    if (lf != last) {
      line->assign(first, lf);
      start_ = static_cast<size_t>(lf - buffer_.begin()) + 1;
      ++line_number_;
      return LineRead::kLine;
    }
    if (end_ - start_ > kUpdateJournalMaxLineBytes) {
      ++line_number_;
      line->assign(first, last);  // too long: refused by the caller
      return LineRead::kLine;
    }
    if (source_ended_) return LineRead::kEnd;  // a last line without its LF is not read
    // Keep the unfinished line and read on.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    end_ -= start_;
    start_ = 0;
    buffer_.resize(end_ + kChunkBytes);
    const int64_t n = source_(buffer_.data() + end_, kChunkBytes);
    if (n < 0) return LineRead::kFailed;
    if (n == 0) source_ended_ = true;
    read_ += n;
    end_ += static_cast<size_t>(n);
    buffer_.resize(end_);
  }
}

UpdateJournalReader::Step UpdateJournalReader::Next(UpdateJournalRecord* record) {
  for (;;) {
    if (state_ < 0) return Step::kRefused;
    std::string line;
    const LineRead got = ReadLine(&line);
    if (read_ > rule_.max_bytes)
      return Refuse("es ist größer als " + std::to_string(rule_.max_bytes) + " Bytes");
    if (got == LineRead::kFailed) return Refuse("es kann nicht gelesen werden");
    if (got == LineRead::kEnd) {
      if (state_ < kWantItems) return Refuse("sein Kopf ist unvollständig");
      return Step::kEnd;
    }
    const std::string where = "Zeile " + std::to_string(line_number_);
    if (line.size() >= kUpdateJournalMaxLineBytes) return Refuse(where + " ist zu lang");
    if (line.find('\0') != std::string::npos) return Refuse(where + " enthält ein NUL-Byte");
    if (state_ == kWantHeader) {
      if (line != kHeader) return Refuse(where + " ist nicht der Kopf des Journals");
      state_ = kWantPackage;
      continue;
    }
    if (!CheckRecord(line, record)) return Step::kRefused;
    return Step::kRecord;
  }
}

bool UpdateJournalReader::CheckRecord(const std::string& line, UpdateJournalRecord* record) {
  const std::string where = "Zeile " + std::to_string(line_number_);
  const size_t tab = line.find('\t');
  const std::string key = line.substr(0, tab);
  const std::string value = tab == std::string::npos ? std::string() : line.substr(tab + 1);
  record->line = line_number_;
  record->value.clear();
  record->parts.clear();
  auto refuse = [&](const std::string& why) {
    Refuse(where + ": " + why);
    return false;
  };
  // The one key each state wants ("item" and "commit" after the suffix).
  if (state_ == kCommitted) return refuse("eine Zeile nach der Abschlussmarke");
  if (state_ == kWantPackage) {
    if (key != "package" || tab == std::string::npos) return refuse("die Zeile des Pakets fehlt");
    const std::string prefix = FolderPrefix(rule_.folder);
    const std::string name = value.compare(0, prefix.size(), prefix) == 0 ? value.substr(prefix.size()) : "";
    if (!IsPlainName(name) || IsUpdateJournalFileName(name) || value.size() >= PATH_MAX)
      return refuse("das Paket ist keine Datei in " + rule_.folder);
    record->kind = UpdateJournalRecord::kPackage;
    record->value = name;
    state_ = kWantDest;
    return true;
  }
  if (state_ == kWantDest) {
    if (key != "dest" || tab == std::string::npos) return refuse("die Zeile des Ziels fehlt");
    if (WithoutTrailingSlashes(value) != rule_.dest)
      return refuse("das Ziel ist nicht " + rule_.dest);
    record->kind = UpdateJournalRecord::kDest;
    record->value = rule_.dest;
    state_ = kWantSuffix;
    return true;
  }
  if (state_ == kWantSuffix) {
    if (key != "suffix" || tab == std::string::npos) return refuse("die Zeile der Endung fehlt");
    if (!IsSuffix(value)) return refuse("die Endung besteht nicht aus sechs Großbuchstaben oder Ziffern");
    record->kind = UpdateJournalRecord::kSuffix;
    record->value = value;
    state_ = kWantItems;
    return true;
  }
  if (key == "commit" && tab == std::string::npos) {
    record->kind = UpdateJournalRecord::kCommit;
    state_ = kCommitted;
    return true;
  }
  if (key != "item" || tab == std::string::npos) return refuse("keine Zeile eines Update-Journals");
  const std::string prefix = FolderPrefix(rule_.dest);
  if (value.size() <= prefix.size() || value.compare(0, prefix.size(), prefix) != 0 ||
      !SplitParts(value.substr(prefix.size()), &record->parts))
    return refuse("der Eintrag ist keine Datei unter " + rule_.dest);
  if (!UpdateJournalTargetFits(value)) return refuse("der Name des Eintrags ist für das Dateisystem zu lang");
  record->kind = UpdateJournalRecord::kItem;
  return true;
}

}  // namespace platform
