// The edit fields: the definition's formatting and checks as tables, the
// two number formats, then the QLineEdit itself under QTest (leaving with
// a failed check, keys, character case, colour, ini file).
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/base/FormatDateTime.h"
#include "core/base/FormatSettings.h"
#include "core/config/QELIniFiles.h"
#include "core/strings/Conversions.h"
#include "core/system/DateHelpers.h"
#include "forms/TQELEdit.h"
#include "forms/TQELFieldDef.h"
#include "forms/TQELFormatSetting.h"
#include "tests/menu/checks/support/log_lines.h"
#include "tests/forms/support/forms_test_support.h"
#include "tests/testsupport/message_box_recorder.h"
#include "tests/testsupport/temp_dir.h"

using BoxRecorder = qeltest::ScopedMessageBoxRecorder;
using formstest::U8;

namespace {

// One field definition for the tables; an empty bound means no bound was given.
struct Def {
  TEditTypen type = etAlpha;
  const char16_t* min = u"";
  const char16_t* max = u"";
};

TQELFieldDef Make(const Def& d) {
  TQELFieldDef def;
  def.SetEditType(d.type);
  def.SetMinRange(d.min);
  def.SetMaxRange(d.max);
  return def;
}

// The message of a failed check of the text.
std::u16string Failure(TQELFieldDef& def, const std::u16string& text) {
  return def.IsValid(text) ? u"<valid>" : def.GetErrorMessage();
}

// A window whose focus and keys work (offscreen it must be active).
class EditWindow : public QWidget {
 public:
  EditWindow() {
    setLayout(new QVBoxLayout);
    resize(300, 200);
  }
  TQELEdit* AddEdit() {
    auto* edit = new TQELEdit(nullptr, this);
    layout()->addWidget(edit);
    return edit;
  }
};

}  // namespace

// ---------------------------------------------------------------- definition

TEST(EditFieldDef, ChecksAndMessagesByKind) {
  struct Row {
    Def def;
    std::u16string text;
    std::u16string expected;  // "<valid>" or the message
    int error;
  };
  // Worked rows. A word defaults to 0..2147483647, so -1 fails; an integer to
  // -2147483647..2147483647, so -2147483648 fails. Text that is no number is a range error, not a
  // separate kind, and leading zeros still count ("007" passes). Fractions accept comma or dot,
  // but "1,2,3" is no number. Bounds written with a dot appear with a comma in the message.
  // 31.02.2024 fails as a date while 29.02.2024 passes (leap year). A date with only a lower bound
  // leaves the upper blank in the message, hence the double space. Alpha ignores its bounds.
  const Row rows[] = {
      {{etWord, u"1", u"99"}, u"100", u"Die Zahl muss im Bereich von 1 bis 99 liegen!", kEdErrRange},
      {{etWord, u"1", u"99"}, u"0", u"Die Zahl muss im Bereich von 1 bis 99 liegen!", kEdErrRange},
      {{etWord, u"1", u"99"}, u"99", u"<valid>", kEdErrNone},
      {{etWord, u"1", u"99"}, u"007", u"<valid>", kEdErrNone},
      {{etWord}, u"-1", u"Die Zahl muss im Bereich von 0 bis 2147483647 liegen!", kEdErrRange},
      {{etInteger}, u"abc", u"Die Zahl muss im Bereich von -2147483647 bis 2147483647 liegen!", kEdErrRange},
      {{etInteger}, u"-2147483647", u"<valid>", kEdErrNone},
      {{etInteger}, u"-2147483648", u"Die Zahl muss im Bereich von -2147483647 bis 2147483647 liegen!",
       kEdErrRange},
      {{etBrokenSign}, u"1,5", u"<valid>", kEdErrNone},
      {{etBrokenSign}, u"-1.5", u"<valid>", kEdErrNone},
      {{etBroken, u"0.5", u"2.5"}, u"2,6", u"Die Zahl muss im Bereich von 0,5 bis 2,5 liegen!", kEdErrRange},
      {{etBroken}, u"1,2,3", u"Die Zahl muss im Bereich von 0 bis 2147483647 liegen!", kEdErrRange},
      {{etDate}, u"31.02.2024", u"Es wurde kein gültiges Datum eingegeben!", kEdErrDate},
      {{etDate}, u"29.02.2024", u"<valid>", kEdErrNone},
      {{etDate, u"01.01.2024", u"31.12.2024"}, u"01.01.2025", u"Das Datum muss zwischen 01.01.2024 und 31.12.2024 liegen!",
       kEdErrRange},
      {{etDate, u"01.01.2024"}, u"31.12.2023", u"Das Datum muss zwischen 01.01.2024 und  liegen!", kEdErrRange},
      {{etAlpha, u"x", u"y"}, u"zzz", u"<valid>", kEdErrNone},
  };
  for (const Row& r : rows) {
    // A fresh definition for each row, so no state from an earlier check leaks into
    // `ValidateError`.
    TQELFieldDef def = Make(r.def);
    EXPECT_EQ(U8(Failure(def, r.text)), U8(r.expected)) << U8(r.text);
    EXPECT_EQ(def.ValidateError(), r.error) << U8(r.text);
  }
}

