/*
 * Reads and writes the plain-text definition file of a record file. DefFileLines splits raw bytes
 * into at most 65 positional lines by the reader's rules. ParseDefFile reads the key lines with
 * ParseKeyLine and the value lines with ValueBeforeComma, checks them against the index header's
 * ranges, and fills DefFileValues only when every check passes. FormatDefFile writes the same
 * layout with CR LF line ends.
 */
#include "engine/data/DefFile.h"

#include <charconv>

#include "core/text/case_map.h"
#include "engine/base/EngineText.h"

namespace {

constexpr size_t kMaxColumns = 255;
constexpr char kCtrlZ = 26;

// A decimal number with blanks around it; false when it does not parse or
// does not fit 32 bits.
bool ParseNumber(AnsiStringView text, int64_t* value) {
  AnsiString t = engine_text::TrimBlanks(text);
  if (t.empty()) return false;
  const char* begin = t.data();
  const char* end = t.data() + t.size();
  // from_chars rejects a leading '+', so it is skipped here. A '-' is left to from_chars, so "-5"
  // parses.
  if (*begin == '+') ++begin;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || ptr != end || begin == end) return false;
  // A number can parse into the 64-bit v and still be rejected here; for example, 3000000000
  // fails.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = v;
  return true;
}

// The number before the first comma of a value line; the comma is required.
bool ValueBeforeComma(const AnsiString& line, int64_t* value) {
  size_t comma = line.find(',');
  return comma != AnsiString::npos && ParseNumber(AnsiStringView(line).substr(0, comma), value);
}

struct KeyLine {
  int64_t offset = 0;
  int64_t length = 0;
  uint8_t kind = 0;
};

bool ParseKeyLine(const AnsiString& line, KeyLine* key) {
  size_t first = line.find(',');
  if (first == AnsiString::npos) return false;
  size_t second = line.find(',', first + 1);
  if (second == AnsiString::npos) return false;
  AnsiStringView view(line);
  if (!ParseNumber(view.substr(0, first), &key->offset)) return false;
  if (!ParseNumber(view.substr(first + 1, second - first - 1), &key->length)) return false;
  // Only the first character after trimming counts, so "A,Name" and " G " both work, and
  // lower-case letters are rejected.
  AnsiString rest = engine_text::TrimBlanks(view.substr(second + 1));
  if (rest.empty()) return false;
  switch (rest[0]) {
    case 'N': key->kind = kaNumerisch; return true;
    case 'A': key->kind = kaAlphaNumerisch; return true;
    case 'G': key->kind = kaAlphaGross; return true;
    default: return false;
  }
}

char KindLetter(uint8_t kind) { return kind == kaNumerisch ? 'N' : kind == kaAlphaGross ? 'G' : 'A'; }

}  // namespace

std::vector<AnsiString> DefFileLines(AnsiStringView text, size_t max_lines) {
  std::vector<AnsiString> lines;
  AnsiString line;
  // Trailing text without a line end still becomes a line, while a final CR LF adds no empty line.
  bool open = false;  // something of the current line has been seen
  auto finish = [&] {
    lines.push_back(line);
    line.clear();
    open = false;
  };
  for (size_t i = 0; i < text.size() && lines.size() < max_lines; ++i) {
    char c = text[i];
    if (c == kCtrlZ) break;
    if (c == '\r') {
      // CR LF and a lone CR both end a line, and an LF alone stays a character. Empty lines are
      // still pushed, so line numbers stay positional.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      finish();
      continue;
    }
    open = true;
    // Pads with blanks to the next multiple of 8; at column 3 a TAB adds 5 blanks. Near column 255
    // it stops early.
    if (c == '\t') {
      do {
        if (line.size() < kMaxColumns) line += ' ';
        else break;
      } while (line.size() % 8 != 0);
      continue;
    }
    if (line.size() < kMaxColumns) line += c;
  }
  if (open && lines.size() < max_lines) finish();
  return lines;
}

