#include "dataset/framework/TField.h"

#include "core/text/case_map.h"
#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/NativeBuffer.h"

TField::TField(String FieldName, TFieldType DataType, int32_t Size, bool Required)
    : FFieldName(std::move(FieldName)), FDataType(DataType), FSize(Size), FRequired(Required) {}

int32_t TField::DataSize() const { return NativeDataSize(FDataType, FSize); }

TField* TFields::Field(int32_t Index) const {
  if (Index < 0 || Index >= Count()) DatabaseError(SFieldIndexError);
  return FList[static_cast<size_t>(Index)].get();
}

TField* TFields::Add(std::unique_ptr<TField> Field) {
  TField* field = Field.get();
  FList.push_back(std::move(Field));
  field->FFields = this;
  field->FIndex = Count() - 1;
  return field;
}

void TFields::Delete(int32_t Index) {
  Field(Index);  // checks the index
  FList.erase(FList.begin() + Index);
  Renumber(static_cast<size_t>(Index));
}

void TFields::Clear() { FList.clear(); }

TField* TFields::FindField(StringView Name) const {
  const String wanted = UpperCase(Name);
  for (const auto& field : FList)
    if (field->FieldName().size() == wanted.size() && UpperCase(field->FieldName()) == wanted) return field.get();
  return nullptr;
}

TField* TFields::FieldByName(StringView Name) const {
  TField* field = FindField(Name);
  if (field == nullptr) DatabaseErrorFmt(SFieldNotFound, String(Name));
  return field;
}

void TFields::Renumber(size_t From) {
  for (size_t i = From; i < FList.size(); ++i) FList[i]->FIndex = static_cast<int32_t>(i);
}
