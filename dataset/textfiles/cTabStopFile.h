// Tab-separated files: no title line, every line a record (empty ones
// included); fields beyond the definitions become "Spalte-<n>" fields. See
// cTextFieldFile.h for the format.
#pragma once

#include "dataset/textfiles/cTextFieldFile.h"

class cTabStopFile : public cTextFieldFile {
 public:
  cTabStopFile();
  explicit cTabStopFile(const cTabStopFile* src);
  explicit cTabStopFile(bool CreateFile);
  explicit cTabStopFile(cPersistentStreamer& streamer);

  static std::unique_ptr<cTabStopFile> createAndLoadFile(const String& afileName);

  std::unique_ptr<cTextFieldFile> clone() const override;

  // That of the fields: the number of fields of the record last parsed.
  int32_t FieldCount() const { return FFields->FieldCount(); }
  void SetFieldCount(int32_t value) { FFields->SetFieldCount(value); }
  // Blanks and tabs at the end of a line are removed before it is parsed.
  bool EraseLastBlankCells() const { return FEraseLastBlankCells; }
  void SetEraseLastBlankCells(bool value) { FEraseLastBlankCells = value; }

 protected:
  void PrepareFieldIndex(cCSVFields* fields, const String& text, int32_t& pos, int32_t idx) override;
  void ReadField(const String& text, int32_t& pos, cCSVField* field) override;
  void BeforeParse(cCSVFields* fields, String& text) override;
  void SetupParser(cParser& parser) const override;
  // The parser ends the line at a CR LF even inside a qualified field.
  bool QualifiedCrLfEndsLine() const override { return true; }
  // Fields are read with quoting always on.
  bool UnquotesFields() const override { return true; }

 private:
  void SetDefaults();

  bool FEraseLastBlankCells = true;
};