TEST(EditFieldDef, EmptyTextsFollowTheBlankRules) {
  struct Row {
    TEditOnBlankField action;
    bool blankIsValid;
    TEditBlankReplace replace;
    int error;  // -1: valid
  };
  // All rows use a word from 3 to 7. `ebsValidate` checks the empty text as a number even with
  // `BlankIsValid`, which gives a range error. `ebsDontValidate` passes even without
  // `BlankIsValid`. `ebsShowError` rejects the blank unless a replacement (3 or 7) is put in its
  // place.
  const Row rows[] = {
      {ebsUseBlankIsValid, true, ebrNone, -1},
      {ebsUseBlankIsValid, false, ebrNone, kEdErrRange},  // checked like any text: no number
      {ebsUseBlankIsValidAndSetTextOnValidate, true, ebrNone, -1},
      {ebsValidate, true, ebrNone, kEdErrRange},
      {ebsDontValidate, false, ebrNone, -1},
      {ebsShowError, true, ebrNone, kEdErrBlank},  // even when BlankIsValid
      {ebsShowError, true, ebrMinRange, -1},       // the replacement is no empty text
      {ebsUseBlankIsValid, false, ebrMaxRange, -1},
  };
  for (const Row& r : rows) {
    TQELFieldDef def = Make({etWord, u"3", u"7"});
    def.SetBlankFieldAction(r.action);
    def.SetBlankIsValid(r.blankIsValid);
    def.SetBlankReplace(r.replace);
    EXPECT_EQ(def.IsValid(u""), r.error < 0) << r.action << "/" << r.replace;
    // After a passing check the error code is 0, not the `kEdErrNone` of the table's other rows.
    EXPECT_EQ(def.ValidateError(), r.error < 0 ? 0 : r.error) << r.action << "/" << r.replace;
  }
  TQELFieldDef blank = Make({etWord});
  blank.SetBlankFieldAction(ebsShowError);
  blank.SetBlankIsValid(true);
  EXPECT_FALSE(blank.IsValid(u""));
  // The blank failure has its own message, separate from the range wording.
  EXPECT_EQ(U8(blank.GetErrorMessage()), "Das Feld darf nicht leer sein!");
}

TEST(EditFieldDef, ABoundThatIsNoNumberCountsAsAbsentAndIsLogged) {
  menutest::LogLines log(u"qel.forms");
  // The lower bound "zehn" is no number, so it is ignored and logged; the default 0 holds, which
  // lets "0" pass and puts "0 bis 99" in the message.
  TQELFieldDef def = Make({etWord, u"zehn", u"99"});
  EXPECT_TRUE(def.IsValid(u"0"));  // the default lower bound 0
  EXPECT_FALSE(def.IsValid(u"100"));
  EXPECT_EQ(U8(def.GetErrorMessage()), "Die Zahl muss im Bereich von 0 bis 99 liegen!");
  EXPECT_GE(log.Count(u"MinRange \"zehn\" ist keine Zahl"), 1);

  TQELFieldDef date = Make({etDate, u"01.01.2024", u"bald"});
  // With the upper date bound unreadable there is no upper limit, so 2099 passes and the message
  // leaves that bound blank.
  EXPECT_TRUE(date.IsValid(u"01.01.2099"));
  EXPECT_FALSE(date.IsValid(u"31.12.2023"));
  EXPECT_EQ(U8(date.GetErrorMessage()), "Das Datum muss zwischen 01.01.2024 und  liegen!");
  EXPECT_GE(log.Count(u"MaxRange \"bald\" ist kein Datum"), 1);

  // A whole-number field ignores a fractional bound, so -5 passes against the default range.
  TQELFieldDef whole = Make({etInteger, u"1.5"});  // a fraction is no whole-number bound
  EXPECT_TRUE(whole.IsValid(u"-5"));
}

