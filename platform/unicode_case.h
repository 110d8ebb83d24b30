// Simple (one unit to one unit) Unicode case mapping, as Windows applies it to
// UTF-16 text: "ß" stays "ß", lengths never change. Backed by the C library's
// Unicode tables (the C.UTF-8 locale), independent of the user's locale.
#pragma once

namespace platform {

// Upper and lower case of one UTF-16 code unit; surrogates and characters
// without a simple mapping inside the BMP come back unchanged.
char16_t SimpleUpperCase(char16_t c);
char16_t SimpleLowerCase(char16_t c);

}  // namespace platform
