// The access code of the expert mode: the built-in hash of the code used so
// far, a configured hash, letter case and cancel, and no clear code in any
// built program.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/text/codec.h"
#include "menu/translate/TQELTranslate.h"
#include "menu/ui/TFrmExpertPassword.h"
#include "menu/ui/cExpertCode.h"
#include "tests/menu/tariff/support/dialog_driver.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// The code installations have always used (tests only: the program knows
// its hash alone).
constexpr const char16_t* kOldCode = u"Tb3kW9r";

TEST(ExpertCode, TheBuiltInHashIsThatOfTheOldCodeLetterCaseCounting) {
  EXPECT_TRUE(cExpertCode::matches(kOldCode, cExpertCode::kDefaultHash));
  for (const char16_t* wrong : {u"tb3kW9r", u"TB3KW9R", u"Tb3kW9r ", u"Tb3kW9", u""})
    EXPECT_FALSE(cExpertCode::matches(wrong, cExpertCode::kDefaultHash)) << UnicodeToUtf8(wrong);
}

TEST(ExpertCode, ANewHashMatchesItsCodeOnly) {
  const String hash = cExpertCode::makeHash(u"Bäcker 42", 1000);
  ASSERT_EQ(hash.substr(0, 19), u"pbkdf2-sha256$1000$");
  EXPECT_TRUE(cExpertCode::matches(u"Bäcker 42", hash));
  EXPECT_FALSE(cExpertCode::matches(u"bäcker 42", hash));
  EXPECT_FALSE(cExpertCode::matches(kOldCode, hash));
  EXPECT_NE(cExpertCode::makeHash(u"Bäcker 42", 1000), hash);  // a new salt each time
}

TEST(ExpertCode, ValuesThatAreNoHashMatchNothing) {
  const String good = cExpertCode::kDefaultHash;
  const String broken[] = {
      u"",
      String(kOldCode),
      u"pbkdf2-sha1$100000$00$" + good.substr(good.rfind(u'$') + 1),
      u"pbkdf2-sha256$0$53644357332891cbef811d957f740715$" + good.substr(good.rfind(u'$') + 1),
      u"pbkdf2-sha256$abc$53644357332891cbef811d957f740715$" + good.substr(good.rfind(u'$') + 1),
      good.substr(0, good.size() - 2),
      good + u"$",
      good.substr(0, good.size() - 1) + u"g",
  };
  for (const String& value : broken) EXPECT_FALSE(cExpertCode::matches(kOldCode, value)) << UnicodeToUtf8(value);
}

class ExpertDialog : public ::testing::Test {
 protected:
  void SetUp() override { TQELTranslate::SetProgramFolder(Utf8ToUnicode(dir_.path())); }
  void TearDown() override { TQELTranslate::SetProgramFolder(String()); }
  void SetHash(const String& hash) {
    qeltest::WriteFileBytes(dir_.file("menu.ini"), UnicodeToAnsi(u"[Opt]\r\nExpertCodeHash=" + hash + u"\r\n"));
  }
  // Shows the dialog, types the code and presses the button.
  bool Answer(const String& code, bool ok) {
    driver_.Next<TFrmExpertPassword>([&](TFrmExpertPassword* dialog) {
      dialog->EdPWD->SetText(code);
      (ok ? dialog->ButOk : dialog->ButCancel)->click();
    });
    const bool answer = TFrmExpertPassword::showDialog(nullptr);
    EXPECT_EQ(driver_.pending(), 0);
    return answer;
  }

  qeltest::TempDir dir_;
  dialogtest::DialogDriver driver_;
};

TEST_F(ExpertDialog, TheOldCodeOpensWithoutTheKeyAndWithItsHash) {
  EXPECT_TRUE(Answer(kOldCode, true));
  EXPECT_FALSE(Answer(u"tb3kW9r", true));
  EXPECT_FALSE(Answer(kOldCode, false));
  SetHash(cExpertCode::makeHash(kOldCode, 2000));
  EXPECT_TRUE(Answer(kOldCode, true));
  EXPECT_EQ(driver_.unexpected(), 0);
}

TEST_F(ExpertDialog, AnotherConfiguredCodeReplacesTheOldOne) {
  SetHash(cExpertCode::makeHash(u"Anderer7", 2000));
  EXPECT_FALSE(Answer(kOldCode, true));
  EXPECT_TRUE(Answer(u"Anderer7", true));
  SetHash(u"kein Hash");
  EXPECT_FALSE(Answer(kOldCode, true));
  EXPECT_FALSE(Answer(u"kein Hash", true));
}

TEST_F(ExpertDialog, TheDialogIsAsDesignedAndHidesWhatIsTyped) {
  String caption, ok, cancel;
  bool password = false;
  driver_.Next<TFrmExpertPassword>([&](TFrmExpertPassword* dialog) {
    caption = dialog->Caption();
    ok = dialog->ButOk->text().toStdU16String();
    cancel = dialog->ButCancel->text().toStdU16String();
    password = dialog->EdPWD->echoMode() == QLineEdit::Password;
    dialog->ButOk->click();  // an empty code: refused, no error
  });
  EXPECT_FALSE(TFrmExpertPassword::showDialog(nullptr));
  EXPECT_EQ(caption, u"Passwort für Expertenmodus");
  EXPECT_EQ(ok, u"Ok");
  EXPECT_EQ(cancel, u"Abbruch");
  EXPECT_TRUE(password);
}

// A text as a program holds it in UTF-16 (little endian).
std::string Utf16Bytes(const String& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

TEST(ExpertCodeInPrograms, NoBuiltProgramHoldsTheClearCode) {
  const std::string ascii = UnicodeToUtf8(kOldCode);
  const std::string utf16 = Utf16Bytes(kOldCode);
  const std::string hashPiece = Utf16Bytes(u"36725d36e7eddd71");
  const std::string dialogCaption = Utf16Bytes(u"Passwort für Expertenmodus");
  std::string programs = QEL_CODE_FREE_PROGRAMS;
  int searched = 0;
  for (size_t start = 0; start <= programs.size();) {
    size_t end = programs.find('|', start);
    if (end == std::string::npos) end = programs.size();
    const std::string program = programs.substr(start, end - start);
    start = end + 1;
    if (program.empty()) continue;
    const std::string bytes = qeltest::ReadFileBytes(program);
    ASSERT_GT(bytes.size(), 10000u) << program;
    EXPECT_EQ(bytes.find(ascii), std::string::npos) << program;
    EXPECT_EQ(bytes.find(utf16), std::string::npos) << program;
    // A program with the access-code dialog (its caption) holds the built-in
    // hash (it was searched, not a stub); the probe always does. The menu
    // program is searched from its first build, before its window (and with
    // it the dialog) is part of it.
    const bool holdsDialog = bytes.find(dialogCaption) != std::string::npos;
    if (holdsDialog) {
      EXPECT_NE(bytes.find(hashPiece), std::string::npos) << program;
    }
    searched += holdsDialog ? 1 : 0;
  }
  EXPECT_GE(searched, 1);
}

}  // namespace