TEST(EditFieldDef, DisplayFormattingTable) {
  struct Row {
    TEditTypen type;
    const char16_t* format;
    std::u16string text;
    std::u16string shown;
  };
  // Worked rows. Without a format, numbers lose leading zeros and inner spaces ("007" → "7", " 1 2
  // " → "12"), and fractions show the system comma. A word with format "0" shows the absolute
  // value (-5 → 5). "#,##0" groups thousands with dots. Text that is no number formats as 0. The
  // upper/lower kinds change case only when a format is set. A date is padded to two-digit day and
  // month.
  const Row rows[] = {
      {etWord, u"", u"007", u"7"},
      {etWord, u"", u" 1 2 ", u"12"},
      {etInteger, u"", u"-007", u"-7"},
      {etInteger, u"", u"000", u"0"},
      {etBrokenSign, u"", u"1.5", u"1,5"},
      {etBroken, u"", u"00.5", u"0,5"},
      {etBroken, u"", u"007,50", u"7,50"},
      {etAlpha, u"", u"007", u"007"},
      {etWord, u"0", u"-5", u"5"},  // the absolute value of a word
      {etInteger, u"#,##0", u"-1234567", u"-1.234.567"},
      {etInteger, u"0", u"abc", u"0"},
      {etBroken, u"0.00", u"1.5", u"1,50"},
      {etAlphaGross, u"x", u"abc", u"ABC"},
      {etAlphaKlein, u"x", u"ÄBC", u"äbc"},
      {etAlphaGross, u"", u"abc", u"abc"},  // the case of the shown text is the edit's
      {etDate, u"dd.mm.yyyy", u"1.2.2024", u"01.02.2024"},
  };
  for (const Row& r : rows) {
    TQELFieldDef def;
    def.SetEditType(r.type);
    def.SetDisplayFormat(r.format);
    EXPECT_EQ(U8(def.FormatForDisplay(r.text)), U8(r.shown)) << U8(r.text);
  }
  TQELFieldDef keep;
  keep.SetEditType(etWord);
  // With erasing switched off a word keeps its leading zeros.
  keep.SetEraseLeadingZeros(false);
  EXPECT_EQ(U8(keep.FormatForDisplay(u"007")), "007");

  TQELFieldDef date;
  date.SetEditType(etDate);
  date.SetDisplayFormat(u"dd.mm.yyyy");
  // An unreadable date is shown as today's date; `floor(Now())` drops the time part so both sides
  // format the same day.
  EXPECT_EQ(U8(date.FormatForDisplay(u"kein Datum")), U8(FormatDateTime(u"dd.mm.yyyy", std::floor(Now()))));

  TQELFieldDef dot;
  dot.SetEditType(etBrokenSign);
  // With `afsDezSepAsDot` a comma typed by the user is shown as a dot, the neutral text keeps the
  // dot, and the range message uses dots as well.
  dot.SetFormatSettings(afsDezSepAsDot);
  EXPECT_EQ(U8(dot.FormatForDisplay(u"1,5")), "1.5");
  EXPECT_EQ(U8(dot.getRegularText(u"1.5")), "1.5");
  dot.SetMinRange(u"0.5");
  EXPECT_FALSE(dot.IsValid(u"0.25"));
  EXPECT_EQ(U8(dot.GetErrorMessage()), "Die Zahl muss im Bereich von 0.5 bis 2147483647 liegen!");
}

