// UTF-8 and UTF-16: the one place where the two are converted.
//
// POSIX speaks UTF-8 (file names, environment, argv, stderr); the system's
// text is UTF-16. The core codec (core/text/codec.h) forwards its UTF-8
// functions here, and platform code that needs the conversion below the core
// calls these directly, so there is exactly one UTF-8 codec.
//
// Invalid UTF-8 (bad sequences, overlong forms, encoded surrogates, values
// above U+10FFFF) and unpaired surrogates in UTF-16 become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace platform
