// The dataset framework's base: native date forms, field lists with the
// framework's lookup, its error texts and the pinned clock.
#include <gtest/gtest.h>

#include <memory>

#include "core/text/codec.h"
#include "dataset/framework/DataSetClock.h"
#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/NativeBuffer.h"
#include "dataset/framework/TField.h"
#include "tests/dataset/support/field_test_support.h"

namespace {

// Each case checks the day number, the milliseconds (day * kMSecsPerDay plus the time of day), and
// the round trip back. For example, + 0.5 adds half a day, 43200000 ms. TDateTime 0 maps to the
// day kDateDelta.
TEST(DataSetFramework, NativeDateForms) {
  struct Case {
    TDateTime value;
    int32_t day;
    double msecs;
  } const cases[] = {
      {qeltest::Ymd(2024, 2, 29), 738945, 738945.0 * kMSecsPerDay},
      {0, kDateDelta, kDateDelta * kMSecsPerDay},
      {qeltest::Ymd(1, 1, 1), 1, kMSecsPerDay},
      {qeltest::Ymd(9999, 12, 31), kMaxNativeDate, kMaxNativeDate * kMSecsPerDay},
      {qeltest::Ymd(2024, 2, 29) + 0.5, 738945, 738945.0 * kMSecsPerDay + 43200000},
      // Before 30 Dec 1899 the fraction still counts forwards: -1.25 is 29 Dec 1899 06:00.
      {-1.25, kDateDelta - 1, (kDateDelta - 1) * kMSecsPerDay + 21600000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(DateTimeToNativeDate(c.value), c.day);
    EXPECT_EQ(DateTimeToNativeDateTime(c.value), c.msecs);
    EXPECT_DOUBLE_EQ(NativeDateTimeToDateTime(c.msecs), c.value);
  }
  // The inverse of the day form: a day number comes back as midnight of that date.
  EXPECT_EQ(NativeDateToDateTime(738945), qeltest::Ymd(2024, 2, 29));
  // Milliseconds are whole: a fraction rounds.
  EXPECT_DOUBLE_EQ(NativeDateTimeToDateTime(738945.0 * kMSecsPerDay + 0.6),
                   NativeDateTimeToDateTime(738945.0 * kMSecsPerDay + 1));
  // Valid native days run from 1 up to kMaxNativeDate; 0 and anything beyond are refused.
  EXPECT_TRUE(IsValidNativeDate(1));
  EXPECT_FALSE(IsValidNativeDate(0));
  EXPECT_FALSE(IsValidNativeDate(kMaxNativeDate + 1));
}

// A string takes its size plus one byte (20 gives 21), and a wide string two bytes per character
// including that extra one (21 * 2 = 42). Fixed types ignore the size argument, and a memo takes
// no bytes in the record buffer.
TEST(DataSetFramework, NativeBufferSizes) {
  EXPECT_EQ(NativeDataSize(ftString, 20), 21);
  EXPECT_EQ(NativeDataSize(ftWideString, 20), 42);
  EXPECT_EQ(NativeDataSize(ftSmallint, 0), 2);
  EXPECT_EQ(NativeDataSize(ftAutoInc, 0), 4);
  EXPECT_EQ(NativeDataSize(ftDate, 0), 4);
  EXPECT_EQ(NativeDataSize(ftDateTime, 0), 8);
  EXPECT_EQ(NativeDataSize(ftLargeint, 0), 8);
  EXPECT_EQ(NativeDataSize(ftMemo, 300), 0);
  EXPECT_TRUE(IsBlobFieldType(ftWideMemo));
  EXPECT_FALSE(IsBlobFieldType(ftWideString));
}

// FindField compares names without regard to case and returns nullptr on a miss, whereas
// FieldByName raises. Index follows the field's position and is renumbered after Delete.
TEST(DataSetFramework, FieldListLookupIgnoresCase) {
  TFields fields;
  fields.Add(std::make_unique<TField>(u"NAME", ftString, 30));
  fields.Add(std::make_unique<TField>(u"Straße", ftString, 40));
  TField* plz = fields.Add(std::make_unique<TField>(u"PLZ", ftInteger));
  EXPECT_EQ(plz->Index(), 2);
  EXPECT_EQ(plz->Fields(), &fields);
  EXPECT_EQ(fields.FindField(u"name"), fields.Field(0));
  EXPECT_EQ(fields.FindField(u"STRASSE"), nullptr);  // one-to-one case mapping: ß stays
  EXPECT_EQ(fields.FindField(u"STRAßE"), fields.Field(1));
  // An ftString of size 40 takes 41 bytes, as in NativeDataSize.
  EXPECT_EQ(fields.Field(1)->DataSize(), 41);

  // Deleting the first field moves PLZ from index 2 to 1; index 2 is then out of range and raises.
  fields.Delete(0);
  EXPECT_EQ(plz->Index(), 1);
  try {
    fields.FieldByName(u"Ort");
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Das Feld 'Ort' wurde nicht gefunden");
    EXPECT_STREQ(e.ClassName(), "EDatabaseError");
  }
  EXPECT_THROW(fields.Field(2), EDatabaseError);
}

// The argument replaces the placeholder in the message text; SNotEditing has none, so "x" does not
// appear.
TEST(DataSetFramework, MessageTexts) {
  EXPECT_EQ(FormatDatabaseMessage(SFieldReadOnly, u"Name"), u"Feld 'Name' kann nicht verändert werden");
  EXPECT_EQ(FormatDatabaseMessage(SNotEditing, u"x"), u"Datenmenge weder im Editier- noch im Einfügemodus");
  try {
    DatabaseErrorFmt(SIndexFieldMissing, u"NR");
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(UnicodeToUtf8(e.Message()), "Zugriff auf Indexfeld 'NR' nicht möglich");
  }
}

// While the PinnedClock lives, DataSetNow returns the pinned value and DataSetToday the same day
// without its 0.75 fraction. Its destructor puts the platform's clock back.
TEST(DataSetFramework, ClockIsPinnedAndRestored) {
  {
    const qeltest::PinnedClock clock(qeltest::Ymd(2023, 3, 15) + 0.75);
    EXPECT_EQ(DataSetNow(), qeltest::Ymd(2023, 3, 15) + 0.75);
    EXPECT_EQ(DataSetToday(), qeltest::Ymd(2023, 3, 15));
  }
  // Back on the platform's clock: some day after 2024.
  EXPECT_GT(DataSetToday(), qeltest::Ymd(2024, 1, 1));
}

}  // namespace
