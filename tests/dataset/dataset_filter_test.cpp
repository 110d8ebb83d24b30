// Filter expressions over a small record layout: the tokens, the equal
// precedence of AND and OR, comparisons by stored form, partial compare and
// case, every parse error, and texts of 20 MB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/fields/TQELFlds.h"
#include "dataset/filter/FieldFilterCallbacks.h"
#include "dataset/filter/FilterParser.h"

namespace {

// NAME 0..19, PLZ 20..25 (TAFInt), A B C 26..34 (TAFInt L3), GEB 35..42
// (TAFKehrDatum), PREIS 43..49 (TAFFloat L7/2), WNAME 50..61 (wide),
// STAMP 62..69 (TAFDateTime), UP 70..75 (TAFUpString).
class Filters : public ::testing::Test {
 protected:
  static constexpr int32_t kRecLen = 76;

  void SetUp() override {
    Add(u"NAME", TAFStr, 0, 20);
    Add(u"PLZ", TAFInt, 20, 6);
    Add(u"A", TAFInt, 26, 3);
    Add(u"B", TAFInt, 29, 3);
    Add(u"C", TAFInt, 32, 3);
    Add(u"GEB", TAFKehrDatum, 35, 8);
    Add(u"PREIS", TAFFloat, 43, 7, 2);
    Add(u"WNAME", TAFWideStr, 50, 12);
    Add(u"STAMP", TAFDateTime, 62, 8);
    Add(u"UP", TAFUpString, 70, 6);
    record_.assign(kRecLen, ' ');
    flds_.InitRecord(0, Rec());
  }

  void Add(const char16_t* name, int32_t typ, int32_t pos, int32_t len, int32_t nlen = 0) {
    TQELFldParams p;
    p.RecLaenge = kRecLen;
    p.Name = name;
    p.QELTyp = typ;
    p.QELPos = pos;
    p.QELLen = len;
    p.QELNLen = nlen;
    flds_.Add(new TQELFld(p));
  }

  uint8_t* Rec() { return reinterpret_cast<uint8_t*>(record_.data()); }
  void Set(const char16_t* field, const String& value) { flds_.FieldByName(field)->SetAsAnsiString(Rec(), value); }

  std::unique_ptr<TQELUrFilter> Parse(const String& text, TFilterOptions options = 0) {
    return CreateQELFilter(text, options, MakeFieldFilterCreator(flds_));
  }
  bool Accepts(const TQELUrFilter& filter, TFilterOptions options = 0) {
    return filter.IsFilterTrue(Rec(), options, MakeFieldFilterTester(flds_));
  }
  bool Accepts(const String& text, TFilterOptions options = 0) { return Accepts(*Parse(text, options), options); }

  std::string ParseError(const String& text) {
    try {
      Parse(text);
    } catch (const TQELDataSetException& e) {
      return std::to_string(e.ErrCode()) + " " + e.what();
    } catch (const QEL_Exception& e) {
      return e.what();
    }
    return "(parsed)";
  }

