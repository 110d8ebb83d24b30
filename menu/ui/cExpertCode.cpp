/*
 * Checks the expert-mode access code against a hash text of the form
 * scheme$iterations$salt-hex$hash-hex, using PBKDF2-SHA256. The hash is read from "menu.ini" in
 * the program folder, with a built-in value as fallback; makeHash produces texts of the same form.
 * Parse accepts only that exact shape, so a malformed configured value denies access and does not
 * fall back.
 */
#include "menu/ui/cExpertCode.h"

#include <optional>

#include "core/config/QELInFGl.h"
#include "core/config/TQELMemIniFile.h"
#include "core/logging/cScribo.h"
#include "core/strings/Conversions.h"
#include "core/text/codec.h"
#include "menu/translate/TQELTranslate.h"
#include "menu/translate/cMenuTranslater.h"
#include "platform/crypto.h"

const char16_t* const cExpertCode::kDefaultHash =
    u"pbkdf2-sha256$100000$53644357332891cbef811d957f740715$"
    u"36725d36e7eddd71cb54b522d7f59f4d49aad21fe9bd7bf219a543803ac8749a";

namespace {

constexpr StringView kScheme = u"pbkdf2-sha256";
constexpr size_t kHashBytes = 32;
// Counts above this are refused before any hashing, which bounds the time one check can take.
constexpr uint32_t kMaxIterations = 10000000;

// Digits of either letter case are accepted; an empty or odd-length text, or any other character,
// gives nullopt. Example: "0aFF" gives the bytes 0x0A and 0xFF.
std::optional<std::string> FromHex(StringView hex) {
  if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  };
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

String ToHex(const std::string& bytes) {
  static const char16_t* digits = u"0123456789abcdef";
  String hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

struct ParsedHash {
  uint32_t iterations;
  std::string salt, hash;
};

// Splits at every "$": "a$b$c$d" gives four parts, and one "$" more or less fails the count check.
// The salt may have any non-empty even length, but the hash must decode to exactly 32 bytes.
std::optional<ParsedHash> Parse(const String& value) {
  std::vector<StringView> parts;
  StringView rest(value);
  for (size_t pos; (pos = rest.find(u'$')) != StringView::npos; rest.remove_prefix(pos + 1))
    parts.push_back(rest.substr(0, pos));
  parts.push_back(rest);
  if (parts.size() != 4 || parts[0] != kScheme) return std::nullopt;
  int64_t iterations = 0;
  if (!TryStrToInt64(parts[1], iterations) || iterations < 1 || iterations > kMaxIterations) return std::nullopt;
  std::optional<std::string> salt = FromHex(parts[2]), hash = FromHex(parts[3]);
  if (!salt || !hash || hash->size() != kHashBytes) return std::nullopt;
  return ParsedHash{static_cast<uint32_t>(iterations), *salt, *hash};
}

}  // namespace

// Only an absent or empty value falls back to the built-in hash; a non-empty value is passed on as
// it is, even when it fails in matches.
String cExpertCode::configuredHash() {
  TQELMemIniFile ini(JoinConfigPath(TQELTranslate::ProgramFolder(), cMenuTranslater::kIniName));
  const String value = ini.ReadString(kSection, kKey, String());
  return value.empty() ? String(kDefaultHash) : value;
}

bool cExpertCode::matches(const String& Typed, const String& Hash) {
  const std::optional<ParsedHash> parsed = Parse(Hash);
  if (!parsed) {
    if (cScribo* root = cScribo::GetScribo())
      root->GetLogger(u"qel.install.menu")->error(u"\"ExpertCodeHash\" ist kein gültiger Hash: Zugang verweigert");
    return false;
  }
  // The typed code is hashed as UTF-8 with the stored salt and count, so letter case counts. An
  // empty result from the platform counts as no match.
  const std::string typed = platform::Pbkdf2Sha256(UnicodeToUtf8(Typed), parsed->salt, parsed->iterations, kHashBytes);
  return !typed.empty() && platform::ConstantTimeEqual(typed, parsed->hash);
}

// Returns "" when fewer than 16 random bytes come back or hashing fails. The count is written as
// given, so one of 0 or above 10000000 gives a text that Parse later refuses.
String cExpertCode::makeHash(const String& Code, uint32_t Iterations) {
  const std::string salt = platform::RandomBytes(16);
  if (salt.size() != 16) return String();
  const std::string hash = platform::Pbkdf2Sha256(UnicodeToUtf8(Code), salt, Iterations, kHashBytes);
  if (hash.empty()) return String();
  return String(kScheme) + u"$" + CardinalToString(Iterations) + u"$" + ToHex(salt) + u"$" + ToHex(hash);
}
