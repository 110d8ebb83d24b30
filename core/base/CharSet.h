// A set of 8-bit characters (character codes 0 to 255). Characters above 255
// are never members.
#pragma once

#include <bitset>
#include <initializer_list>

using TCharSet = std::bitset<256>;

inline TCharSet MakeCharSet(std::initializer_list<char16_t> chars) {
  TCharSet set;
  for (char16_t c : chars)
    if (c < 256) set.set(c);
  return set;
}

inline bool InCharSet(const TCharSet& set, char16_t c) { return c < 256 && set.test(c); }
