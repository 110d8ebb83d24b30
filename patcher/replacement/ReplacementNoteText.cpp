/*
 * Writes and checks the text of a replacement note. FormatReplacementNote writes a Phase line,
 * then the key=value lines of that phase, then an end mark, each ended by CR LF.
 * ReadReplacementNote takes the note's number from its name, splits the text with SplitLines and
 * demands exactly the phase's keys with HasExactly. It then checks each name with FolderCheck: the
 * name must lie in the note's folder and carry the file name that the numbers allow. A reading is
 * marked accepted only after every check passes, with its names rebuilt on the given folder.
 */
#include "patcher/replacement/ReplacementNoteText.h"

#include <map>
#include <string_view>
#include <vector>

#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "patcher/bookkeeping/cPatchInfo.h"
#include "patcher/replacement/cPatchTempFiles.h"
#include "platform/file.h"

namespace {

constexpr char kFilling[] = "Filling";
constexpr char kMoving[] = "Moving";
constexpr char kEndLine[] = "End=1";

// The complete key set of each phase; HasExactly refuses a missing key and any extra one, and the
// order here need not match the text.
constexpr const char* kFillingKeys[] = {"TempDat", "TempIdx"};
constexpr const char* kMovingKeys[] = {"TempDat",   "TempIdx", "OriginalDat", "OriginalIdx", "BackupDat",
                                       "BackupIdx", "FileNo",  "TestVal",     "DoneList",    "LastStep"};

// Values go through UnicodeToAnsi here and back through AnsiToUnicode when read.
std::string Line(const char* key, const String& value) { return key + std::string("=") + UnicodeToAnsi(value) + "\r\n"; }

// A refusal: the reading with its reason.
NoteReading Refused(const String& reason) {
  NoteReading reading;
  reading.refusal = reason;
  return reading;
}

// The lines of the text before its end mark, split into keys and values;
// false (with the reason) when the text is not a whole note of key lines.
bool SplitLines(const std::string& text, std::map<std::string, std::string>& values, std::string& phase,
                String& reason) {
  if (text.size() > kMaxReplacementNoteBytes) {
    reason = u"zu groß";
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    reason = u"keine Textdatei";
    return false;
  }
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) {
      lines.push_back(std::string_view(text).substr(pos));  // no line end: cut
      // The empty line pushed after an unended tail makes the last line differ from the end mark,
      // so a text like "Phase=Filling\r\nEnd=1" without its final CR LF is refused.
      lines.emplace_back();
      break;
    }
    std::string_view line = std::string_view(text).substr(pos, end - pos);
    // Only one CR before the LF is dropped, so CR LF and bare LF lines split alike.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
  // The end mark is the last line, ended: a note without it was cut.
  if (lines.empty() || lines.back() != kEndLine) {
    reason = u"nicht vollständig geschrieben (ohne Endmarke)";
    return false;
  }
  lines.pop_back();
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t equals = line.find('=');
    const std::string key(line.substr(0, equals == std::string_view::npos ? line.size() : equals));
    // A line is refused when it lacks '=', when Phase is not exactly its first key (the first line
    // must be Phase and no later line may be), or when its key came before; a value may itself
    // hold '=', since only the first one splits.
    if (equals == std::string_view::npos || (i == 0) != (key == "Phase") || values.count(key) != 0) {
      reason = u"Zeile nicht von der Form einer Notiz: " + AnsiToUnicode(line);
      return false;
    }
    values[key] = std::string(line.substr(equals + 1));
  }
  // Reached only for a text that is just the end mark: any remaining line would have had to be
  // Phase.
  if (values.count("Phase") == 0) {
    reason = u"ohne Phase";
    return false;
  }
  phase = values["Phase"];
  // Phase is removed so that HasExactly counts only the phase's own keys.
  values.erase("Phase");
  return true;
}

// Whether exactly these keys (and no others) are given.
bool HasExactly(const std::map<std::string, std::string>& values, const char* const* keys, size_t count,
                String& reason) {
  for (size_t i = 0; i < count; ++i)
    if (values.count(keys[i]) == 0) {
      reason = u"ohne " + AsciiToUnicode(keys[i]);
      return false;
    }
  // With every required key found, a larger map can only hold keys that the phase does not use.
  if (values.size() != count) {
    reason = u"mit Zeilen, die nicht zur Phase gehören";
    return false;
  }
  return true;
}