TEST(EditFieldDef, AssignCopiesEverythingButOnChangeAndChangesFireOnChange) {
  int changes = 0;
  TQELFieldDef source = Make({etBroken, u"1", u"2"});
  source.SetBlankReplace(ebrMaxRange);
  source.SetDisplayFormat(u"0.0");
  source.SetValidateOnExit(true);
  source.SetBlankIsValid(true);
  source.SetBlankFieldAction(ebsShowError);
  source.SetFormatSettings(afsDezSepAsDot);
  source.SetEraseLeadingZeros(false);
  source.OnChange = [&](TQELFieldDef*) { changes += 100; };
  TQELFieldDef target;
  target.OnChange = [&](TQELFieldDef*) { ++changes; };
  // `Assign` copies every setting but not `OnChange`: `changes` ends at 1, not 100 or 101, because
  // only the target's own handler fires, once for the whole copy.
  target.Assign(source);
  EXPECT_EQ(target.EditType(), etBroken);
  EXPECT_EQ(U8(target.MinRange() + target.MaxRange() + target.DisplayFormat()), "120.0");
  EXPECT_EQ(target.BlankReplace(), ebrMaxRange);
  EXPECT_TRUE(target.ValidateOnExit() && target.BlankIsValid() && !target.EraseLeadingZeros());
  EXPECT_EQ(target.BlankFieldAction(), ebsShowError);
  EXPECT_EQ(target.FormatSettings(), afsDezSepAsDot);
  EXPECT_EQ(changes, 1);  // target's own handler, once
  // Setting the kind the field already has raises no event; only the switch to `etDate` adds one.
  target.SetEditType(etBroken);  // no change, no event
  target.SetEditType(etDate);
  EXPECT_EQ(changes, 2);
}

// ---------------------------------------------------------------- number formats

TEST(EditFormatSetting, NumbersAndDatesOfBothFormats) {
  // This environment's system separator is a comma. Reading a number accepts either a dot or a
  // comma and ignores trailing spaces. A text with both, empty text or a non-number gives 0. The
  // replace functions swap only the named character, and only in the format where they differ. An
  // empty date reads as today.
  EXPECT_EQ(TQELFormatSetting::getDezimalSeparator(afsSystem), u',');
  EXPECT_EQ(TQELFormatSetting::getDezimalSeparator(afsDezSepAsDot), u'.');
  EXPECT_DOUBLE_EQ(TQELFormatSetting::strToFloatExt(u"1.5", afsSystem), 1.5);
  EXPECT_DOUBLE_EQ(TQELFormatSetting::strToFloatExt(u"1,5  ", afsSystem), 1.5);
  EXPECT_DOUBLE_EQ(TQELFormatSetting::strToFloatExt(u"1.234,5", afsSystem), 0);  // neither reading
  EXPECT_DOUBLE_EQ(TQELFormatSetting::strToFloatExt(u"", afsSystem), 0);
  EXPECT_DOUBLE_EQ(TQELFormatSetting::strToFloatExt(u"x", afsDezSepAsDot), 0);
  EXPECT_EQ(U8(TQELFormatSetting::formatFloat(afsSystem, u"0.00", 2.5)), "2,50");
  EXPECT_EQ(U8(TQELFormatSetting::formatFloat(afsDezSepAsDot, u"0.00", 2.5)), "2.50");
  EXPECT_EQ(U8(TQELFormatSetting::replaceDotWithDezSep(u"1.5,2", afsSystem)), "1,5,2");
  EXPECT_EQ(U8(TQELFormatSetting::replaceDotWithDezSep(u"1.5,2", afsDezSepAsDot)), "1.5.2");
  EXPECT_EQ(U8(TQELFormatSetting::replaceDezSepWithDot(u"1,5", afsSystem)), "1.5");
  EXPECT_EQ(U8(TQELFormatSetting::replaceDezSepWithDot(u"1,5", afsDezSepAsDot)), "1,5");
  TDateTime date = 0;
  ASSERT_TRUE(TryStrToDate(u"24.12.2024", date));
  EXPECT_DOUBLE_EQ(TQELFormatSetting::StrToDateExt(u"24.12.2024", afsSystem), date);
  EXPECT_DOUBLE_EQ(TQELFormatSetting::StrToDateExt(u"", afsSystem), std::floor(Now()));
}

TEST(EditFormatSetting, TheRecordsAreBuiltAgainWhenTheSystemSettingsChange) {
  ASSERT_EQ(TQELFormatSetting::getDezimalSeparator(afsSystem), u',');
  // The system records are cached: changing the separator alone is not seen until a `LocaleChange`
  // event reaches the application object or `SettingsChanged` is called.
  FormatSettings().DecimalSeparator = u'.';
  EXPECT_EQ(TQELFormatSetting::getDezimalSeparator(afsSystem), u',');  // kept until told
  QEvent change(QEvent::LocaleChange);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
  EXPECT_EQ(TQELFormatSetting::getDezimalSeparator(afsSystem), u'.');
  EXPECT_EQ(U8(TQELFormatSetting::replaceDotWithDezSep(u"1,5", afsSystem)), "1.5");
  // Restores the comma and rebuilds the records so that later tests again see the separator
  // asserted at 635.
  FormatSettings().DecimalSeparator = u',';
  TQELFormatSetting::SettingsChanged();
  EXPECT_EQ(TQELFormatSetting::getDezimalSeparator(afsSystem), u',');
}

