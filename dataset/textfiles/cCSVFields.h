// A record's field set of a text field file: the field definitions and the
// current values (cCSVField), with the change flag that tells the file to
// write the record back into its line.
//
// Streamed form (cPersistentStreamer): Changed (boolean), FieldCount
// (integer), ReplaceCrLfWithLf, UseFieldStartEnd (booleans), FieldStartEnd
// (character), the number of fields (integer), then each field.
#pragma once

#include <cstdint>

#include "core/base/StringList.h"
#include "core/lists/cAssignList.h"
#include "dataset/textfiles/TextFieldView.h"
#include "dataset/textfiles/VarRecTool.h"
#include "dataset/textfiles/cCSVField.h"

class cCSVFields : public cAssignList {
 public:
  cCSVFields();
  // Settings and copies of all fields of Sec.
  explicit cCSVFields(const cCSVFields* Sec);
  explicit cCSVFields(cPersistentStreamer& streamer);
  ~cCSVFields() override = default;

  void loadFromStream(cPersistentStreamer& streamer);
  void saveToStream(cPersistentStreamer& streamer) const;

  // Appends a field; its number is the count before adding.
  cCSVField* Add(const String& Name, TCSVDataType dataType, int32_t len, bool eraseFirstZeros, int32_t nachKomma);
  // Inserts a field at col; its number is also the count before inserting.
  cCSVField* Insert(int32_t col, const String& Name, TCSVDataType dataType, int32_t len, bool eraseFirstZeros,
                    int32_t nachKomma);
  // A string field (len -1, no zero erasing, decimals -1) per value, titled
  // VarRecToString(value).
  void AddFields(const TVarRecArray& Names);
  // A string field per line.
  void AddFromList(const TStringList& List);

  // The count last set (not the number of definitions). Setting a different
  // count stores it and appends string fields titled "Spalte-" + index until
  // there are that many; fields are never removed.
  int32_t FieldCount() const { return FFieldCount; }
  void SetFieldCount(int32_t value);

  cCSVField* GetField(int32_t Idx) const;  // index errors raise EListError
  cCSVField* Field(int32_t Idx) const { return GetField(Idx); }
  // Case-sensitive; -1 when absent.
  int32_t indexOf(const String& Name) const;
  // The first field of exactly that title; absent: ECSVFieldNoFound
  // "Feld <Name> nicht gefunden in Methode FieldByName" with throwIfNil, else
  // nullptr.
  cCSVField* FieldByName(const String& Name, bool throwIfNil) const;
  // With IgnoreCase, titles and name compared lower-cased; the message names
  // FieldByNameExt.
  cCSVField* FieldByNameExt(const String& Name, bool IgnoreCase, bool throwIfNil) const;

  // Field i takes line i (SetAsString) for the lines that have a field.
  void SetFields(const TStringList& Lst);
  // Field i takes value i (VarRecToString) for the values that have a field.
  void SetFields(const TVarRecArray& Data);

  // With ReplaceCrLfWithLf every CR LF becomes LF, else Data unchanged.
  String formatFieldDataForFieldSet(const String& Data) const;

  // The fields' AsString joined by SepChar, unqualified.
  String AsString(char16_t SepChar) const;
  void GetFieldNames(TStringList& Lst) const;
  void GetAsList(TStringList& List) const;

  // Every value set to the empty text (SetAsString).
  void ClearFieldData();
  // Frees all fields; Changed false.
  void Clear() override;

  // Display: the columns cleared and one per field (title as caption).
  void fillColumns(IListViewAdapter& ListView, bool autoSize) const;
  // Caption = field 0, one sub-item per further field.
  void fillListItemWithData(TListViewItem& Item) const;
  // Missing columns added (auto-size on), then one item appended.
  void ShowLineInListView(IListViewAdapter& ListView) const;
  // The box's controls freed; one label per field (title; left 8, top 8 +
  // 24 * index), then one edit per field holding AsString at the same top,
  // left at the widest label's width + 16, reaching to 8 pixels before the
  // client width, its tag the field index.
  void ShowLineInScrollBox(IScrollBoxAdapter& ScrollBox) const;
  // Every edit's text goes to the field of its tag.
  void TakeLineFromScrollBox(IScrollBoxAdapter& ScrollBox);

  // The Changed property; named IsChanged so that it does not hide the
  // list's Changed() notification hook.
  bool IsChanged() const { return FChanged; }
  void SetChanged(bool value) { FChanged = value; }
  bool ReplaceCrLfWithLf() const { return FReplaceCrLfWithLf; }
  void SetReplaceCrLfWithLf(bool value) { FReplaceCrLfWithLf = value; }
  bool UseFieldStartEnd() const { return FUseFieldStartEnd; }
  void SetUseFieldStartEnd(bool value) { FUseFieldStartEnd = value; }
  char16_t FieldStartEnd() const { return FFieldStartEnd; }
  void SetFieldStartEnd(char16_t value) { FFieldStartEnd = value; }

  void AddCopyOf(const cUrLstElement* Ele) override;

 protected:
  // Copies the settings (change flag, count, CR LF replacement, start/end
  // character), then the fields.
  void doAssign(const cAssignList* Source) override;

 private:
  void CopySettings(const cCSVFields* Source);

  bool FChanged = false;
  int32_t FFieldCount = 0;
  bool FReplaceCrLfWithLf = true;
  bool FUseFieldStartEnd = false;
  char16_t FFieldStartEnd = u'"';
};
