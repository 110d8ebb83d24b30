// The dataset exception tree: the code-to-class table, the carried codes and
// the message forms.
#include <gtest/gtest.h>

#include <string>

#include "core/text/codec.h"
#include "dataset/errors/TQELDataSetException.h"

namespace {

// Holds the caught class name, code and what() text. When nothing was thrown it keeps its
// defaults: an empty name and code 0.
struct Raised {
  std::string class_name;
  int32_t code = 0;
  std::string message;
};

// If RaiseQELDataSetError returns without throwing, the empty result makes every comparison in the
// caller fail.
Raised RaiseAndCatch(int32_t code, const String& text, bool with_bei, bool as_is) {
  try {
    RaiseQELDataSetError(code, text, with_bei, as_is);
  } catch (const TQELDataSetException& e) {
    return {e.ClassName(), e.ErrCode(), e.what()};
  }
  return {};
}

TEST(DataSetErrors, CodeSelectsClassAndCarriedCode) {
  struct Case {
    int32_t code;
    const char* class_name;
    int32_t carried;
  };
  // Several codes share a class (-1012, -1031 and -1032 are TQELNoHdrFound). -1009 is raised as
  // TQELFldLenErr carrying -1008. Codes with no entry fall to the base class.
  const Case cases[] = {
      {-1034, "TQELWrongCacheCallErr", -1034}, {-1033, "TQELDBBlobLaufNrError", -1033},
      {-1032, "TQELNoHdrFound", -1032},        {-1031, "TQELNoHdrFound", -1031},
      {-1012, "TQELNoHdrFound", -1012},        {-1030, "TQELNoCompArt", -1030},
      {-1029, "TQELCDOpenError", -1029},       {-1028, "TQELExkLockError", -1028},
      {-1027, "TQELUnKnownExtFldTyp", -1027},  {-1026, "TQELNoOpenFunc", -1026},
      {-1025, "TQELWriteNewNoErr", -1025},     {-1020, "TQELLockError", -1020},
      {-1019, "TQELFldStrErr", -1019},         {-1018, "TQELFldLongErr", -1018},
      {-1016, "TQELFldDoubleErr", -1016},      {-1014, "TQELCompError", -1014},
      {-1011, "TQELKeyNameExp", -1011},        {-1008, "TQELFldLenErr", -1008},
      {-1009, "TQELFldLenErr", -1008},         {-9, "TQELIdxError", -9},
      {-5, "TQELRecordNotFound", -5},          {-3, "TQELDBOpenError", -3},
      {-1021, "TQELDataSetException", -1021},  {-1, "TQELDataSetException", -1},
      {-2, "TQELDataSetException", -2},        {-1005, "TQELDataSetException", -1005},
      {-1015, "TQELDataSetException", -1015},  {-1035, "TQELDataSetException", -1035},
      {-1036, "TQELDataSetException", -1036},  {-120, "TQELDataSetException", -120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Raised r = RaiseAndCatch(c.code, u"x", true, false);
    EXPECT_EQ(r.class_name, c.class_name);
    EXPECT_EQ(r.code, c.carried);
    // The message shows the carried code, not the one passed in: -1009 gives "DBFehler : -1008 bei
    // x".
    EXPECT_EQ(r.message, "DBFehler : " + std::to_string(c.carried) + " bei x");
  }
}

TEST(DataSetErrors, SubclassesAreCaughtByTheirOwnTypeAndAsSystemExceptions) {
  // These calls rely on the default arguments, which give the "bei" form. The last two lines catch
  // through the wider base classes.
  EXPECT_THROW(RaiseQELDataSetError(-1009, u"TQELFld.TestForOkPos [A]"), TQELFldLenErr);
  EXPECT_THROW(RaiseQELDataSetError(-1031, u"x"), TQELNoHdrFound);
  EXPECT_THROW(RaiseQELDataSetError(-1014, u"DoPKCompress"), TQELCompError);
  EXPECT_THROW(RaiseQELDataSetError(-1020, u"x"), QEL_Exception);
  EXPECT_THROW(RaiseQELDataSetError(-1020, u"x"), Exception);
  // A class is not caught by a sibling's handler.
  bool sibling_caught = false;
  // The inner handler is for a sibling class, so the exception must pass through it to the outer
  // handler.
  try {
    try {
      RaiseQELDataSetError(-1031, u"x");
    } catch (const TQELCompError&) {
      sibling_caught = true;
    }
  } catch (const TQELNoHdrFound& e) {
    EXPECT_EQ(e.ErrCode(), -1031);
  }
  EXPECT_FALSE(sibling_caught);
}

TEST(DataSetErrors, MessageForms) {
  EXPECT_EQ(RaiseAndCatch(-1020, u"x", true, false).message, "DBFehler : -1020 bei x");
  // Without "bei" the text follows the code directly.
  EXPECT_EQ(RaiseAndCatch(-1020, u"x", false, false).message, "DBFehler : -1020 x");
  // The as-is form uses the text as the whole message, while the class and the carried code still
  // come from the code.
  const Raised as_is = RaiseAndCatch(-1020, u"Der aktuelle Record ist gelockt !", true, true);
  EXPECT_EQ(as_is.message, "Der aktuelle Record ist gelockt !");
  EXPECT_EQ(as_is.code, -1020);
  EXPECT_EQ(as_is.class_name, "TQELLockError");
  // A positive code has no sign; the text keeps its non-ASCII characters.
  EXPECT_EQ(RaiseAndCatch(7, u"Größe", true, false).message, "DBFehler : 7 bei Größe");

  // Building the exception directly gives the same "bei" form that the raise function uses by
  // default.
  TQELDataSetException created(-1020, u"x");
  EXPECT_EQ(UnicodeToUtf8(created.Message()), "DBFehler : -1020 bei x");
  EXPECT_EQ(created.ErrCode(), -1020);
}

TEST(DataSetErrors, RaiseIfNotZero) {
  // Zero is returned unchanged and nothing is thrown.
  EXPECT_EQ(RaiseQELDataSetErrorIfNot0(0, u"x"), 0);
  try {
    RaiseQELDataSetErrorIfNot0(-5, u"read");
    FAIL() << "nothing raised";
  } catch (const TQELRecordNotFound& e) {
    EXPECT_EQ(e.ErrCode(), -5);
    EXPECT_STREQ(e.what(), "DBFehler : -5 bei read");
  }
}

}  // namespace