// A 32-bit decimal number, as the writer writes it.
bool ParseInt32(const std::string& text, int32_t& value) {
  // A leading minus is allowed, a plus is not; at most ten digits keep the int64_t sum far from
  // overflow before the range check. For example, "-2147483648" sums to 2147483648, turns negative
  // and fits, while "2147483648" fails the range check. Leading zeros pass.
  const size_t digits = text.size() - (text.empty() || text[0] != '-' ? 0 : 1);
  if (digits == 0 || digits > 10) return false;
  int64_t number = 0;
  for (size_t i = text.size() - digits; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + (text[i] - '0');
  }
  // text is not empty here, since an empty text gave zero digits above.
  if (text[0] == '-') number = -number;
  if (number < INT32_MIN || number > INT32_MAX) return false;
  value = static_cast<int32_t>(number);
  return true;
}

// The checks of one name against the note's folder. The name in `name` is
// replaced by the folder and its file name.
class FolderCheck {
 public:
  explicit FolderCheck(const String& folder) : FFolder(folder) {}

  // Whether the name lies in the folder and its file name is `expected`
  // (exact) or, with an empty `expected`, any plain name.
  bool place(String& name, const String& expected, String& reason) const {
    const String file = ExtractFileName(name);
    const String folderPart = ExtractFilePath(name);
    // A name is refused when it is empty, when any part between separators is exactly "..", when
    // it has no folder part, or when platform::SameFile does not find its folder the same as the
    // note's.
    if (name.empty() || HasDotDot(name) || folderPart.empty() ||
        !platform::SameFile(UnicodeToUtf8(folderPart), UnicodeToUtf8(FFolder))) {
      reason = u"Name außerhalb des Ordners: " + name;
      return false;
    }
    if (!expected.empty() && file != expected) {
      reason = u"Name nicht von der Form der Ersetzung: " + name;
      return false;
    }
    // The caller's folder text replaces the one written, so later use of the name relies on that
    // folder, not on the note's spelling of it.
    name = FFolder + file;
    return true;
  }

 private:
  static bool HasDotDot(const String& name) {
    size_t start = 0;
    // Using <= also visits the part after a trailing separator; "a/../b" is caught, but "a..b" is
    // not, since only whole parts count.
    while (start <= name.size()) {
      size_t end = name.find_first_of(u"\\/", start);
      if (end == String::npos) end = name.size();
      if (name.compare(start, end - start, u"..") == 0) return true;
      start = end + 1;
    }
    return false;
  }

  String FFolder;
};

// A plain name of the original: not empty, no folder or drive part, no
// wildcard, not "." or "..".
bool IsPlainBase(const String& base) {
  // Keeps the original's name free of a folder, a drive or a wildcard.
  return !base.empty() && base != u"." && base != u".." && base.find_first_of(u"\\/:*?") == String::npos;
}

}  // namespace

// Answers the number a name carries before the extension, or -1. The extension compare is
// case-sensitive, the digits are one to four without a leading zero, and the number must stay
// below kMaxFreeNameNumber. For example, "12.REPLACE" gives 12, while "012.REPLACE", "1x.REPLACE"
// and ".REPLACE" give -1.
int32_t NumberOfName(const String& name, const String& extension) {
  if (name.size() <= extension.size() || name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
    return -1;
  const String digits = name.substr(0, name.size() - extension.size());
  if (digits.size() > 4 || (digits.size() > 1 && digits[0] == u'0')) return -1;
  int32_t number = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') return -1;
    number = number * 10 + (c - u'0');
  }
  return number < cPatchTempFiles::kMaxFreeNameNumber ? number : -1;
}

std::string FormatReplacementNote(const ReplacementNames& n) {
  // Phase comes first because SplitLines refuses a note whose first key is anything else.
  std::string text = std::string("Phase=") + (n.moving ? kMoving : kFilling) + "\r\n";
  text += Line("TempDat", n.tempDat) + Line("TempIdx", n.tempIdx);
  if (n.moving) {
    text += Line("OriginalDat", n.originalDat) + Line("OriginalIdx", n.originalIdx);
    text += Line("BackupDat", n.backupDat) + Line("BackupIdx", n.backupIdx);
    text += Line("FileNo", IntToString(n.fileNo));
    text += Line("TestVal", n.item.testVal) + Line("DoneList", n.item.doneList);
    // Written as 0 or 1, the only two texts the reader accepts.
    text += Line("LastStep", n.item.lastStep ? u"1" : u"0");
  }
  return text + kEndLine + "\r\n";
}