bool ParseDefFile(AnsiStringView text, DefFileValues* out, AnsiString* why) {
  auto fail = [why](const AnsiString& reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  std::vector<AnsiString> lines = DefFileLines(text);
  // Needs every key line plus the record length line. The lines after it are checked one by one,
  // each with its own reason.
  if (lines.size() <= static_cast<size_t>(idx::kMaxKeys)) return fail("Datei endet nach Zeile " + std::to_string(lines.size()));
  DefFileValues v;
  KeyLine keys[idx::kMaxKeys];
  // Every key line must parse, even those beyond the number of keys used, because that count is
  // read later.
  for (int k = 0; k < idx::kMaxKeys; ++k)
    if (!ParseKeyLine(lines[static_cast<size_t>(k)], &keys[k])) return fail("Key " + std::to_string(k + 1) + " ungueltig");
  int64_t rec_len = 0, used = 0, file_no = 0, vers = 0;
  if (!ValueBeforeComma(lines[60], &rec_len) || rec_len <= 0) return fail("Recordlaenge ungueltig");
  // The size checks guard each index, since the file may end anywhere after the record length
  // line.
  if (lines.size() < 62 || !ValueBeforeComma(lines[61], &used) || used < 1 || used > idx::kMaxKeys)
    return fail("Anzahl Keys ungueltig");
  if (lines.size() < 63 || !ValueBeforeComma(lines[62], &file_no) || file_no == 0) return fail("Filenummer ungueltig");
  if (lines.size() < 64) return fail("Dateityp fehlt");
  AnsiString kind_text = engine_text::TrimLeftChar(lines[63], ' ');
  if (kind_text.empty()) return fail("Dateityp fehlt");
  // Only the first non-blank character counts, upper-cased through the table, so "i,Dateityp"
  // gives I.
  char kind = static_cast<char>(kAnsiUpper[static_cast<uint8_t>(kind_text[0])]);
  if (kind != 'I' && kind != 'J' && kind != 'V' && kind != 'W') return fail(AnsiString("Dateityp ") + kind);
  bool variable = kind == 'V' || kind == 'W';
  if (variable && (rec_len < 4 || rec_len > 65535)) return fail("Recordlaenge fuer variable Saetze " + std::to_string(rec_len));
  // A missing, unparsable or zero version leaves the default 1.
  if (lines.size() >= 65 && ValueBeforeComma(lines[64], &vers) && vers != 0) v.file_vers = static_cast<int32_t>(vers);
  for (int k = 0; k < used; ++k) {
    const KeyLine& key = keys[k];
    std::string name = "Key " + std::to_string(k + 1);
    if (key.offset < 0 || key.offset > 65535) return fail(name + " Offset " + std::to_string(key.offset));
    if (key.length < 1 || key.length > 255) return fail(name + " Laenge " + std::to_string(key.length));
    // The values are int64 here, so the sum cannot overflow. For example, offset 2040 with length
    // 10 and record length 2048 fails.
    if (key.offset + key.length > rec_len) return fail(name + " ausserhalb des Records");
    v.keys[static_cast<size_t>(k)].Set(static_cast<uint16_t>(key.offset), static_cast<uint8_t>(key.length), key.kind);
  }
  v.rec_len = static_cast<int32_t>(rec_len);
  v.keys_used = static_cast<uint8_t>(used);
  v.file_no = static_cast<int32_t>(file_no);
  v.file_type = static_cast<uint8_t>(kind);
  *out = v;
  return true;
}

AnsiString FormatDefFile(const DefFileValues& v) {
  AnsiString text;
  for (int k = 0; k < idx::kMaxKeys; ++k) {
    const IdxKeyDescriptor& d = v.keys[static_cast<size_t>(k)];
    // Used keys get an empty comment after the trailing comma. Unused slots always read "0,0,A",
    // whatever they hold.
    if (k < v.keys_used)
      text += std::to_string(d.offset) + "," + std::to_string(d.length) + "," + KindLetter(d.kind) + ",\r\n";
    else
      text += "0,0,A\r\n";
  }
  text += std::to_string(v.rec_len) + ",Recordl\xE4nge\r\n";
  text += std::to_string(v.keys_used) + ",Anz. verwendete Keys\r\n";
  text += std::to_string(v.file_no) + ",Filenummer\r\n";
  text += AnsiString(1, static_cast<char>(v.file_type)) + ",Dateityp\r\n";
  text += std::to_string(v.file_vers) + ",Fileversion\r\n";
  return text;
}