  TQELFlds flds_;
  std::string record_;
};

TEST_F(Filters, QuotedValuesAndCharacterCodes) {
  Set(u"NAME", u"O'Neil");
  EXPECT_TRUE(Accepts(u"NAME = 'O''Neil'"));
  EXPECT_TRUE(Accepts(u"NAME = \"O'Neil\""));
  EXPECT_TRUE(Accepts(u"NAME=#79#39Neil"));
  EXPECT_FALSE(Accepts(u"NAME = 'O''Neill'"));
  Set(u"NAME", u"a \"b\" (c)");
  EXPECT_TRUE(Accepts(u"NAME= \"a \"\"b\"\" (c)\""));  // as Locate writes its terms
  const auto f = Parse(u"NAME <> 'x y'");
  const auto* node = static_cast<const TQELFilter*>(f.get());
  EXPECT_EQ(node->FieldName(), u"NAME");
  EXPECT_EQ(node->Value(), u"x y");
  EXPECT_EQ(node->Comperator(), tcNotEqual);
}

TEST_F(Filters, RangeOnAStringIntegerAcceptsExactlyItsValues) {
  const auto f = Parse(u"PLZ >= 70000 AND PLZ < 80000");
  std::vector<int32_t> accepted;
  for (int32_t plz = 0; plz <= 99999; plz += 1) {
    if (plz % 97 != 0 && (plz < 69990 || plz > 70010) && (plz < 79990 || plz > 80010)) continue;
    flds_.FieldByName(u"PLZ")->SetLongVal(Rec(), plz);
    if (Accepts(*f)) accepted.push_back(plz);
  }
  ASSERT_FALSE(accepted.empty());
  EXPECT_EQ(accepted.front(), 70000);
  EXPECT_EQ(accepted.back(), 79999);
  for (int32_t plz : accepted) EXPECT_TRUE(plz >= 70000 && plz < 80000) << plz;
}

TEST_F(Filters, AndAndOrHaveEqualPrecedenceJoiningToTheRight) {
  struct Case {
    const char16_t* text;
    int a, b, c;
    bool accepted;
  } const cases[] = {
      {u"A = 1 AND B = 2 OR C = 3", 1, 5, 3, true},
      {u"A = 1 AND B = 2 OR C = 3", 2, 2, 3, false},  // conventional precedence would accept
      {u"A = 1 AND B = 2 OR C = 3", 1, 2, 0, true},
      {u"A = 1 OR B = 2 AND C = 3", 1, 0, 0, true},
      {u"A = 1 OR B = 2 AND C = 3", 0, 2, 0, false},
      {u"A = 1 OR B = 2 AND C = 3", 0, 2, 3, true},
      {u"(A = 1 OR B = 2) AND C = 3", 0, 2, 3, true},
      {u"(A = 1 OR B = 2) AND C = 3", 1, 0, 0, false},
      {u"(A = 1 AND B = 2) OR C = 3", 0, 0, 3, true},
      {u"(A = 1 AND B = 2) OR C = 3", 1, 2, 0, true},
      {u"(A = 1 AND B = 2) OR C = 3", 1, 0, 0, false},
      {u"A = 1 and (B = 2 or C = 3) and A <> 2", 1, 0, 3, true},
      {u"((A = 1))", 1, 0, 0, true},
      {u"()", 7, 7, 7, true},
      {u"A = 1 AND", 1, 0, 0, true},
      {u"A > 0 AND A <= 2 AND B >= 2 AND C < 4", 2, 2, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8(c.text) + " with " + std::to_string(c.a) + "," + std::to_string(c.b) + "," +
                 std::to_string(c.c));
    flds_.FieldByName(u"A")->SetLongVal(Rec(), c.a);
    flds_.FieldByName(u"B")->SetLongVal(Rec(), c.b);
    flds_.FieldByName(u"C")->SetLongVal(Rec(), c.c);
    EXPECT_EQ(Accepts(c.text), c.accepted);
  }
  EXPECT_EQ(Parse(u""), nullptr);
  EXPECT_EQ(Parse(u"   "), nullptr);
}

TEST_F(Filters, PartialCompareAndCase) {
  Set(u"NAME", u"Meier");
  EXPECT_TRUE(Accepts(u"NAME = 'Mei*'"));
  EXPECT_FALSE(Accepts(u"NAME = 'Mei*'", foNoPartialCompare));
  EXPECT_FALSE(Accepts(u"NAME = 'MEI*'"));
  EXPECT_TRUE(Accepts(u"NAME = 'mei*'", foCaseInsensitive));
  EXPECT_TRUE(Accepts(u"NAME = meier", foCaseInsensitive));
  EXPECT_FALSE(Accepts(u"NAME = meier"));
  EXPECT_TRUE(Accepts(u"NAME > 'Mai*'"));
  EXPECT_TRUE(Accepts(u"NAME < 'Mez*'"));
  Set(u"NAME", u"Mei*er");
  EXPECT_TRUE(Accepts(u"NAME = 'Mei*er'", foNoPartialCompare));
  // Windows-1252 letters: the field is upper-cased with the 8-bit table.
  Set(u"NAME", u"Müller");
  EXPECT_TRUE(Accepts(u"NAME = 'MÜLLER'", foCaseInsensitive));
  EXPECT_TRUE(Accepts(u"NAME = 'müller'", foCaseInsensitive));
  // An upper-case form upper-cases the value when the term is built.
  Set(u"UP", u"abc");
  EXPECT_TRUE(Accepts(u"UP = abc"));
  // Wide text compares the same way.
  Set(u"WNAME", u"Łukas");
  EXPECT_TRUE(Accepts(u"WNAME = 'Łu*'"));
  EXPECT_TRUE(Accepts(u"WNAME = 'łukas'", foCaseInsensitive));
  EXPECT_FALSE(Accepts(u"WNAME = 'łukas'"));
}

TEST_F(Filters, NumbersAndDates) {
  flds_.FieldByName(u"PREIS")->SetDoubleVal(Rec(), 12.5);
  EXPECT_TRUE(Accepts(u"PREIS = 12,5"));
  EXPECT_TRUE(Accepts(u"PREIS > 12,49 AND PREIS < 12,51"));
  EXPECT_TRUE(Accepts(u"PREIS >= -1"));
  Set(u"GEB", u"24.12.1960");
  EXPECT_EQ(record_.substr(35, 8), "24121960");
  EXPECT_TRUE(Accepts(u"GEB = '24.12.1960'"));
  EXPECT_TRUE(Accepts(u"GEB > '31.1.1960' AND GEB < '1.1.1961'"));
  EXPECT_FALSE(Accepts(u"GEB >= '25.12.1960'"));
  // The value is kept as YYYYMMDD.
  const auto f = Parse(u"GEB = 24.12.1960");
  EXPECT_EQ(static_cast<const TQELFilter*>(f.get())->Value(), u"19601224");
}

TEST_F(Filters, ErrorsOfTextsAndValues) {
  struct Case {
    const char16_t* text;
    const char* error;
  } const cases[] = {
      {u"A = 12a", "-1015 DBFehler : -1015 bei FilterCreating [12a]"},
      {u"A = 12.5", "-1015 DBFehler : -1015 bei FilterCreating [12.5]"},
      {u"(A = 1", "Zuwenig schliessende Klammern"},
      {u"A = 1)", "Zuviele schliessende Klammern"},
      {u"A = 1 B = 2", "(,AND,OR erwartet ! [B]"},
      {u"A = 1 (B = 2)", "(,AND,OR erwartet ! [(]"},
      {u"AND A = 1", "AND gefunden und Wert oder Name erwartet"},
      {u"or A = 1", "OR gefunden und Wert oder Name erwartet"},
      {u"NAME == 1", "(,AND,OR erwartet ! [1]"},
      {u"A == 1", "-1015 DBFehler : -1015 bei FilterCreating [=]"},
      {u"A ! 1", "Unbekannte Vergleichsart [!]"},
      {u"A", "Unbekannte Vergleichsart []"},
      {u"NAME = O'Neil", "Ungültiges Zeichen gefunden [']"},
      {u"NAME = a\"b", "Ungültiges Zeichen gefunden [\"]"},
      {u"NAME = #", "AsciiCode für # ist leer"},
      {u"NAME = x#y", "AsciiCode für # ist leer"},
      {u"NAME >> x", "Unbekannte Vergleichsart [>>]"},
      {u"NOFIELD = 1", "-1 DBFehler : -1 bei Field not found [NOFIELD]"},
      {u"((((((((((((A = 1))))))))))))", "Zu viele geschachtelte Klammern (max. 11)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8(c.text));
    EXPECT_EQ(ParseError(c.text), c.error);
  }
  EXPECT_EQ(ParseError(u"(((((((((((A = 1)))))))))))"), "(parsed)");  // 11 levels

  // Forms that cannot be compared raise when tested.
  flds_.FieldByName(u"STAMP")->InitMemoField(Rec());
  try {
    Accepts(u"STAMP = 1");
    FAIL() << "compared";
  } catch (const QEL_Exception& e) {
    EXPECT_STREQ(e.what(), "Cannot compare TAFDateTime");
  }
}

// A text of at least `chars` characters: the unit again and again, then
// the last term.
String Repeated(const String& unit, size_t chars, const String& last) {
  String text;
  text.reserve(chars + unit.size() + last.size());
  while (text.size() < chars) text += unit;
  return text + last;
}

// Every AND or OR adds a node to a chain, so a text of 20 MB makes chains of
// millions of nodes: the tree is built, evaluated (to its last term) and
// freed without using more stack for a longer chain. (Groups make about ten
// nodes per term, so their texts are shorter: 6 MB, about 2.5 million nodes.)
TEST_F(Filters, TextsOfTwentyMegabytesAreBuiltEvaluatedAndFreed) {
  constexpr size_t kMB = 1000 * 1000;
  struct Case {
    const char* what;
    const char16_t* unit;
    size_t chars;
  } const cases[] = {
      {"AND chain", u"A = 1 AND ", 20 * kMB},
      {"OR chain", u"A = 2 OR ", 20 * kMB},
      {"AND and OR in turn", u"A = 1 AND C = 5 OR ", 20 * kMB},
      {"OR-joined groups eleven deep", u"(((((((((((A = 2 OR C = 5))))))))))) OR ", 6 * kMB},
      {"groups joined by AND", u"(((((((((((A = 1 OR C = 5))))))))))) AND ", 6 * kMB},
  };
  flds_.FieldByName(u"A")->SetLongVal(Rec(), 1);
  flds_.FieldByName(u"C")->SetLongVal(Rec(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TQELUrFilter> filter = Parse(Repeated(c.unit, c.chars, u"B = 2"));
    ASSERT_NE(filter, nullptr);
    // Only the last term decides: every record passes the units before it.
    flds_.FieldByName(u"B")->SetLongVal(Rec(), 2);
    EXPECT_TRUE(Accepts(*filter));
    flds_.FieldByName(u"B")->SetLongVal(Rec(), 3);
    EXPECT_FALSE(Accepts(*filter));
    filter.reset();
  }
}

}  // namespace
