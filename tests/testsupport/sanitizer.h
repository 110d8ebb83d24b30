// Whether the program was built with AddressSanitizer (make sanitize), for
// the few tests that must know: a bound the sanitizer's own memory breaks
// (a peak of memory, a memory limit of a child), a run path the sanitize
// build adds, and the children watched for invalid accesses (by the
// sanitizer there, else by valgrind). clang defines no __SANITIZE_ADDRESS__
// (g++ does): test this constant, not the macro.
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
