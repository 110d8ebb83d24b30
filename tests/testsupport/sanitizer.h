// Whether the program was built with AddressSanitizer (make sanitize), for
// the few tests that must know: one whose bound the sanitizer's own memory
// breaks, and one that looks for invalid accesses in a child program (found
// by the sanitizer there, else by valgrind).
#pragma once

namespace qeltest {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace qeltest