// ---------------------------------------------------------------- the edit

TEST(EditField, TextShowsTheFormattedValueAndRegularTextTheNeutralOne) {
  TQELEdit edit;
  edit.SetEditType(etBrokenSign);
  // `Text` is the formatted display ("1,5") while `regularText` keeps the neutral dot form
  // ("1.5").
  edit.SetText(u"1.5");
  EXPECT_EQ(U8(edit.Text()), "1,5");
  EXPECT_EQ(U8(edit.regularText()), "1.5");
  edit.SetEditType(etWord);
  edit.SetText(u"007");
  EXPECT_EQ(U8(edit.Text()), "7");
  EXPECT_EQ(edit.TextAsInt(), 7);
  edit.SetTextAsInt(-12);
  EXPECT_EQ(U8(edit.Text()), "-12");
  // -12 is stored in a word field, but reading it as an integer validates first and throws
  // `EQELEdValidate`.
  EXPECT_THROW(edit.TextAsInt(), EQELEdValidate);  // a word is not negative
  // The definition's change reformats the stored value. A word shows its absolute value, 12,
  // padded by "0000" to "0012".
  edit.FieldDef().SetDisplayFormat(u"0000");  // a change of the definition reformats at once
  EXPECT_EQ(U8(edit.Text()), "0012");
}

TEST(EditField, ADisabledFieldIsValidAndWearsTheButtonColour) {
  EditWindow window;
  TQELEdit* edit = window.AddEdit();
  edit->SetEditType(etWord);
  edit->FieldDef().SetMaxRange(u"9");
  edit->SetText(u"10");
  EXPECT_FALSE(edit->IsValid());
  const QColor enabled = edit->palette().color(QPalette::Base);
  // While disabled, the field counts as valid and `Validate` does not throw. Its base colour
  // becomes the palette's button colour; enabling it restores both the colour and the failing
  // check.
  edit->setEnabled(false);
  EXPECT_TRUE(edit->IsValid());
  EXPECT_NO_THROW(edit->Validate());
  EXPECT_EQ(edit->palette().color(QPalette::Base), edit->palette().color(QPalette::Button));
  edit->setEnabled(true);
  EXPECT_EQ(edit->palette().color(QPalette::Base), enabled);
  EXPECT_FALSE(edit->IsValid());
}

