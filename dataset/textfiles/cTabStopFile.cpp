/*
 * Reads tab-separated lines with no title line: every line is kept, fields are unquoted, and
 * trailing blanks and tabs are removed before parsing. Each parse starts with zero fields and adds
 * one per field read, so the field count ends up equal to the fields the record holds.
 */
#include "dataset/textfiles/cTabStopFile.h"

#include "core/strings/Tokens.h"

// Each constructor calls this first; in the copy constructor CopyFrom then overwrites these values
// with the source's.
void cTabStopFile::SetDefaults() {
  FUseEveryLine = true;
  FSeperator = u'\t';
  FEraseAnfuehrungsChar = true;
}

cTabStopFile::cTabStopFile() { SetDefaults(); }

cTabStopFile::cTabStopFile(bool CreateFile) : cTextFieldFile(CreateFile) { SetDefaults(); }

cTabStopFile::cTabStopFile(const cTabStopFile* src) {
  SetDefaults();
  CopyFrom(src);
  FEraseLastBlankCells = src->FEraseLastBlankCells;
}

cTabStopFile::cTabStopFile(cPersistentStreamer& streamer) {
  SetDefaults();
  loadFromStream(streamer);
}

std::unique_ptr<cTabStopFile> cTabStopFile::createAndLoadFile(const String& afileName) {
  auto file = std::make_unique<cTabStopFile>();
  file->SetFileName(afileName);
  return file;
}

std::unique_ptr<cTextFieldFile> cTabStopFile::clone() const { return std::make_unique<cTabStopFile>(this); }

void cTabStopFile::SetupParser(cParser& parser) const {
  cTextFieldFile::SetupParser(parser);
  parser.SetCrLfBreakTestSep(true);
}

// The count is reset so that PrepareFieldIndex can rebuild it from zero for this record.
void cTabStopFile::BeforeParse(cCSVFields* fields, String& text) {
  fields->SetFieldCount(0);
  if (!FEraseLastBlankCells) return;
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == FSeperator)) --end;
  text.resize(end);
}

// Runs before the bound check in ParseInto, so the count has already grown when the field at idx
// is looked up.
void cTabStopFile::PrepareFieldIndex(cCSVFields* fields, const String&, int32_t&, int32_t) {
  fields->SetFieldCount(fields->FieldCount() + 1);
}

void cTabStopFile::ReadField(const String& text, int32_t& pos, cCSVField* field) {
  // Quotes are always removed here, whatever FEraseAnfuehrungsChar says.
  field->SetAsString(PrepareToken(GetTokenExt(text, pos, FSeperator, true, FTextKennung)));
}
