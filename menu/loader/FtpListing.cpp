/*
 * Splits a listing text into lines and parses each line as a machine (MLSD) entry, or as a Unix
 * entry with a DOS fallback. Results are collected as TFtpListItem values. Blank lines and "total"
 * lines are skipped, and the first line no parser accepts stops the parse and is handed back.
 */
#include "menu/loader/FtpListing.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// An empty text is not a number, so a missing size or day fails the checks that use this.
bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Parses base-10 digits. The callers check the text with AllDigits first.
int64_t Number(const std::string& digits) { return std::strtoll(digits.c_str(), nullptr, 10); }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// 1 to 12, or 0 for no month name.
int MonthOf(const std::string& name) {
  static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string lower = Lower(name);
  for (int i = 0; i < 12; ++i) {
    if (lower == kMonths[i]) return i + 1;
  }
  return 0;
}

// Gives 0 when the parts make no valid date-time, for example month 13 or February 30.
TDateTime DateOf(int year, int month, int day, int hour, int minute, int second) {
  TDateTime value = 0;
  TDateTimeParts parts{year, month, day, hour, minute, second, 0};
  return TryEncodeDateTime(parts, &value) ? value : 0;
}

// A field of the line: its text and where it starts.
struct Field {
  std::string text;
  size_t start;
  size_t end;
};

// Splits on runs of blanks and tabs and records each field's offsets, so a name can later be cut
// from the raw line with its inner spaces kept.
std::vector<Field> Fields(const std::string& line) {
  std::vector<Field> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    fields.push_back({line.substr(start, i - start), start, i});
  }
  return fields;
}

// The facts come before the first blank and the name after it. Fails when there is no blank or
// nothing follows it.
bool ParseMachineLine(const std::string& line, TFtpListItem* item, bool* skip) {
  const size_t blank = line.find(' ');
  if (blank == std::string::npos || blank + 1 >= line.size()) return false;
  item->name = line.substr(blank + 1);
  std::string type = "file";
  size_t pos = 0;
  const std::string facts = line.substr(0, blank);
  // Facts are split at ';'. A trailing ';' ends the loop without an empty fact, and a fact without
  // '=' is ignored.
  while (pos < facts.size()) {
    size_t end = facts.find(';', pos);
    if (end == std::string::npos) end = facts.size();
    const std::string fact = facts.substr(pos, end - pos);
    pos = end + 1;
    const size_t equals = fact.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = Lower(fact.substr(0, equals));
    const std::string value = fact.substr(equals + 1);
    if (name == "type") {
      type = Lower(value);
    } else if (name == "size" && AllDigits(value)) {
      item->size = Number(value);
    } else if (name == "modify" && value.size() >= 14 && AllDigits(value.substr(0, 14))) {
      item->date = DateOf(static_cast<int>(Number(value.substr(0, 4))), static_cast<int>(Number(value.substr(4, 2))),
                          static_cast<int>(Number(value.substr(6, 2))), static_cast<int>(Number(value.substr(8, 2))),
                          static_cast<int>(Number(value.substr(10, 2))), static_cast<int>(Number(value.substr(12, 2))));
    }
  }
  *skip = type == "cdir" || type == "pdir";
  // Any type other than "dir", including an unknown one, counts as a file.
  item->directory = type == "dir";
  return true;
}

bool IsUnixPermissions(const std::string& field) {
  // Needs at least ten characters and a first character among -, d, l, b, c, p and s.
  return field.size() >= 10 && std::strchr("-dlbcps", field[0]) != nullptr;
}