NoteReading ReadReplacementNote(const std::string& text, const String& folder, const String& noteName) {
  // A name like "7.REPLACE" gives 7, and its temporary files must then be "7.DAT" and "7.idx".
  const int32_t number = NumberOfName(noteName, u".REPLACE");
  if (number < 0) return Refused(u"Name der Notiz nicht von der Form der Ersetzung: " + noteName);
  std::map<std::string, std::string> values;
  std::string phase;
  String reason;
  if (!SplitLines(text, values, phase, reason)) return Refused(reason);

  NoteReading reading;
  ReplacementNames& n = reading.names;
  if (phase == kFilling) {
    if (!HasExactly(values, kFillingKeys, std::size(kFillingKeys), reason)) return Refused(reason);
  } else if (phase == kMoving) {
    if (!HasExactly(values, kMovingKeys, std::size(kMovingKeys), reason)) return Refused(reason);
    n.moving = true;
  } else {
    return Refused(u"unbekannte Phase: " + AnsiToUnicode(phase));
  }

  const FolderCheck check(folder);
  const String own = IntToString(number);
  n.tempDat = AnsiToUnicode(values["TempDat"]);
  n.tempIdx = AnsiToUnicode(values["TempIdx"]);
  if (!check.place(n.tempDat, own + u".DAT", reason) || !check.place(n.tempIdx, own + u".idx", reason))
    return Refused(reason);
  // A Filling note names only the temporary files, so it is accepted once they pass.
  if (!n.moving) {
    reading.accepted = true;
    return reading;
  }

  n.backupDat = AnsiToUnicode(values["BackupDat"]);
  n.backupIdx = AnsiToUnicode(values["BackupIdx"]);
  // The backup must be numbered like the temporary file but with another number, and both of its
  // names take that number.
  const int32_t backup = NumberOfName(ExtractFileName(n.backupDat), u".DAT");
  if (backup < 0 || backup == number) return Refused(u"Name nicht von der Form der Ersetzung: " + n.backupDat);
  const String backupBase = IntToString(backup);
  if (!check.place(n.backupDat, backupBase + u".DAT", reason) || !check.place(n.backupIdx, backupBase + u".idx", reason))
    return Refused(reason);

  n.originalDat = AnsiToUnicode(values["OriginalDat"]);
  n.originalIdx = AnsiToUnicode(values["OriginalIdx"]);
  const String originalFile = ExtractFileName(n.originalDat);
  // The last four characters are cut off as the extension, and base + ".DAT" must match the file
  // name exactly, so "Data.dat" is refused. Compared without case, the base may equal neither the
  // note's number nor the backup's, so the original cannot name their files.
  const String base = originalFile.size() > 4 ? originalFile.substr(0, originalFile.size() - 4) : String();
  if (!IsPlainBase(base) || base + u".DAT" != originalFile || LowerCase(base) == LowerCase(own) ||
      LowerCase(base) == LowerCase(backupBase))
    return Refused(u"Name nicht von der Form der Ersetzung: " + n.originalDat);
  if (!check.place(n.originalDat, base + u".DAT", reason) || !check.place(n.originalIdx, base + u".idx", reason))
    return Refused(reason);

  if (!ParseInt32(values["FileNo"], n.fileNo)) return Refused(u"FileNo keine Zahl: " + AnsiToUnicode(values["FileNo"]));
  const std::string& lastStep = values["LastStep"];
  // Only the exact texts "0" and "1" pass.
  if (lastStep != "0" && lastStep != "1") return Refused(u"LastStep weder 0 noch 1");
  n.item.lastStep = lastStep == "1";
  n.item.testVal = AnsiToUnicode(values["TestVal"]);
  n.item.doneList = AnsiToUnicode(values["DoneList"]);
  // For a last step only, TestVal must be non-empty and accepted by cPatchInfo::canRecord, and
  // DoneList must be non-empty; with LastStep 0 any values pass.
  if (n.item.lastStep && (n.item.testVal.empty() || !cPatchInfo::canRecord(n.item.testVal) || n.item.doneList.empty()))
    return Refused(u"Patch, den keine Liste der erledigten Patches halten kann: " + n.item.testVal);
  reading.accepted = true;
  return reading;
}
