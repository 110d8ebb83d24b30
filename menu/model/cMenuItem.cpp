/*
 * Builds a cMenuItem from one tab-separated line, copies items and orders them by FId. It also
 * picks a language's text and news, decides visibility on a menu level, and derives the setup path
 * and the parameters for starting help.
 */
#include "menu/model/cMenuItem.h"

#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/strings/Tokens.h"
#include "core/system/FileHelpers.h"
#include "core/text/case_map.h"
#include "menu/loader/DataLoaderOptions.h"

namespace {

// The command HlpStartPara answers: kHelpContents when no numeric topic follows the file name,
// kHelpTopic when one does.
constexpr int32_t kHelpContents = 3;
constexpr int32_t kHelpTopic = 1;

// Returns -1 for any non-hex character, which ends the hex loop in LenientInt.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The help file name with every "?" replaced by the letter.
String HelpName(const String& filePart, char16_t letter) {
  String name = filePart;
  for (char16_t& c : name)
    if (c == u'?') c = letter;
  return name;
}

}  // namespace

// Skips leading spaces, reads an optional sign, then hex digits (after $, x, X or 0x) or decimal
// digits. It stops at the first invalid character and returns 0 when no digits follow, without
// ever raising.
int32_t cMenuItem::LenientInt(StringView text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' && text[i + 1] == u'x') {
    hex = true;
    i += 2;
  }
  uint32_t value = 0;
  if (hex) {
    for (; i < text.size(); ++i) {
      const int d = HexDigit(text[i]);
      // Stops before a ninth hex digit could overflow 32 bits. "FFFFFFFF" yields 0xFFFFFFFF, which
      // the final cast turns into -1.
      if (d < 0 || value > 0x0FFFFFFFu) break;
      value = value * 16 + static_cast<uint32_t>(d);
    }
  } else {
    // The magnitude may reach 2^31 only for a negative number.
    const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    for (; i < text.size(); ++i) {
      if (text[i] < u'0' || text[i] > u'9') break;
      const uint32_t d = static_cast<uint32_t>(text[i] - u'0');
      // Overflow check: for "2147483648", at the last digit (2147483647 - 8) / 10 = 214748363 <
      // 214748364, so parsing stops at 214748364. With a leading '-', the limit 2^31 lets the
      // digit in.
      if (value > (limit - d) / 10) break;
      value = value * 10 + d;
    }
  }
  // Unsigned negation wraps, so "-2147483648" reaches INT32_MIN without signed overflow.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

std::unique_ptr<cMenuItem> cMenuItem::FileCreate(StringView line) {
  auto item = std::make_unique<cMenuItem>();
  // Every read shares pos, so the calls below must follow the column order of the line.
  int32_t pos = 1;
  auto text = [&] { return GetToken(line, pos, u'\t'); };
  item->FId = LenientInt(text());
  item->FParId = LenientInt(text());
  item->FdTxt = text();
  item->FfTxt = text();
  item->FiTxt = text();
  item->FProgName = text();
  item->FBitmap = text();
  item->FListBox = GetTokenBool(line, pos, u'\t');
  item->FGerman = GetTokenBool(line, pos, u'\t');
  item->FFrench = GetTokenBool(line, pos, u'\t');
  item->FItal = GetTokenBool(line, pos, u'\t');
  item->FJump = LenientInt(text());
  item->FNewsD = text();
  item->FNewsF = text();
  item->FNewsI = text();
  item->FKvTarJahr = text();
  while (!item->FKvTarJahr.empty() && item->FKvTarJahr.size() < 2) item->FKvTarJahr.insert(0, 1, u'0');
  item->FIdxDefinition = GetTokenInt(line, pos, u'\t', 0);
  // Only the value 1 counts as a new installation.
  item->FIsNewInstallation = GetTokenInt(line, pos, u'\t', 0) == 1;
  return item;
}