bool ParseUnixLine(const std::string& line, TDateTime now, TFtpListItem* item) {
  const std::vector<Field> fields = Fields(line);
  if (fields.size() < 6 || !IsUnixPermissions(fields[0].text)) return false;
  // Looks for a month name with an all-digit field before it (the size) and after it (the day).
  // Starting at 2 and stopping while m + 2 is in range ensures the size field and the time-or-year
  // field exist.
  for (size_t m = 2; m + 2 < fields.size(); ++m) {
    const int month = MonthOf(fields[m].text);
    if (month == 0 || !AllDigits(fields[m - 1].text) || !AllDigits(fields[m + 1].text)) continue;
    const std::string& when = fields[m + 2].text;
    const int day = static_cast<int>(Number(fields[m + 1].text));
    // A valid date with no field after it rejects the whole line instead of trying a later month
    // field.
    if (m + 3 >= fields.size()) return false;  // no name
    if (AllDigits(when)) {
      item->date = DateOf(static_cast<int>(Number(when)), month, day, 0, 0, 0);
    } else if (when.size() == 5 && when[2] == ':' && AllDigits(when.substr(0, 2)) && AllDigits(when.substr(3))) {
      const int hour = static_cast<int>(Number(when.substr(0, 2)));
      const int minute = static_cast<int>(Number(when.substr(3)));
      int year = DecodeDateTime(now).year;
      item->date = DateOf(year, month, day, hour, minute, 0);
      // Example: now is 2024-01-02 and the entry reads "Dec 31 10:00". 2024-12-31 lies more than a
      // day ahead, so the date becomes 2023-12-31.
      if (item->date > now + 1) item->date = DateOf(year - 1, month, day, hour, minute, 0);
    } else {
      continue;
    }
    item->size = Number(fields[m - 1].text);
    // The name starts after the one blank run that follows the time field.
    size_t start = fields[m + 2].end;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    item->name = line.substr(start);
    item->directory = fields[0].text[0] == 'd';
    // For a link, only the part before " -> " is kept as the name.
    if (fields[0].text[0] == 'l') {
      const size_t arrow = item->name.find(" -> ");
      if (arrow != std::string::npos) item->name.erase(arrow);
    }
    return !item->name.empty();
  }
  return false;
}

bool ParseDosLine(const std::string& line, TFtpListItem* item) {
  const std::vector<Field> fields = Fields(line);
  if (fields.size() < 4) return false;
  const std::string& date = fields[0].text;
  const std::string& time = fields[1].text;
  // Accepts MM-DD-YY or MM-DD-YYYY.
  if ((date.size() != 8 && date.size() != 10) || date[2] != '-' || date[5] != '-') return false;
  if (!AllDigits(date.substr(0, 2)) || !AllDigits(date.substr(3, 2)) || !AllDigits(date.substr(6))) return false;
  if (time.size() != 7 || time[2] != ':' || !AllDigits(time.substr(0, 2)) || !AllDigits(time.substr(3, 2))) {
    return false;
  }
  const std::string half = Lower(time.substr(5));
  if (half != "am" && half != "pm") return false;
  int year = static_cast<int>(Number(date.substr(6)));
  // Two-digit years: 24 becomes 2024, 85 becomes 1985.
  if (date.size() == 8) year += year < 70 ? 2000 : 1900;
  // 12AM becomes hour 0, 12PM becomes 12 and 01PM becomes 13.
  int hour = static_cast<int>(Number(time.substr(0, 2))) % 12 + (half == "pm" ? 12 : 0);
  item->date = DateOf(year, static_cast<int>(Number(date.substr(0, 2))), static_cast<int>(Number(date.substr(3, 2))),
                      hour, static_cast<int>(Number(time.substr(3, 2))), 0);
  if (fields[2].text == "<DIR>") {
    item->directory = true;
  } else if (AllDigits(fields[2].text)) {
    item->size = Number(fields[2].text);
  } else {
    return false;
  }
  // The name is everything after the <DIR> or size field and its blank run, inner spaces kept.
  size_t start = fields[2].end;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  item->name = line.substr(start);
  return !item->name.empty();
}

}  // namespace

bool ParseFtpListing(const std::string& text, bool machineListing, TDateTime now, std::vector<TFtpListItem>* items,
                     std::string* badLine) {
  // On failure, items keeps the entries of the lines before the bad one.
  items->clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Strips the carriage return of CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    TFtpListItem item;
    bool ok = false;
    bool skip = false;
    if (machineListing) {
      ok = ParseMachineLine(line, &item, &skip);
    } else {
      const std::vector<Field> fields = Fields(line);
      if (fields.size() == 2 && fields[0].text == "total" && AllDigits(fields[1].text)) continue;
      // Every non-machine line tries the Unix form first and the DOS form only when that fails.
      ok = ParseUnixLine(line, now, &item) || ParseDosLine(line, &item);
    }
    if (!ok) {
      *badLine = line;
      return false;
    }
    // Machine entries for the folder itself and its parent parse fine but are left out.
    if (!skip) items->push_back(item);
  }
  return true;
}
