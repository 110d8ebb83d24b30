// The field cache: a dataset's fields sorted by name, found by bisection and
// with letter case.
#include <gtest/gtest.h>

#include <memory>

#include "dataset/fields/cDBCachedFields.h"
#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/TField.h"

namespace {

TEST(FieldCache, FindsByExactNameAndMissesOtherCase) {
  TFields fields;
  const char16_t* names[] = {u"ORT", u"NAME", u"PLZ", u"Anrede", u"A", u"ZZ", u"NAME2"};
  for (const char16_t* name : names) fields.Add(std::make_unique<TField>(name, ftString, 10));
  cDBCachedFields cache(fields);
  ASSERT_EQ(cache.Count(), 7);
  for (int32_t i = 0; i < fields.Count(); ++i) {
    EXPECT_EQ(cache.FindField(fields.Field(i)->FieldName()), fields.Field(i));
    EXPECT_EQ(cache.FieldByName(fields.Field(i)->FieldName()), fields.Field(i));
  }
  // Sorted by name, each element knowing the field's position.
  auto* first = cache.ItemAs<cDBCachedField>(0);
  EXPECT_EQ(first->Name(), u"A");
  EXPECT_EQ(first->Idx(), 4);
  EXPECT_EQ(cache.ItemAs<cDBCachedField>(6)->Name(), u"ZZ");

  EXPECT_EQ(cache.FindField(u"Name"), nullptr);
  EXPECT_EQ(fields.FindField(u"Name"), fields.Field(1));  // the framework's own lookup ignores case
  try {
    cache.FieldByName(u"x");
    FAIL() << "found";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Das Feld 'x' wurde nicht gefunden");
  }
  EXPECT_THROW(cache.FieldByName(u"name"), EDatabaseError);
}

TEST(FieldCache, EmptyDataset) {
  TFields fields;
  cDBCachedFields cache(fields);
  EXPECT_EQ(cache.FindField(u"A"), nullptr);
  EXPECT_THROW(cache.FieldByName(u"A"), EDatabaseError);
}

}  // namespace