TEST(EditField, AFailureOnATabPageShowsThatPageAndTheFocusStays) {
  QTabWidget tabs;
  auto* first = new QWidget;
  auto* second = new QWidget;
  auto* other = new TQELEdit(nullptr, first);
  auto* edit = new TQELEdit(nullptr, second);
  tabs.addTab(first, QStringLiteral("Eins"));
  tabs.addTab(second, QStringLiteral("Zwei"));
  edit->SetEditType(etWord);
  edit->FieldDef().SetMinRange(u"1");
  edit->FieldDef().SetMaxRange(u"99");
  edit->FieldDef().SetValidateOnExit(true);
  edit->SetText(u"100");
  // The window must be shown and active for focus changes and the exit check to take effect.
  formstest::ShowActive(&tabs);

  // An explicit check from another page brings the field's page forward.
  tabs.setCurrentIndex(0);
  try {
    // An explicit `Validate` throws with the range message, switches the tab widget back to the
    // field's page and gives the field the focus.
    edit->Validate();
    FAIL() << "no exception";
  } catch (const EQELEdValidate& e) {
    EXPECT_EQ(U8(e.Message()), "Die Zahl muss im Bereich von 1 bis 99 liegen!");
  }
  EXPECT_EQ(tabs.currentIndex(), 1);
  EXPECT_TRUE(edit->hasFocus());

  // Leaving the field by switching pages: the message is shown, the page
  // comes back and the field has the focus again.
  BoxRecorder boxes;
  // With `ValidateOnExit` set, leaving by a page switch shows the message once. `processEvents`
  // lets the queued focus handling run; then the page and the focus are restored.
  tabs.setCurrentIndex(0);
  QApplication::processEvents();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(U8(boxes.boxes[0].text), "Die Zahl muss im Bereich von 1 bis 99 liegen!");
  EXPECT_EQ(tabs.currentIndex(), 1);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_FALSE(other->hasFocus());

  // Corrected, the field lets the focus go.
  edit->SetText(u"42");
  // With a valid text the field lets the focus go, and no new box appears.
  other->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(other->hasFocus());
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST(EditField, TwoInvalidFieldsDoNotPassTheFocusToAndFro) {
  EditWindow window;
  TQELEdit* a = window.AddEdit();
  TQELEdit* b = window.AddEdit();
  for (TQELEdit* e : {a, b}) {
    e->SetEditType(etWord);
    e->FieldDef().SetMaxRange(u"5");
    e->FieldDef().SetValidateOnExit(true);
    e->SetText(u"6");
  }
  formstest::ShowActive(&window);
  a->setFocus();
  BoxRecorder boxes;
  // Both fields hold 6, above their bound 5. Tab from `a` shows one box and keeps the focus on
  // `a`; `b` does not report in turn. The five `processEvents` rounds give any queued focus
  // hand-offs the chance to run.
  QTest::keyClick(a, Qt::Key_Tab);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(a->hasFocus());
}

TEST(EditField, LeavingAnEmptyFieldShowsItsBlankReplacement) {
  EditWindow window;
  TQELEdit* edit = window.AddEdit();
  TQELEdit* next = window.AddEdit();
  edit->SetEditType(etWord);
  edit->FieldDef().SetMinRange(u"1");
  edit->FieldDef().SetBlankReplace(ebrMinRange);
  formstest::ShowActive(&window);
  edit->setFocus();
  // With the lower bound 1 as blank replacement, the empty field already shows "1" when it gets
  // the focus.
  EXPECT_EQ(U8(edit->Text()), "1");  // an empty text is shown as the bound
  QTest::keyClick(edit, Qt::Key_Backspace);  // the user empties it
  EXPECT_EQ(U8(edit->Text()), "");
  next->setFocus();
  // Leaving the field empty puts the replacement back.
  EXPECT_EQ(U8(edit->Text()), "1");
}

TEST(EditField, EnterShiftEnterEscapeAndF2) {
  EditWindow window;
  TQELEdit* edit = window.AddEdit();
  TQELEdit* next = window.AddEdit();
  formstest::ShowActive(&window);
  edit->setFocus();
  edit->SetText(u"Hallo");
  edit->setCursorPosition(2);

  // Shift+Return selects the whole text, wherever the cursor is.
  QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(edit->selectedText(), QStringLiteral("Hallo"));

  int entered = 0;
  edit->OnEnterCharPressed = [&](TQELEdit* sender, int& key, Qt::KeyboardModifiers) {
    EXPECT_EQ(sender, edit);
    ++entered;
    // Setting `key` to 0 swallows the key: the first Enter stays in the field even with
    // `EnterIsNext`.
    if (entered == 1) key = 0;  // the first Enter is swallowed
  };
  edit->EnterIsNext = true;
  QTest::keyClick(edit, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(edit->hasFocus());
  // The keypad Enter goes through the same handler; this second call leaves the key alone, so the
  // focus moves on to `next`.
  QTest::keyClick(edit, Qt::Key_Enter);  // the keypad's Enter
  QApplication::processEvents();
  EXPECT_EQ(entered, 2);
  EXPECT_TRUE(next->hasFocus());

  int escaped = 0;
  next->OnEscapeChar = [&](TQELEdit*, int& key, Qt::KeyboardModifiers) {
    ++escaped;
    EXPECT_EQ(key, int(Qt::Key_Escape));
  };
  // The escape handler is called once, with `Qt::Key_Escape` as the key.
  QTest::keyClick(next, Qt::Key_Escape);
  EXPECT_EQ(escaped, 1);

  next->SetEditType(etWord);
  next->FieldDef().SetBlankReplace(ebrMinRange);
  next->SetText(u"17");
  next->setModified(false);
  // F2 empties the field to its blank value. Without a lower bound the replacement is the default
  // 0, shown as "0", selected and marked modified even though `setModified(false)` came just
  // before.
  QTest::keyClick(next, Qt::Key_F2);
  EXPECT_EQ(U8(next->Text()), "0");  // the formatted empty value
  EXPECT_EQ(next->selectedText(), QStringLiteral("0"));
  EXPECT_TRUE(next->isModified());
}

TEST(EditField, TypingKeepsTheCharacterCaseOfTheKind) {
  EditWindow window;
  TQELEdit* edit = window.AddEdit();
  // `etAlphaGross` upper-cases what is typed, so "abc" appears as "ABC".
  edit->SetEditType(etAlphaGross);
  formstest::ShowActive(&window);
  edit->setFocus();
  QTest::keyClicks(edit, "abc");
  EXPECT_EQ(U8(edit->Text()), "ABC");
  EXPECT_TRUE(edit->isModified());
  edit->setCursorPosition(1);
  // Typing "x" at position 1 gives "AXBC". The ö sent as a raw key event is upper-cased as well,
  // giving "AXÖBC" with the cursor after it at 3.
  QTest::keyClicks(edit, "x");
  QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_Odiaeresis, Qt::NoModifier, QStringLiteral("ö"));
  QApplication::sendEvent(edit, &umlaut);
  EXPECT_EQ(U8(edit->Text()), "AXÖBC");
  EXPECT_EQ(edit->cursorPosition(), 3);
  // Ctrl+Z returns to "ABC", which shows that the case change does not split the two typed
  // characters into separate undo steps.
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);  // the edit's own undo still works
  EXPECT_EQ(U8(edit->Text()), "ABC");  // the typed characters go in one step

  // Pasted text too.
  edit->clear();
  edit->insert(QStringLiteral("paste"));
  // Inserting does not signal an edit by itself; emitting `textEdited` stands for a paste and is
  // upper-cased too.
  emit edit->textEdited(edit->text());
  EXPECT_EQ(U8(edit->Text()), "PASTE");

  // Switching the kind re-cases the shown text at once; text typed afterwards follows the new
  // kind.
  edit->SetEditType(etAlphaKlein);  // the kind changes the shown text at once
  EXPECT_EQ(U8(edit->Text()), "paste");
  QTest::keyClicks(edit, "XY");
  EXPECT_EQ(U8(edit->Text()), "pastexy");
}