void cMenuItem::Assign(const cMenuItem* other) {
  // A null or self argument leaves the item unchanged.
  if (other == nullptr || other == this) return;
  FId = other->FId;
  FParId = other->FParId;
  FdTxt = other->FdTxt;
  FfTxt = other->FfTxt;
  FiTxt = other->FiTxt;
  FProgName = other->FProgName;
  FBitmap = other->FBitmap;
  FListBox = other->FListBox;
  FGerman = other->FGerman;
  FFrench = other->FFrench;
  FItal = other->FItal;
  FJump = other->FJump;
  FNewsD = other->FNewsD;
  FNewsF = other->FNewsF;
  FNewsI = other->FNewsI;
  FKvTarJahr = other->FKvTarJahr;
  FIdxDefinition = other->FIdxDefinition;
  FIsNewInstallation = other->FIsNewInstallation;
}

int cMenuItem::compare(const cUrLstElement* SecEle) const {
  // Assumes SecEle is a cMenuItem, since the cast is not checked.
  const int32_t other = static_cast<const cMenuItem*>(SecEle)->FId;
  return FId < other ? -1 : (FId > other ? 1 : 0);
}

const String& cMenuItem::MenuText(int32_t language) const {
  // Languages 2 and 3 fall back to FdTxt when their text is empty, and any other language gets
  // FdTxt.
  if (language == 2 && !FfTxt.empty()) return FfTxt;
  if (language == 3 && !FiTxt.empty()) return FiTxt;
  return FdTxt;
}

const String& cMenuItem::NewsOfSprache(int32_t language) const {
  // Unlike MenuText, there is no fallback, so an empty news text is returned as is.
  if (language == 2) return FNewsF;
  if (language == 3) return FNewsI;
  return FNewsD;
}

bool cMenuItem::shouldShowMenu(int32_t level, bool german, bool french, bool italian) const {
  // The item must sit on this level and have at least one language flag that is both requested and
  // set.
  if (FParId != level) return false;
  return (german && FGerman) || (french && FFrench) || (italian && FItal);
}

String cMenuItem::getSetupFile(StringView folder) const { return ConcatPath(folder, FProgName); }

int32_t cMenuItem::ProgNameAsInt() const {
  int32_t value = 0;
  // Gives -1 for a name that is not a number or is not positive.
  if (!TryStrToInt(FProgName, value) || value <= 0) return -1;
  return value;
}

bool cMenuItem::HlpStartPara(int32_t language, StringView helpFolder, int32_t& helpId, int32_t& command,
                             String& helpFile) const {
  return HlpStartPara(language, helpFolder, helpId, command, helpFile, cDataLoaderOptions::getInstance().FProgDir);
}

bool cMenuItem::HlpStartPara(int32_t language, StringView helpFolder, int32_t& helpId, int32_t& command,
                             String& helpFile, StringView progFolder) const {
  // The name is lowercased first, so helpFile is always lowercase, and any position of ".hlp"
  // qualifies.
  const String lower = LowerCase(FProgName);
  if (lower.find(u".hlp") == String::npos) return false;
  command = kHelpContents;
  helpId = 0;
  String filePart = lower;
  // Example: "x?.hlp/42" gives filePart "x?.hlp", helpId 42 and the topic command. A non-numeric
  // tail still cuts filePart but keeps the contents command.
  const size_t slash = lower.find(u'/');
  if (slash != String::npos) {
    filePart = lower.substr(0, slash);
    int32_t id = 0;
    if (TryStrToInt(StringView(FProgName).substr(slash + 1), id)) {
      helpId = id;
      command = kHelpTopic;
    }
  }
  const char16_t letter = language == 2 ? u'f' : (language == 3 ? u'i' : u'd');
  helpFile = HelpName(filePart, letter);
  // Example: "x?.hlp" with language 2 tries "xf.hlp" under progFolder and helpFolder, and falls
  // back to "xd.hlp" without checking that one exists.
  if (!FileOrDirExists(ConcatPath(ConcatPath(progFolder, helpFolder), helpFile))) helpFile = HelpName(filePart, u'd');
  return true;
}
