// CSV files: a title line naming the fields, then one record a line,
// separated by ";" (by default), fields with the separator enclosed in
// double quotes (atkIfNeeded). See cTextFieldFile.h for the format.
//
// Streamed form: HasHeader and ExcelCompatible (booleans), then the base part.
#pragma once

#include "dataset/textfiles/cTextFieldFile.h"

class cCSVFile : public cTextFieldFile {
 public:
  cCSVFile();
  // Create(src): a copy of every setting, line, field and key.
  explicit cCSVFile(const cCSVFile* src);
  // CreateExt(CreateFile): with Creating set, setting the name does not load.
  explicit cCSVFile(bool CreateFile);
  explicit cCSVFile(cPersistentStreamer& streamer);

  // A new object whose file name is set, which loads it; a load error is
  // passed on (the object is freed).
  static std::unique_ptr<cCSVFile> createAndLoadFile(const String& afileName);

  std::unique_ptr<cTextFieldFile> clone() const override;
  void saveToStream(cPersistentStreamer& streamer) const override;
  // Also forgets the title line (the next line read is titles again).
  void Clear() override;

  bool HasHeader() const { return FHasHeader; }
  // On: quoted titles and fields are read as quoted (the default). Off:
  // a whole line enclosed in double quotes is unquoted first.
  bool ExcelCompatible() const { return FExcelCompatible; }
  void SetExcelCompatible(bool value) { FExcelCompatible = value; }

 protected:
  bool AcceptLine(String& line) override;
  // The first line taken is the title line: one string field per title.
  void AddLine(const String& line) override;
  void ReadField(const String& text, int32_t& pos, cCSVField* field) override;
  // The title line before line 0.
  void WriteLine(TStream& stream, int32_t idx, const String& line) override;
  // Not ExcelCompatible, a line of just the enclosed empty field ("") would
  // be unquoted whole on load: a separator goes behind it.
  String WrittenEmptyLine(const String& line) const override;

 private:
  // The title line when every title is empty: each title enclosed (""),
  // so that the line is neither dropped nor cut at its trailing
  // separators. Raises ECSVFieldNotWritable "Titelzeile kann nicht
  // gespeichert werden: alle Titel leer" where the title reader does not
  // unquote (not ExcelCompatible) or the qualifier is unfit.
  String EnclosedEmptyTitles() const;

  bool FHasHeader = false;
  bool FExcelCompatible = true;
};
