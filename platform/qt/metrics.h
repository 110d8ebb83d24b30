// System metrics the form code asks for: the height of a window caption
// (the style's title-bar height) and the face name of the caption font.
#pragma once

#include <string>

namespace platform::qt {

// In device pixels of the primary screen; 0 without a QApplication.
int CaptionHeight();
// Empty without a QGuiApplication.
std::u16string CaptionFontName();

}  // namespace platform::qt
