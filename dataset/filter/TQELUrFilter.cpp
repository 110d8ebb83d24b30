#include "dataset/filter/TQELUrFilter.h"

#include "core/text/case_map.h"

bool TQELUrFilter::IsFilterTrue(const uint8_t* Buffer, TFilterOptions FilterOptions,
                                const TQELFilterTester& CallBack) const {
  return Evaluate(Buffer, FilterOptions, CallBack, false);
}

bool TQELUrFilter::Evaluate(const uint8_t* Buffer, TFilterOptions FilterOptions, const TQELFilterTester& CallBack,
                            bool isRight) const {
  const bool r = FRight != nullptr && FRight->Evaluate(Buffer, FilterOptions, CallBack, true);
  if (r) return !isRight && FLeft != nullptr ? FLeft->Evaluate(Buffer, FilterOptions, CallBack, false) : true;
  const bool test = OwnTest(Buffer, FilterOptions, CallBack, isRight);
  if (test && FLeft != nullptr) return FLeft->Evaluate(Buffer, FilterOptions, CallBack, false);
  return test;
}

bool TQELUrFilter::OwnTest(const uint8_t*, TFilterOptions, const TQELFilterTester&, bool isRight) const {
  return isRight || FRight == nullptr;
}

TQELFilter::TQELFilter(const TQELFilterCreator& Creator, TFilterOptions FilterOptions, const String& FieldName,
                       const String& Value, TQELFiltComp Comperator)
    : FFieldName(FieldName), FValue(Value), FComperator(Comperator) {
  if (FFieldName.empty()) return;
  if ((FilterOptions & foCaseInsensitive) != 0) FValue = UpperCase(FValue);
  if (Creator) Creator(FFieldName, FValue, FDoubleVal);
}

bool TQELFilter::OwnTest(const uint8_t* Buffer, TFilterOptions FilterOptions, const TQELFilterTester& CallBack,
                         bool isRight) const {
  if (FFieldName.empty()) return TQELUrFilter::OwnTest(Buffer, FilterOptions, CallBack, isRight);
  return CallBack(Buffer, FilterOptions, FFieldName, FValue, FDoubleVal, FComperator);
}
