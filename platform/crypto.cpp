/*
 * Thin wrappers over libcrypto for hashing passwords, comparing hashes and drawing random bytes,
 * each answering an empty string on failure.
 */
#include "platform/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace platform {

std::string Pbkdf2Sha256(const std::string& password, const std::string& salt, uint32_t iterations, size_t length) {
  // OpenSSL takes int lengths and counts, so anything past INT_MAX is refused before the casts
  // below; a zero count or length also gives "".
  if (iterations == 0 || iterations > INT_MAX || length == 0 || length > INT_MAX || password.size() > INT_MAX ||
      salt.size() > INT_MAX)
    return std::string();
  std::string out(length, '\0');
  const int ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                   reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                                   static_cast<int>(iterations), EVP_sha256(), static_cast<int>(length),
                                   reinterpret_cast<unsigned char*>(out.data()));
  return ok == 1 ? out : std::string();
}

bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Unequal lengths answer false at once; two empty strings are equal without calling
  // CRYPTO_memcmp.
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string RandomBytes(size_t count) {
  if (count > INT_MAX) return std::string();
  std::string out(count, '\0');
  // Zero bytes skip RAND_bytes and answer an empty string.
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    return std::string();
  return out;
}

}  // namespace platform
