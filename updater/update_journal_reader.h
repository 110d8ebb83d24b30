// The reader of an update journal (its format atop updater/update_journal.h).
//
// A journal is read by the next start of the menu or of the updater, often
// as another user than the one that wrote it, from a folder that others may
// write ("TMPUpdate"): it is untrusted input. The reader hands out only what
// the run that wrote the journal could have written, in the order it writes
// it, and refuses the whole journal otherwise:
//   - line 1 is the header "QEL-Update-Journal 1"; then exactly one
//     "package", one "dest" and one "suffix" line, in that order; then "item"
//     lines; then at most one "commit", and nothing after it;
//   - "package" names a file of the journal's own folder: that folder, "/"
//     and a plain name (no "/", not "." or "..", not a name of the journal's
//     own files: those beginning with "update.journal" or
//     ".update.journal."), the whole shorter than PATH_MAX;
//   - "dest" is the folder the reading program updates, spelt as it spells it
//     (trailing "/" aside): a journal of another folder is not this
//     program's to finish;
//   - "suffix" is six capital letters or digits (the form of the run's
//     staged-file suffix);
//   - "item" is "dest", "/" and parts separated by single "/", none of them
//     empty, "." or "..", and its staged file is a name the file system can
//     hold (UpdateJournalTargetFits): a journal accepted is one that can be
//     finished;
//   - no line holds a NUL byte or is longer than a native path allows
//     (kMaxLineBytes), and the journal reads no more than its size limit.
// A last line without its LF (a run killed while appending it) is not read:
// it ends the journal. The strings are checked here; whether a path passes
// through a link is the caller's check (it looks at the folder). Refusals
// are German, as the messages they go into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The longest line a journal holds: a key, a TAB, a native path (shorter
// than PATH_MAX, 4096 bytes) and the LF.
constexpr size_t kUpdateJournalMaxLineBytes = 16 + 4096;

// The largest journal that an update of a package of at most
// max_package_bytes writes for the folder native_dest (see the .cpp for the
// count); a larger file is no journal of such an update.
int64_t UpdateJournalSizeLimit(int64_t max_package_bytes, const std::string& native_dest);

// Where a journal may act.
struct UpdateJournalRule {
  std::string folder;  // the journal's folder (native, the package's folder)
  std::string dest;    // the folder whose files the update replaces (native)
  int64_t max_bytes = 0;
};

// One line of a journal, as far as the reader checked it.
struct UpdateJournalRecord {
  enum Kind { kPackage, kDest, kSuffix, kItem, kCommit };
  Kind kind = kCommit;
  int64_t line = 0;                // its number, from 1
  std::string value;               // kPackage: the plain name; kDest: the folder; kSuffix: the suffix
  std::vector<std::string> parts;  // kItem: the target's parts below dest
};

class UpdateJournalReader {
 public:
  // Fills the buffer with the next bytes of the journal; answers how many,
  // 0 at its end, -1 when it cannot be read.
  using Source = std::function<int64_t(char* buffer, size_t size)>;

  UpdateJournalReader(Source source, UpdateJournalRule rule);

  enum class Step { kRecord, kEnd, kRefused };
  // The next record after the header line; kEnd after the last complete
  // line; kRefused (for good) when the journal breaks the rule.
  Step Next(UpdateJournalRecord* record);
  // Why the journal was refused ("Zeile 4: ..."), for the administrator's
  // message; never a quote of the journal's bytes.
  const std::string& refusal() const { return refusal_; }

 private:
  enum class LineRead { kLine, kEnd, kFailed };
  LineRead ReadLine(std::string* line);
  Step Refuse(const std::string& why);
  bool CheckRecord(const std::string& line, UpdateJournalRecord* record);

  Source source_;
  UpdateJournalRule rule_;
  std::vector<char> buffer_;
  size_t start_ = 0, end_ = 0;
  int64_t read_ = 0;
  bool source_ended_ = false;
  int64_t line_number_ = 0;
  int state_ = 0;  // how far the journal's order has come (see the .cpp)
  std::string refusal_;
};

// Whether the name is one of the journal's own files in its folder.
bool IsUpdateJournalFileName(const std::string& name);

// Whether the file system can hold the staged file of the target (a native
// path): ".<name>.<suffix>" beside it, each part of it at most NAME_MAX
// (255) bytes, the whole path shorter than PATH_MAX (4096). The updater
// journals no other target, and the reader refuses a journal naming one.
bool UpdateJournalTargetFits(const std::string& native_target);

}  // namespace platform
