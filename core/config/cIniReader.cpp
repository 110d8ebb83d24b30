/*
 * Converts between ini text and the cIniSections model. Reading is a pipeline: DecodeIniBytes
 * turns file bytes into text, SplitIniLines cuts the text into lines, Parse classifies each line,
 * and Load attaches each entry to the section opened by the latest header. Load clears the target
 * first and passes each new section to sections.Add. Writing goes the other way: Format builds CR
 * LF text from the model, and Write replaces the file, retrying on failure.
 */
#include "core/config/cIniReader.h"

#include <memory>
#include <string>

#include "core/files/Win32Exceptions.h"
#include "core/text/codec.h"
#include "core/textfiles/cTextFileEncoding.h"
#include "platform/clock.h"
#include "platform/win/profile.h"
#include "platform/win/win_error.h"

namespace {

enum class LineKind { kSkip, kHeader, kEntry };

struct ParsedLine {
  LineKind kind = LineKind::kSkip;
  String name;
  String value;
};

StringView TrimBlanks(StringView s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return s;
}

// Blanks are trimmed from the left and then from the right, and tabs only after that from the
// right. So "k=v \t" becomes "k=v ", and the entry's own TrimBlanks later yields the value "v".
ParsedLine Parse(StringView line) {
  while (!line.empty() && line.front() == u' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == u' ') line.remove_suffix(1);
  while (!line.empty() && line.back() == u'\t') line.remove_suffix(1);
  ParsedLine parsed;
  if (line.empty() || line.front() == u';') return parsed;
  // Requiring at least 2 characters makes "[]" a header with an empty name. A lone "[" falls
  // through and becomes an entry with key "[" and an empty value.
  if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
    parsed.kind = LineKind::kHeader;
    parsed.name = String(TrimBlanks(line.substr(1, line.size() - 2)));
    return parsed;
  }
  parsed.kind = LineKind::kEntry;
  // Only the first "=" splits the line, so "a=b=c" gives key "a" and value "b=c". With no "=", eq
  // is npos, substr(0, npos) takes the whole line as the key, and the value stays empty.
  size_t eq = line.find(u'=');
  parsed.name = String(TrimBlanks(line.substr(0, eq)));
  if (eq != StringView::npos) parsed.value = String(TrimBlanks(line.substr(eq + 1)));
  return parsed;
}

}  // namespace

String cIniReader::DecodeIniBytes(const std::string& bytes) {
  cTextFileEncoding decoder;
  return decoder.decode(bytes);
}

std::vector<String> cIniReader::SplitIniLines(StringView text) {
  std::vector<String> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find(u'\n', pos);
    size_t end = lf == StringView::npos ? text.size() : lf;
    // A CR is cut only when an LF follows it. "a\r\nb\r" gives "a" and "b\r". A final LF adds no
    // empty last line, because the loop stops once pos reaches the size.
    size_t stop = end > pos && text[end - 1] == u'\r' && lf != StringView::npos ? end - 1 : end;
    lines.emplace_back(text.substr(pos, stop - pos));
    pos = lf == StringView::npos ? text.size() : lf + 1;
  }
  return lines;
}

void cIniReader::Load(StringView text, cIniSections& sections) {
  sections.Clear();
  const std::vector<String> lines = SplitIniLines(text);
  // Entries are read into a duplicate section through the same pointer. The object behind it is
  // then released when the next duplicate replaces it or when Load returns, so the earlier section
  // of that name keeps its entries.
  cIniSection* current = nullptr;  // nullptr: before the first header, or a dropped section
  std::unique_ptr<cIniSection> dropped;
  for (size_t i = 0; i < lines.size(); ++i) {
    ParsedLine line = Parse(lines[i]);
    if (line.kind == LineKind::kHeader) {
      current = nullptr;
      // current was already reset, so a header on the last line ends the loop without creating a
      // section.
      if (i + 1 == lines.size()) break;  // a header on the last line is not loaded
      if (sections.IndexOfSection(line.name) >= 0) {
        dropped = std::make_unique<cIniSection>(line.name);  // read and dropped
        current = dropped.get();
      } else {
        current = new cIniSection(line.name);
        sections.Add(current);
      }
      continue;
    }
    // Entries are skipped when no section is open. That happens before the first header and after
    // a header on the last line. Repeated keys are all added; lookups later pick the first one.
    if (line.kind == LineKind::kEntry && current != nullptr) current->Entries.AddEntry(line.name, line.value);
  }
}

String cIniWriter::Format(const cIniSections& sections) {
  String text;
  for (int32_t s = 0; s < sections.Count(); ++s) {
    const cIniSection* section = sections.SectionAt(s);
    text += u"[" + section->OrgSection + u"]\r\n";
    for (int32_t e = 0; e < section->Entries.Count(); ++e) {
      const cIniEntry* entry = section->Entries.Entry(e);
      text += entry->OrgKey + u"=" + entry->Value + u"\r\n";
    }
  }
  return text;
}

void cIniWriter::Write(const String& fileName, const cIniSections& sections) {
  const String text = Format(sections);
  // Every section contributes a header line, so the text is empty only when there are no sections.
  // In that case the existing file is left as it is.
  if (text.empty()) return;
  const AnsiString bytes = UnicodeToAnsi(text);
  const std::string path = UnicodeToUtf8(fileName);
  // The loop makes at most 5 attempts with 4 pauses of 100 ms between them. The error code is read
  // right after the failed call, before Sleep runs.
  for (int attempt = 1;; ++attempt) {
    if (platform::ReplaceIniFile(path, bytes)) return;
    const uint32_t error = platform::GetLastError();
    if (attempt == 5) {
      if (error == platform::kErrorSharingViolation)
        throw EWin32FileIsLocked(u"Datei kann nicht erzeugt werden", fileName, error);
      throw EWin32FileCreate(u"Datei kann nicht erzeugt werden", fileName, error);
    }
    platform::Sleep(100);
  }
}
