/*
 * Binds a record layout into the filter's two callbacks. Each call looks its field up by name
 * again, and the lambdas hold only a reference to the layout.
 */
#include "dataset/filter/FieldFilterCallbacks.h"

#include "dataset/fields/TQELFld.h"
#include "dataset/fields/TQELFlds.h"

TQELFilterCreator MakeFieldFilterCreator(const TQELFlds& Fields) {
  return [&Fields](const String& FieldName, String& StrValue, double& DoubleValue) {
    Fields.FieldByName(FieldName)->FilterCreating(StrValue, DoubleValue);
  };
}

TQELFilterTester MakeFieldFilterTester(const TQELFlds& Fields) {
  return [&Fields](const uint8_t* Buffer, TFilterOptions FilterOptions, const String& FieldName,
                   const String& StrValue, double DoubleValue, TQELFiltComp Comp) {
    // The comparison moves ahead of the two values here, because DoesFilterMatch takes its
    // arguments in a different order than the tester.
    return Fields.FieldByName(FieldName)->DoesFilterMatch(Buffer, FilterOptions, Comp, DoubleValue, StrValue);
  };
}
