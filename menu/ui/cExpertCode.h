// The access code of the expert mode.
//
// The code is never kept in the clear: the key "ExpertCodeHash" of [Opt] in
// "menu.ini" (beside the program) holds a salted PBKDF2-HMAC-SHA256 hash of
// it, "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" (scripts/
// expert-code-hash makes one). Without the key the built-in default is such a
// hash of the code installations have always used, so they keep their code.
// A typed code (UTF-8) matches when its hash under the same salt and count
// equals the stored one, compared in constant time; letter case counts. A
// value that is no such hash matches nothing (and is logged).
#pragma once

#include <cstdint>

#include "core/text/text.h"

class cExpertCode {
 public:
  static constexpr const char16_t* kSection = u"Opt";
  static constexpr const char16_t* kKey = u"ExpertCodeHash";
  static constexpr uint32_t kIterations = 100000;
  // The hash of the code installations have always used.
  static const char16_t* const kDefaultHash;

  // The hash in effect: the key of "menu.ini", else the default.
  static String configuredHash();
  // Whether the typed code matches the hash.
  static bool matches(const String& Typed, const String& Hash);
  // A hash of the code with a new random salt ("" when the system has no
  // random bytes).
  static String makeHash(const String& Code, uint32_t Iterations = kIterations);
};
