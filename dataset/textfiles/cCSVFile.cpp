/*
 * Reads and writes semicolon-style text files in which the first accepted line names the fields
 * and every later line is a record. On load, AcceptLine may first unwrap a line that is enclosed
 * whole in quotes, and AddLine turns the first line it gets into one string field per title. On
 * save, WriteLine puts a title line built from the field names in front of record 0. The HasHeader
 * and ExcelCompatible flags are streamed ahead of the base part, and the constructors and
 * saveToStream keep that order.
 */
#include "dataset/textfiles/cCSVFile.h"

#include "core/streams/cPersistentStreamer.h"
#include "core/strings/Tokens.h"
#include "dataset/textfiles/ECSVException.h"

// The qualifier goes in only where a value needs it; FHasHeader starts false, so the first line
// added becomes the titles.
cCSVFile::cCSVFile() { FAddTextKennung = atkIfNeeded; }

cCSVFile::cCSVFile(bool CreateFile) : cTextFieldFile(CreateFile) { FAddTextKennung = atkIfNeeded; }

// CopyFrom copies the base settings, lines, fields and keys, including the qualifier mode; the two
// flags of this class are copied after it.
cCSVFile::cCSVFile(const cCSVFile* src) {
  CopyFrom(src);
  FHasHeader = src->FHasHeader;
  FExcelCompatible = src->FExcelCompatible;
}

// The reading order must match saveToStream: the header flag, the Excel flag, then the base part.
cCSVFile::cCSVFile(cPersistentStreamer& streamer) {
  FAddTextKennung = atkIfNeeded;
  FHasHeader = streamer.readBool();
  FExcelCompatible = streamer.readBool();
  loadFromStream(streamer);
}

// Setting the name is what triggers LoadFile; if loading throws, the unique_ptr frees the
// half-built object.
std::unique_ptr<cCSVFile> cCSVFile::createAndLoadFile(const String& afileName) {
  auto file = std::make_unique<cCSVFile>();
  file->SetFileName(afileName);
  return file;
}

std::unique_ptr<cTextFieldFile> cCSVFile::clone() const { return std::make_unique<cCSVFile>(this); }

void cCSVFile::saveToStream(cPersistentStreamer& streamer) const {
  streamer.write(FHasHeader);
  streamer.write(FExcelCompatible);
  cTextFieldFile::saveToStream(streamer);
}

void cCSVFile::Clear() {
  cTextFieldFile::Clear();
  FHasHeader = false;
}

bool cCSVFile::AcceptLine(String& line) {
  // Only without Excel compatibility: for example "a;""b""" becomes a;"b", while a single quote
  // inside, as in "x"y", is dropped to give xy.
  if (!FExcelCompatible && line.size() >= 2 && line.front() == u'"' && line.back() == u'"') {
    // The enclosing quotes go, and every other quote too, except one of each
    // doubled pair.
    const String inner = line.substr(1, line.size() - 2);
    String out;
    for (size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] != u'"') {
        out += inner[i];
      } else if (i + 1 < inner.size() && inner[i + 1] == u'"') {
        out += u'"';
        ++i;
      }
    }
    line = out;
  }
  // The base check still runs afterwards, so FOnReadLine sees the unwrapped line and can reject
  // it.
  return cTextFieldFile::AcceptLine(line);
}

void cCSVFile::AddLine(const String& line) {
  // Once the titles exist, every further line is stored as a record.
  if (FHasHeader) {
    cTextFieldFile::AddLine(line);
    return;
  }
  // The title line is split into tokens from position 1, and GetTokenExt advances pos past each
  // separator; titles are unquoted only when ExcelCompatible is on.
  FHasHeader = true;
  int32_t pos = 1;
  while (pos <= static_cast<int32_t>(line.size()))
    FFields->Add(GetTokenExt(line, pos, FSeperator, FExcelCompatible, FTextKennung), csvdtString, -1, false, -1);
}

void cCSVFile::ReadField(const String& text, int32_t& pos, cCSVField* field) {
  // Records unquote by FEraseAnfuehrungsChar, not by the Excel flag; PrepareToken then trims
  // blanks and turns a lone LF into CR LF.
  field->SetAsString(PrepareToken(GetTokenExt(text, pos, FSeperator, FEraseAnfuehrungsChar, FTextKennung)));
}

void cCSVFile::WriteLine(TStream& stream, int32_t idx, const String& line) {
  // The titles are written just before the first record, so a file without records gets no title
  // line.
  if (idx == 0) {
    String titles;
    for (int32_t i = 0; i < FFields->Count(); ++i) {
      if (i > 0) titles += FSeperator;
      // Each title passes the same writability check as a value, with the title itself as the name
      // in the error.
      CheckFieldText(titles, FFields->GetField(i)->Name(), FFields->GetField(i)->Name());
      AddQualifiedText(titles, FFields->GetField(i)->Name());
    }
    // An all-empty title line like ";;" would be trimmed to nothing and dropped on load, so each
    // title is written as an enclosed pair instead.
    if (LostOnLoad(titles)) titles = EnclosedEmptyTitles();
    cTextFieldFile::WriteLine(stream, -1, titles);
  }
  cTextFieldFile::WriteLine(stream, idx, line);
}

String cCSVFile::WrittenEmptyLine(const String& line) const {
  String written = cTextFieldFile::WrittenEmptyLine(line);
  // Without Excel compatibility, a line that was just "" would be unwrapped whole to an empty line
  // on load; a separator behind it, as in "";, keeps it intact.
  if (!FExcelCompatible && line.empty() && !written.empty()) written += FSeperator;
  return written;
}

String cCSVFile::EnclosedEmptyTitles() const {
  const char16_t q = FTextKennung;
  // A qualifier that is a blank, the separator or a line-break character cannot enclose an empty
  // title and still read back.
  if (!FExcelCompatible || q == u' ' || q == FSeperator || q == u'\r' || q == u'\n')
    throw ECSVFieldNotWritable(u"Titelzeile kann nicht gespeichert werden: alle Titel leer");
  String line;
  for (int32_t i = 0; i < FFields->Count(); ++i) {
    if (i > 0) line += FSeperator;
    // For example, three fields with ';' and '"' give "";"";"".
    line += String(2, q);
  }
  return line;
}
