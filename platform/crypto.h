// Password hashing for secrets kept in settings (OpenSSL's libcrypto).
//
// A secret is never stored in the clear: a setting holds a salted
// PBKDF2-HMAC-SHA256 hash of it, and a typed text is checked by hashing it
// the same way and comparing the two hashes in constant time.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// PBKDF2-HMAC-SHA256 of the password (bytes as given) with the salt and the
// iteration count, `length` bytes long; "" when the count is 0 or OpenSSL
// fails.
std::string Pbkdf2Sha256(const std::string& password, const std::string& salt, uint32_t iterations, size_t length);

// Compares two byte strings in a time that depends only on their lengths.
bool ConstantTimeEqual(const std::string& a, const std::string& b);

// `count` random bytes from the system's generator; "" when it fails.
std::string RandomBytes(size_t count);

}  // namespace platform