TEST(EditField, TheIniValueRoundTripsThroughTheLinkMessages) {
  formstest::LinkedIniFile ini("[Dialog]\r\nBetrag=12.5\r\n", u"Dialog");
  {
    TQELEdit edit;
    edit.SetEditType(etBroken);
    edit.SetIniKey(u"Betrag");
    // The ini value 12.5 is read and shown with the system comma. Saving writes the comma form,
    // "7,25", into the file.
    edit.SetIniLink(&ini.link());  // assigning the link loads
    EXPECT_EQ(U8(edit.Text()), "12,5");
    edit.SetText(u"7.25");
    ini.link().SaveAll();  // 2050
    EXPECT_NE(ini.Contents().find("Betrag=7,25"), std::string::npos);
    edit.SetText(u"1");
    ini.link().LoadAll();  // 2049
    EXPECT_EQ(U8(edit.Text()), "7,25");
    edit.SetText(u"3");
  }  // freed: saved
  EXPECT_NE(ini.Contents().find("Betrag=3"), std::string::npos);

  TQELEdit without;
  // Without a link or section there is nothing to load from, so it fails.
  EXPECT_FALSE(without.LoadFromIniFile());
  without.SetIniFile(&ini.section());
  // With a section but no key, saving fails.
  EXPECT_FALSE(without.SaveToIniFile());  // no key
  without.SetIniKey(u"Betrag");
  // `Loaded` reads the key from the section given to `SetIniFile`, so the "3" saved at 853
  // appears.
  without.Loaded();
  EXPECT_EQ(U8(without.Text()), "3");
}

TEST(EditField, AFieldForgetsAnIniLinkThatGoes) {
  qeltest::TempDir dir;
  formstest::FileIniSection section(dir.file("gone.ini"), u"S");
  TQELEdit edit;
  edit.SetIniKey(u"K");
  {
    TIniFileLink link;
    link.SetIniFile(&section);
    edit.SetIniLink(&link);
    EXPECT_EQ(edit.IniLink(), &link);
  }  // 2051
  EXPECT_EQ(edit.IniLink(), nullptr);
  EXPECT_FALSE(edit.SaveToIniFile());
}
